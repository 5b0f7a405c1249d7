#ifndef KV_RESOURCES_H
#define KV_RESOURCES_H

#include <cstddef>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

/// One picture compiled into the program, looked up by name.
struct kvEmbeddedResource
{
    const char* name;
    const unsigned char* data;   ///< PNG bytes
    std::size_t size;
};

/// The table generated from app/resources/*.png, ended by a null name.
extern const kvEmbeddedResource kvEmbeddedResources[];

/// The named picture ("programiconbmp", "makerlogo", "aboutback", ...), or an
/// empty bitmap when no picture has that name, as a missing resource would.
wxBitmap kvResourceBitmap(const wxString& name);
/// The named icon ("programicon"), or an empty icon.
wxIcon kvResourceIcon(const wxString& name);
/// Every size of the named icon that is compiled in ("programicon-16" to
/// "programicon-512"), so that the toolkit picks a sharp one for each use.
wxIconBundle kvResourceIconBundle(const wxString& name);

#endif
