/*
 * Checks on where an output may go, made by looking at the file system without creating anything.
 * One function searches for a free numbered name; the other tests name, folder and permissions in
 * turn, and the first test that fails is logged and ends it.
 */
#include "kvwxFileCommon.h"
#include "kvLog.h"

bool kvFileCommon::MakeNumberedName(wxFileName& file)
{
    if (!file.FileExists())
        return true;
    const wxString base = file.GetName();
    for (int n = 1; n <= 9999; ++n)
    {
        // Each try starts from the name as given: with a.csv and a(1).csv taken, the result is
        // a(2).csv. When all numbers are taken, `file` stays unchanged.
        wxFileName numbered(file);
        numbered.SetName(wxString::Format("%s(%i)", base, n));
        if (!numbered.FileExists())
        {
            file = numbered;
            return true;
        }
    }
    return false;
}

bool kvFileCommon::CanWriteFile(wxFileName file)
{
#define REFUSE(text)                                                          \
    do {                                                                      \
        KV_LOG_ERROR("kvFileCommon::CanWriteFile")(text, file.GetFullPath()); \
        return false;                                                         \
    } while (0)

    if (!file.IsOk())
        REFUSE("Error - invalid filename:\n%s\n");
    if (!file.DirExists())
        REFUSE("Error - folder does not exist:\n%s\n");
    if (!wxIsWritable(file.GetPath(wxPATH_GET_VOLUME)))
        REFUSE("Error - no write permission on this folder:\n%s\n");
    if (file.FileExists() && !wxIsWritable(file.GetFullPath()))
        REFUSE("Error - File is in use, or you do not have write permission:\n%s\n");
    return true;
#undef REFUSE
}
