#ifndef KV_FUZZ_SUPPORT_H
#define KV_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>

#include <wx/init.h>
#include <wx/log.h>

#include "platform/kvPlatform.h"

/// What every fuzz target needs: the toolkit's base started once, with the
/// program's reports kept quiet, and a check that ends the run loudly.
namespace FuzzSupport
{
inline void Start()
{
    static const bool started = [] {
        static wxInitializer toolkit;
        kvPlatform::UseBytePaths();
        wxLog::EnableLogging(false);
        return toolkit.IsOk();
    }();
    if (!started)
        std::abort();
}

inline void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
}

#endif
