#ifndef KV_SHARED_LIBRARY_H
#define KV_SHARED_LIBRARY_H

#include <string>

#include <dlfcn.h>

/// Libraries opened when a command first needs them (libcurl, libmicrohttpd):
/// their functions looked up by name.
namespace SharedLibrary
{
/// Sets `function` to `library`'s function `name`; false, with the first
/// name missing kept in `missing`, when it has none.
template <class Function>
bool Find(void* library, const char* name, Function& function, std::string& missing)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function && missing.empty())
        missing = name;
    return function != nullptr;
}
}

/// A member that points to a library's function, typed from the function's
/// own prototype in the library's header: a pointer of another signature
/// does not compile.
#define KV_LIBRARY_FUNCTION(member, function) decltype(&::function) member = nullptr

/// Sets `member` (declared by KV_LIBRARY_FUNCTION) to `library`'s `function`.
#define KV_FIND(library, member, function, missing) SharedLibrary::Find(library, #function, member, missing)

#endif
