#ifndef KV_TILE_ROWS_H
#define KV_TILE_ROWS_H

#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/string.h>

/// A tile's rows read from its file as lookups need them, a window of a few
/// rows at a time, instead of the whole tile in memory: a grid export holds
/// a few hundred kilobytes a tile, however many tiles its rows cross. A plain
/// tile is read in place; an archive is inflated once into a file of its
/// own with no name, which goes when the tile does.
class TileRows
{
public:
    /// Rows read at a time.
    static constexpr int kWindowRows = 32;

    TileRows() = default;
    ~TileRows();
    TileRows(const TileRows&) = delete;
    TileRows& operator=(const TileRows&) = delete;

    /// Opens the tile file `path` (plain or an archive), checked as a load
    /// checks it; false, reported as a load reports it, when it cannot be.
    bool Open(const wxString& path);
    /// Samples per row.
    int Size() const { return m_size; }
    /// Rows `first` to `last` (at most kWindowRows apart), in host order:
    /// row `first` at the pointer, the others after it. Null when the file
    /// can no longer be read (shortened meanwhile, a disk error): reported
    /// once, and null from then on.
    const wxInt16* Rows(int first, int last);
    bool Failed() const { return m_failed; }

private:
    bool Slide(int first);

    int m_fd = -1;
    int m_size = 0;
    bool m_bigEndian = true;   ///< the file is a tile's own; false for an inflated archive
    bool m_failed = false;
    wxString m_path;
    int m_first = 0, m_count = 0;
    std::vector<wxInt16> m_window;
};

#endif
