#include "export/GridExport.h"

#include "export/ExportFraming.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "export/TextSink.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

namespace
{
// Grid heights: no data is written as -999 and a missing tile as sea level.
inline int GridHeight(wxInt16 h)
{
    return h == HGT_VOID ? -999 : h == HGT_MISSING_TILE ? 0 : h;
}
}

GridExport::Result GridExport::Write(TextSink& out, HGTList& tiles, const GridGeometry& grid,
                                     ExportFormat format, const wxString& outputPath,
                                     const wxString& versionText, const Progress& progress)
{
    using namespace ExportFraming;
    const bool csv = format == ExportFormat::CsvTable;
    Result result;

    WriteByteOrderMark(out);
    if (csv)
    {
        WriteHeadingCell(out);
        for (int j = 0; j < grid.columns && !out.Failed(); ++j)
        {
            WriteNumber(out, grid.Longitude(j), 6);
            out.Char(',');
        }
        out.LineEnd();
    }
    else
    {
        const double corners[3][2] = {{grid.top, grid.left},
                                      {grid.bottom, grid.right},
                                      {grid.resolution, grid.resolution}};
        for (const auto& pair : corners)
        {
            WriteNumber(out, pair[0], 6);
            out.Char(',');
            WriteNumber(out, pair[1], 6);
            out.LineEnd();
        }
    }

    // The folder exists so that removing it ends the export; asking the file
    // system costs a system call, so it is asked at the start of every row,
    // every few thousand samples and after each tile load, and the tile
    // set's lookups reuse that answer.
    tiles.BeginExport();
    for (int i = 0; i < grid.rows; ++i)
    {
        const double latitude = grid.Latitude(i);
        tiles.ReleaseNorthOf(latitude);
        tiles.AskFolder();
        if (!tiles.IsValid() || out.Failed())
            break;
        if (progress && !progress(static_cast<int>(100LL * i / grid.rows)))
        {
            result.cancelled = true;
            break;
        }
        if (csv)
        {
            WriteNumber(out, latitude, 6);
            out.Char(',');
        }
        unsigned long loads = tiles.Loads();
        for (int j = 0; j < grid.columns; ++j)
        {
            if (j % kFolderCheckInterval == 0 && j != 0)
                tiles.AskFolder();
            if (!tiles.IsValid() || out.Failed())
                break;
            const int h = GridHeight(tiles.GetAltitude(latitude, grid.Longitude(j)));
            if (tiles.Loads() != loads)
            {
                loads = tiles.Loads();   // a load takes long enough for the folder to go
                tiles.AskFolder();
            }
            if (csv)
                out.HeightCell(h);   // FormatNumber(h, 3) of whole metres is the integer
            else
            {
                if (j > 0)
                    out.Char(',');
                out.HeightCell(h);
                out.Unput();
                out.Bytes(".000", 4);   // "%5.3f" of whole metres
            }
        }
        out.LineEnd();
    }
    tiles.EndExport();

    WriteTrailer(out, format, outputPath, nullptr, versionText);
    result.folderValid = tiles.IsValid();
    result.loadFailed = tiles.HadLoadFailure();
    return result;
}

bool GridExport::Decide(const Result& result, bool written, const char* operation,
                        const wxString& outputPath)
{
    if (result.cancelled)
    {
        KV_LOG_ERROR(operation)("Cancelled by User");
        return false;
    }
    if (!written)
    {
        kvFileCommon::FileWriteErrorMessage(outputPath);
        return false;
    }
    return result.folderValid && !result.loadFailed;
}
