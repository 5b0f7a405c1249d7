// libcurl, opened at the first fetch.
#include "fetch/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/SharedLibrary.h"

using SharedLibrary::Find;

const CurlLibrary* CurlLibrary::Get(std::string& why)
{
    static CurlLibrary curl;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // The soname of libcurl 7 and 8 alike: the ABI this was built against.
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            const char* error = ::dlerror();
            failure = std::string("cannot load libcurl (libcurl.so.4), which downloads need: ") +
                      (error ? error : "not found") + "; install the libcurl4 package";
            return;
        }
        std::string missing;
        const bool found = Find(library, "curl_global_init", curl.global_init, missing) &
                           Find(library, "curl_easy_init", curl.easy_init, missing) &
                           Find(library, "curl_easy_cleanup", curl.easy_cleanup, missing) &
                           Find(library, "curl_easy_setopt", curl.easy_setopt, missing) &
                           Find(library, "curl_easy_getinfo", curl.easy_getinfo, missing) &
                           Find(library, "curl_easy_strerror", curl.easy_strerror, missing) &
                           Find(library, "curl_multi_init", curl.multi_init, missing) &
                           Find(library, "curl_multi_cleanup", curl.multi_cleanup, missing) &
                           Find(library, "curl_multi_setopt", curl.multi_setopt, missing) &
                           Find(library, "curl_multi_add_handle", curl.multi_add_handle, missing) &
                           Find(library, "curl_multi_remove_handle", curl.multi_remove_handle, missing) &
                           Find(library, "curl_multi_perform", curl.multi_perform, missing) &
                           Find(library, "curl_multi_info_read", curl.multi_info_read, missing) &
                           Find(library, "curl_multi_poll", curl.multi_poll, missing);
        if (!found)
        {
            failure = "the libcurl installed is too old for downloads (it lacks " + missing + "): 7.66 or later is needed";
            return;   // left loaded: unloading a library that started nothing gains nothing
        }
        if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            failure = "libcurl could not start (its TLS library failed to initialise)";
    });
    if (!failure.empty())
    {
        why = failure;
        return nullptr;
    }
    return &curl;
}
