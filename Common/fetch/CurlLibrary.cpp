// libcurl, opened at the first fetch.
#include "fetch/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/SharedLibrary.h"


// Loads libcurl once for the whole process and looks up the functions that downloads call. The
// first call opens the library, fills the pointers and initialises it; callers arriving meanwhile
// wait in call_once until that is done. The outcome is kept in `failure`, where an empty text
// means success, so later calls return the same pointer or the same reason without trying again.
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
            // dlerror clears its message once read, so it is called a single time and the pointer
            // kept.
            const char* error = ::dlerror();
            failure = std::string("cannot load libcurl (libcurl.so.4), which downloads need: ") +
                      (error ? error : "not found") + "; install the libcurl4 package";
            return;
        }
        std::string missing;
        // A single & runs every lookup even after one has failed, where && would stop at the
        // first.
        const bool found = KV_FIND(library, curl.global_init, curl_global_init, missing) &
                           KV_FIND(library, curl.easy_init, curl_easy_init, missing) &
                           KV_FIND(library, curl.easy_cleanup, curl_easy_cleanup, missing) &
                           KV_FIND(library, curl.easy_setopt, curl_easy_setopt, missing) &
                           KV_FIND(library, curl.easy_getinfo, curl_easy_getinfo, missing) &
                           KV_FIND(library, curl.easy_strerror, curl_easy_strerror, missing) &
                           KV_FIND(library, curl.multi_init, curl_multi_init, missing) &
                           KV_FIND(library, curl.multi_cleanup, curl_multi_cleanup, missing) &
                           KV_FIND(library, curl.multi_setopt, curl_multi_setopt, missing) &
                           KV_FIND(library, curl.multi_add_handle, curl_multi_add_handle, missing) &
                           KV_FIND(library, curl.multi_remove_handle, curl_multi_remove_handle, missing) &
                           KV_FIND(library, curl.multi_perform, curl_multi_perform, missing) &
                           KV_FIND(library, curl.multi_info_read, curl_multi_info_read, missing) &
                           KV_FIND(library, curl.multi_poll, curl_multi_poll, missing);
        if (!found)
        {
            failure = "the libcurl installed is too old for downloads (it lacks " + missing + "): 7.66 or later is needed";
            return;   // left loaded: unloading a library that started nothing gains nothing
        }
        if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            failure = "libcurl could not start (its TLS library failed to initialise)";
    });
    // A failed load is final until the program restarts, even if the library is installed
    // meanwhile. `why` is left untouched on success.
    if (!failure.empty())
    {
        why = failure;
        return nullptr;
    }
    return &curl;
}
