#ifndef KV_CSV_TABLE_WRITER_H
#define KV_CSV_TABLE_WRITER_H

#include "export/FormatWriter.h"

/// The elevation CSV table: a heading line of longitudes after the quoted
/// "Latitude↓,Longitude→" cell, then a line per row starting with its
/// latitude; every cell ends with a comma. A whole tile's heights are
/// written as stored (a void as -32768); a grid's in metres, no data as
/// -999 and a missing tile as 0.
class CsvTableWriter : public FormatWriter
{
public:
    void Begin(TextSink& out, const ExportLayout& layout) override;
    void BeginRow(TextSink& out, double latitude) override;
    void Cells(TextSink& out, const wxInt16* heights, int count) override;
    void EndRow(TextSink& out) override;

private:
    bool m_wholeTile = true;
};

#endif
