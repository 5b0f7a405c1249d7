// The pictures compiled into the program, looked up by name.
#include "Resources.h"

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

// Finds pictures in the embedded table and decodes their PNG bytes. kvResourceIcon builds on
// kvResourceBitmap, and kvResourceIconBundle gathers the numbered sizes through kvResourceIcon.
wxBitmap kvResourceBitmap(const wxString& name)
{
    // wxImage can decode PNG only once a handler is registered; the test keeps later calls from
    // adding another.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    for (const kvEmbeddedResource* r = kvEmbeddedResources; r->name; ++r)
        if (name == r->name)
        {
            wxMemoryInputStream stream(r->data, r->size);
            return wxBitmap(wxImage(stream, wxBITMAP_TYPE_PNG));
        }
    return wxBitmap();
}

wxIcon kvResourceIcon(const wxString& name)
{
    wxIcon icon;
    const wxBitmap bitmap = kvResourceBitmap(name);
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}

wxIconBundle kvResourceIconBundle(const wxString& name)
{
    wxIconBundle bundle;
    for (const kvEmbeddedResource* r = kvEmbeddedResources; r->name; ++r)
    {
        // For "programicon", the entry "programicon-16" leaves "16" and is added; a plain
        // "programicon" has no dash and is passed over.
        const wxString resource = r->name;
        wxString size;
        if (resource.StartsWith(name + "-", &size) && size.IsNumber())
            bundle.AddIcon(kvResourceIcon(resource));
    }
    return bundle;
}
