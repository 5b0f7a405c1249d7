#ifndef KV_HEIGHT_ROWS_H
#define KV_HEIGHT_ROWS_H

#include "tiles/GridGeometry.h"

class HGTList;

/// The heights of a grid a row at a time, north to south, as the terrain
/// products read them: floats, NaN where a sample is void or lies in no
/// tile. The tiles north of the row asked are released.
class HeightRows
{
public:
    /// `tiles` is attached to the folder and in an export's scope.
    HeightRows(HGTList& tiles, const GridGeometry& grid) : m_tiles(tiles), m_grid(grid) {}
    /// Row i into `row` (the grid's columns); false when the folder is
    /// gone or a tile could not be read (both reported).
    bool Read(int i, float* row);
    /// Some sample lay in no tile.
    bool MissingTiles() const { return m_missing; }
    /// A tile could not be read (rather than the folder gone).
    bool LoadFailed() const;

private:
    HGTList& m_tiles;
    const GridGeometry& m_grid;
    bool m_missing = false;
};

#endif
