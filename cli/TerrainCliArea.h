#ifndef KV_TERRAIN_CLI_AREA_H
#define KV_TERRAIN_CLI_AREA_H

#include "CliCommand.h"

class CliOptions;
struct ExportJob;

/// The area a terrain product is made over, from the first parameter: a
/// FOLDER's box (--top, --left, --bottom, --right, on the finest tile's
/// lattice unless --resolution says another step), or one whole TILE on
/// its own lattice. Sets `job`'s folder and grid, checked and resolved;
/// `oneTile` tells which. Ok, or the status to exit with (reported).
ExitStatus ReadTerrainArea(const CliOptions& options, ExportJob& job, bool& oneTile);

#endif
