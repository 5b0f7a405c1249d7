// Grid export: a latitude/longitude rectangle sampled across the tiles of a
// folder, under a progress dialog that can be cancelled once per row.
#include "MainFrame.h"

#include <wx/progdlg.h>

#include "ExportFraming.h"
#include "GridGeometry.h"
#include "MainApp.h"
#include "Resources.h"
#include "kvLog.h"
#include "kvwxFileCommon.h"

bool MainFrame::SaveCSVFile()
{
    return SaveGrid(ExportFormat::CsvTable, "MainFrame::SaveCSVFile");
}

bool MainFrame::SaveMapArray()
{
    return SaveGrid(ExportFormat::MapArray, "MainFrame::SaveMapArray");
}

namespace
{
// Grid heights: no data is written as -999 and a missing tile as sea level.
inline int GridHeight(wxInt16 h)
{
    return h == HGT_VOID ? -999 : h == HGT_MISSING_TILE ? 0 : h;
}
}

bool MainFrame::SaveGrid(ExportFormat format, const char* operation)
{
    using namespace ExportFraming;
    const bool csv = format == ExportFormat::CsvTable;

    TextSink out;
    if (!out.Open(m_outputFile))
    {
        kvFileCommon::OpenFailedMessage(m_outputFile);
        m_hgtList.Clear();
        return false;
    }

    bool result = false;
    {
        wxGenericProgressDialog progress("Progress", "Processing, please wait ...", 100, this,
                                         wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME |
                                             wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        progress.SetIcon(kvResourceIcon("programicon"));

        const GridGeometry grid(m_topLatitude, m_bottomLatitude, m_leftLongitude,
                                m_rightLongitude, m_gridResolution);
        m_hgtList.m_folder = m_hgtFolder;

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
            const std::pair<double, double> corners[] = {{m_topLatitude, m_leftLongitude},
                                                         {m_bottomLatitude, m_rightLongitude},
                                                         {m_gridResolution, m_gridResolution}};
            for (const auto& pair : corners)
            {
                WriteNumber(out, pair.first, 6);
                out.Char(',');
                WriteNumber(out, pair.second, 6);
                out.LineEnd();
            }
        }

        for (int i = 0; i < grid.rows; ++i)
        {
            if (!m_hgtList.IsValid() || out.Failed() || progress.WasCancelled())
                break;
            // The dialog, and with it Cancel, is served here only: once a row.
            progress.Update(static_cast<int>(100LL * i / grid.rows), wxEmptyString);
            const double latitude = grid.Latitude(i);
            if (csv)
            {
                WriteNumber(out, latitude, 6);
                out.Char(',');
            }
            for (int j = 0; j < grid.columns; ++j)
            {
                if (!m_hgtList.IsValid() || out.Failed())
                    break;
                const int h = GridHeight(m_hgtList.GetAltitude(latitude, grid.Longitude(j)));
                BeginCell(out, format, j);
                out.Int(h);
                if (!csv)
                    out.Bytes(".000", 4);   // "%5.3f" of a whole number of metres
                EndCell(out, format);
            }
            out.LineEnd();
        }

        WriteTrailer(out, format, m_outputFile, nullptr, wxGetApp().m_versionText);

        // Everything goes to the file before the verdict: a disk that fills
        // up on the last bytes is a write error, not a success.
        out.Flush();
        const bool cancelled = progress.WasCancelled();
        if (!out.Failed() && !cancelled)
            result = m_hgtList.IsValid();
        else if (cancelled)
            KV_LOG_ERROR(operation)("Cancelled by User");
        else
            kvFileCommon::FileWriteErrorMessage(m_outputFile);

        out.Close();
        progress.Close();
    }
    m_hgtList.Clear();
    return result;
}
