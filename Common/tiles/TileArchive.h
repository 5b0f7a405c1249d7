#ifndef KV_TILE_ARCHIVE_H
#define KV_TILE_ARCHIVE_H

#include <cstddef>
#include <memory>
#include <vector>

#include <wx/defs.h>
#include <wx/string.h>

#include "platform/kvPlatform.h"

/// Tiles as they are downloaded: a zip holding the one file <tile>.hgt
/// (N44W072.hgt.zip, N44W072.SRTMGL1.hgt.zip, N44W072.SRTMGL3.hgt.zip), or
/// a gzip stream (N44W072.hgt.gz). Each is inflated whole, in one call,
/// straight into the tile's sample grid.
namespace TileArchive
{
enum class Kind
{
    Plain,   ///< a bare .hgt file, or any name that is not an archive's
    Zip,
    Gzip,
};

/// What a file name says the file is, its letter case aside.
Kind KindOf(const wxString& fileName);

/// Reads the archive `fullPath` and inflates the tile in it into a new
/// `samples` array of `bytes` bytes (2,884,802 or 25,934,402), in host byte
/// order. Every refusal is reported, naming the archive, with the loader as
/// the reporting operation; the size is refused from what the archive
/// declares, before anything is inflated, and no more than the declared
/// size is ever inflated.
bool Read(const wxString& fullPath, Kind kind, kvPlatform::SampleArray& samples, std::size_t& bytes);

/// The same from the archive's bytes in memory; `fullPath` names it in the
/// reports (and, for a zip, says which tile it should hold).
bool ReadBytes(const std::vector<unsigned char>& archive, const wxString& fullPath, Kind kind,
               kvPlatform::SampleArray& samples, std::size_t& bytes);

/// The largest archive read: more than any compressed tile can take.
constexpr std::size_t kLargestArchive = 64u << 20;
}

#endif
