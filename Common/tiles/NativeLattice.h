#ifndef KV_NATIVE_LATTICE_H
#define KV_NATIVE_LATTICE_H

#include <wx/string.h>

class TileFolder;

/// A tile's own lattice of samples, to crop or mosaic tiles at their own
/// resolution: the spacing of its rows and columns (samples in a degree,
/// 3600 for one arc-second) and the place of one of its samples. A tile on
/// the same lattice gives its samples as they are; any other (another
/// spacing, or half a sample apart) is interpolated onto it.
struct NativeLattice
{
    double latitudeSteps = 0, longitudeSteps = 0;
    double latitudeOrigin = 0, longitudeOrigin = 0;
    /// The file name of the tile whose lattice it is.
    wxString source;

    /// A lattice of these steps through this sample is this one.
    bool Holds(double latSteps, double lonSteps, double latitude, double longitude) const;

    /// Moves the bounds inward to the nearest samples of the lattice; false,
    /// leaving them, when fewer than two rows or two columns lie inside.
    bool Snap(double& top, double& bottom, double& left, double& right) const;
};

/// The lattice of the finest of the tiles in `folder` that the rectangle
/// meets (the smallest spacing of rows, then of columns; the first in the
/// folder's order among equals); false when it meets none.
bool FindNativeLattice(const TileFolder& folder, double top, double bottom, double left, double right,
                       NativeLattice& lattice);

#endif
