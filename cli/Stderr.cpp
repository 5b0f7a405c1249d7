// The standard error, shared by the reports and the progress bar.
#include "Stderr.h"

#include <cstdio>
#include <mutex>

#include "CliCommand.h"

namespace
{
// Guards g_barShown and the writes to stderr together. It is not recursive, so code holding it
// must call ClearBarLocked, not ClearBar.
std::mutex g_lock;
bool g_barShown = false;   // a bar is on the line now

void ClearBarLocked()
{
    if (!g_barShown)
        return;
    std::fputs("\r\033[K", stderr);
    g_barShown = false;
}
}

void Stderr::Line(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    ClearBarLocked();
    std::fprintf(stderr, "%s: %s\n", CliCommands::kProgram, text.c_str());
    std::fflush(stderr);
}

// Erases after the text, not before, so a shorter bar leaves no tail of the longer one.
void Stderr::ShowBar(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    g_barShown = true;
}

void Stderr::ClearBar()
{
    std::lock_guard<std::mutex> lock(g_lock);
    ClearBarLocked();
    std::fflush(stderr);
}

bool Stderr::FlushStandardOutput()
{
    // ferror also catches an earlier write that failed, when nothing is left to flush.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    Line("Error Writing to File: standard output");
    return false;
}
