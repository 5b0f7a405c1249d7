// Grid export benchmark: kestrome_grid_bench FOLDER OUT TOP BOTTOM LEFT RIGHT RESOLUTION
// exports the grid as a CSV table (or a map array file for a .warray OUT)
// through the main window's own writer, progress dialog included.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "MainApp.h"
#include "MainFrame.h"
#include "files/kvwxFileCommon.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    if (argc != 8)
        return 2;
    wxEntryStart(argc, argv);
    MainFrame* frame = new MainFrame;
    frame->m_hgtFolder = argv[1];
    frame->m_outputFile = argv[2];
    frame->m_topLatitude = std::atof(argv[3]);
    frame->m_bottomLatitude = std::atof(argv[4]);
    frame->m_leftLongitude = std::atof(argv[5]);
    frame->m_rightLongitude = std::atof(argv[6]);
    frame->m_gridResolution = std::atof(argv[7]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = kvFileCommon::GetExtension(frame->m_outputFile) == "warray" ? frame->SaveMapArray()
                                                                               : frame->SaveCSVFile();
    std::fprintf(stderr, "export: %.3f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    frame->Destroy();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
