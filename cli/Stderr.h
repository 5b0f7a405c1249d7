#ifndef KV_STDERR_H
#define KV_STDERR_H

#include <string>

/// The standard error, shared by the reports, which come from several
/// threads, and by the progress bar, which shares their line. Everything
/// written there goes through here, under one lock: a report first clears
/// the bar from the line, and the bar's next drawing puts it back.
namespace Stderr
{
/// Writes "kestrome-cli: " and `text` as a line of its own.
void Line(const std::string& text);
/// Shows `text` as the bar, in place of the one shown.
void ShowBar(const std::string& text);
/// Removes the bar from the line, if one is shown.
void ClearBar();
/// Flushes the standard output; one that cannot take what was written (a
/// full disk, a closed pipe) is reported, and the result is false.
bool FlushStandardOutput();
}

#endif
