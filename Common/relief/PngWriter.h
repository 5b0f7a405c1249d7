#ifndef KV_PNG_WRITER_H
#define KV_PNG_WRITER_H

#include <wx/string.h>

#include "relief/BitmapFont.h"

/// Saves `image` as an 8-bit RGB PNG with no time stamp, so that the same
/// picture always gives the same bytes. Reports a failure, naming `path`,
/// and returns false.
bool SavePng(const RgbImage& image, const wxString& path);

/// Reads an 8-bit RGB PNG (for tests and comparisons); false on failure.
bool LoadPng(const wxString& path, RgbImage& image);

#endif
