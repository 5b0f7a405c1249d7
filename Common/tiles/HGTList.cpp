// The tile set: heights anywhere from a folder of tiles, loaded on first use.
#include "tiles/HGTList.h"

#include <algorithm>
#include <cmath>

#include "tiles/GridGeometry.h"
#include "tiles/TileFolder.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"

HGTList::HGTList() : m_store(std::make_shared<TileStore>(wxString())), m_sampler(m_store, &m_tiles)
{
}

HGTList::HGTList(std::shared_ptr<TileStore> store)
    : m_folder(store->Folder()), m_ownStore(false), m_store(store), m_sampler(store, &m_tiles)
{
}

HGTList::~HGTList()
{
    Clear();
}

wxString HGTList::GetTileName(double latitude, double longitude)
{
    // The letters follow the corner's sign, which is the point's sign (a
    // point below 0 has a corner below 0). The pole is in the N89 tiles,
    // and 180 is -180, in the W180 ones.
    return TileName(TileLatitudeOf(latitude), FloorToInt(WrapLongitude(longitude)));
}

void HGTList::ReportInvalidFolder(const char* operation, const wxString& folder)
{
    KV_LOG_ERROR(operation)("Error: Invalid Path to SRTM HGT Files: %s", folder);
}

bool HGTList::CheckFolder(const char* operation, const wxString& folder)
{
    if (!folder.empty() && wxDirExists(folder))
        return true;
    ReportInvalidFolder(operation, folder);
    return false;
}

bool HGTList::FolderExists()
{
    // A plain stat() answers what wxDirExists does, at a third of the cost.
    if (m_folder.empty())
        return false;
    if (m_folder != m_statFolder)
    {
        m_statFolder = m_folder;
        m_statPath = kvPlatform::FileSystemPath(m_folder);
    }
    return kvPlatform::IsFolder(m_statPath);
}

bool HGTList::AskFolder()
{
    m_folderAnswer = FolderExists();
    return m_folderAnswer;
}

void HGTList::BeginExport()
{
    m_exporting = true;
    Sampler().SetExporting(true);
    AskFolder();
}

void HGTList::EndExport()
{
    m_exporting = false;
    m_sampler.SetExporting(false);
}

bool HGTList::IsValid()
{
    return !m_folder.empty() && (m_exporting ? m_folderAnswer : FolderExists()) && !m_invalidFolder;
}

const std::shared_ptr<TileStore>& HGTList::Store()
{
    Sampler();
    return m_store;
}

TileSampler& HGTList::Sampler()
{
    // The tiles already held stay, as they always have: the cache is keyed
    // by tile name, not by folder, until Clear.
    if (m_ownStore && m_store->Folder() != m_folder)
    {
        m_loadsBefore += m_store->Loads();
        m_store = std::make_shared<TileStore>(m_folder);
        m_store->SetMemoryBudget(m_budget);
        m_store->SetVoidFill(m_fillDistance, m_fillEveryVoid);
        m_sampler.SetStore(m_store);
    }
    return m_sampler;
}

double HGTList::LookupAsking(double latitude, double longitude)
{
    m_invalidFolder = false;
    if (!(m_exporting ? m_folderAnswer && !m_folder.empty() : FolderExists()))
    {
        ReportInvalidFolder("HGTList::GetAltitude", m_folder);
        m_invalidFolder = true;
        return HGT_VOID;
    }
    // During an export the folder does not change: the store is the one
    // BeginExport found.
    TileSampler& sampler = m_exporting ? m_sampler : Sampler();
    return sampler.Height(latitude, WrapLongitude(longitude));
}

wxString HGTList::MissingFileName(double latitude, double longitude)
{
    return Sampler().MissingFileName(latitude, longitude);
}

bool HGTList::HasRasters()
{
    return Sampler().Mixed();
}

bool HGTList::HasFractions()
{
    return Sampler().HasFractions();
}

void HGTList::Prefetch(double latitude, double longitude) const
{
    m_sampler.Prefetch(latitude, longitude);
}

void HGTList::SetVoidFill(int distance, bool everyVoid)
{
    m_fillDistance = distance;
    m_fillEveryVoid = everyVoid;
    if (m_ownStore)
        m_store->SetVoidFill(distance, everyVoid);
}

std::size_t HGTList::FilledBeyond()
{
    return Store()->FilledBeyond();
}

void HGTList::SetMemoryBudget(std::size_t bytes)
{
    m_budget = bytes;
    if (m_ownStore)
        m_store->SetMemoryBudget(bytes);
}

std::size_t HGTList::LoadedBytes()
{
    return Store()->LoadedBytes();
}

unsigned long HGTList::Loads() const
{
    return m_loadsBefore + m_store->Loads();
}

bool HGTList::HadLoadFailure() const
{
    return m_sampler.HadLoadFailure() || m_store->HadLoadFailure();
}

void HGTList::Clear()
{
    m_sampler.Drop();
    m_tiles.clear();
    m_invalidFolder = false;
    // A store of its own goes with its tiles, its marks and its listing;
    // a shared one keeps them for the other lists.
    if (m_ownStore)
    {
        m_loadsBefore += m_store->Loads();
        m_store = std::make_shared<TileStore>(m_folder);
        m_store->SetMemoryBudget(m_budget);
        m_store->SetVoidFill(m_fillDistance, m_fillEveryVoid);
        m_sampler.SetStore(m_store);
    }
}

wxArrayString HGTList::GetMissingFiles(double bottom, double top, double left, double right,
                                       double resolution) const
{
    return GetMissingFiles(GridGeometry(top, bottom, left, right, resolution));
}

wxArrayString HGTList::GetMissingFiles(const GridGeometry& g) const
{
    wxArrayString missing;
    if (!g.IsValid())
        return missing;
    // The folder is listed once, instead of being asked about every name.
    const TileFolder folder(m_folder);
    if (!folder.Rasters().empty() || folder.Naming() != TileProduct::Srtm)
    {
        const TileProduct naming = folder.Naming();
        for (const auto& cell : TileCells::MixedMissing(folder, g, naming))
            missing.Add(TileProducts::FileName(naming, cell.first, cell.second));
    }
    else
        for (const auto& cell : TileCells::HgtMissing(folder, g))
            missing.Add(TileName(cell.first, cell.second) + ".hgt");
    return missing;
}

std::vector<std::pair<int, int>> HGTList::GetMissingCells(const GridGeometry& g, TileProduct product) const
{
    if (!g.IsValid())
        return {};
    return TileCells::MissingCells(TileFolder(m_folder), g, product);
}

