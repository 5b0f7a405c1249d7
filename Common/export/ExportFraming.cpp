#include "export/ExportFraming.h"

#include "export/FormatNumber.h"
#include "files/kvwxFileCommon.h"

void ExportFraming::WriteByteOrderMark(TextSink& out)
{
    out.Bytes("\xEF\xBB\xBF", 3);
}

void ExportFraming::WriteHeadingCell(TextSink& out)
{
    // U+2193 and U+2192 as their UTF-8 bytes, whatever the narrow code page.
    static const char cell[] = "\"Latitude\xE2\x86\x93,Longitude\xE2\x86\x92\",";
    out.Bytes(cell, sizeof cell - 1);
}

void ExportFraming::WriteNumber(TextSink& out, double value, unsigned decimals)
{
    char buffer[kFormatNumberBufferSize];
    out.Bytes(buffer, FormatNumberTo(buffer, value, decimals));
}

void ExportFraming::WriteTrailer(TextSink& out, ExportFormat format,
                                 const wxString& outputPath,
                                 const wxString* sourceFile,
                                 const wxString& versionText)
{
    out.Bytes("\n\n", 2);
    out.Char('"');
    out.Text(kvFileCommon::GetFileName(outputPath));
    out.Bytes("\"\n", 2);
    if (format == ExportFormat::CsvTable)
        out.Text("\"Digital Elevation Model:\",\"SRTM .hgt DEM File\"\n");
    else
        out.Text("\"Digital Elevation Model:\",\"SRTM .hgt DEM Files\"\n");
    if (sourceFile)
    {
        out.Text("\"Source File:\",\"");
        out.Text(*sourceFile);
        out.Bytes("\"\n", 2);
    }
    out.Text("\"Generator:\",\"");
    out.Text(versionText);
    out.Bytes("\"\n", 2);
}

bool ExportFraming::Finish(TextSink& out, const wxString& outputPath)
{
    // Everything goes to the file before the verdict, so that a disk that
    // fills up on the last bytes, or a close that fails, is reported, not
    // taken for success.
    if (!out.Close())
    {
        kvFileCommon::FileWriteErrorMessage(outputPath);
        return false;
    }
    return true;
}
