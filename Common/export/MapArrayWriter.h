#ifndef KV_MAP_ARRAY_WRITER_H
#define KV_MAP_ARRAY_WRITER_H

#include "export/FormatWriter.h"

/// The map array file: the north-west corner, the south-east corner and the
/// cell size on three lines, then a line of comma-separated heights per
/// row. A whole tile's corners are whole degrees and its heights integers
/// (a void as -999); a grid's corners are its settings and its heights
/// "%5.3f" (no data -999.000, a missing tile 0.000).
class MapArrayWriter : public FormatWriter
{
public:
    void Begin(TextSink& out, const ExportLayout& layout) override;
    void BeginRow(TextSink& out, double latitude) override;
    void Cells(TextSink& out, const wxInt16* heights, int count) override;
    void EndRow(TextSink& out) override;

private:
    bool m_wholeTile = true;
    bool m_rowStarted = false;   ///< the row has a value: the next one follows a comma
};

#endif
