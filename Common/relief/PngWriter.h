#ifndef KV_PNG_WRITER_H
#define KV_PNG_WRITER_H

#include <wx/string.h>

#include <functional>

#include "files/OutputTarget.h"
#include "files/Progress.h"
#include "relief/RgbImage.h"

/// Saves `image` as an 8-bit RGB PNG with no time stamp, so that the same
/// picture always gives the same bytes: replacing `path` once complete, or
/// on the standard output. Reports a failure, naming `path`, and returns
/// false; returns false unreported when `keepGoing`, told of the rows
/// written, stops it.
bool SavePng(const RgbImage& image, const wxString& path,
             OutputTarget::Mode mode = OutputTarget::Mode::Replacing,
             const ProgressCallback& keepGoing = ProgressCallback());

/// Reads an 8-bit RGB PNG (for tests and comparisons); false on failure.
bool LoadPng(const wxString& path, RgbImage& image);

#endif
