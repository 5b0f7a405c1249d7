#ifndef KV_EXPORT_FRAMING_H
#define KV_EXPORT_FRAMING_H

#include <wx/string.h>

#include "export/ExportFormat.h"
#include "export/TextSink.h"

/// What both formats and both variants (whole tile, sampled grid) share:
/// the byte-order mark, the cell separators, the two empty lines and the
/// quoted trailer, and how the result of a finished file is decided.
namespace ExportFraming
{
/// The UTF-8 byte-order mark that starts every output file.
void WriteByteOrderMark(TextSink& out);

/// The CSV table's first cell, "Latitude↓,Longitude→" in quotes, and its comma.
void WriteHeadingCell(TextSink& out);

/// A number with FormatNumber's rules, followed by nothing.
void WriteNumber(TextSink& out, double value, unsigned decimals);

/// The two empty lines and the trailer: output file name, data model
/// ("DEM File" for the CSV table, "DEM Files" for the map array file), the
/// source tile when `sourceFile` is given (whole-tile variant only), and the
/// generator.
void WriteTrailer(TextSink& out, ExportFormat format, const wxString& outputPath,
                  const wxString* sourceFile, const wxString& versionText);

/// After the trailer: flushes and closes the file, then reports a failure
/// of either (or of any write before) against `outputPath` and returns
/// false, or returns true.
bool Finish(TextSink& out, const wxString& outputPath);
}

#endif
