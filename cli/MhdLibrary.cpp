// GNU libmicrohttpd, opened when serve starts.
#include "MhdLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/SharedLibrary.h"


// Loads the HTTP library at run time and hands out one shared table of its function pointers. The
// loading happens inside call_once, so threads that call at the same moment wait for the first to
// finish. Its result, good or bad, is kept for the life of the process: after a failed load later
// calls return null with the same sentence, without trying again.
const MhdLibrary* MhdLibrary::Get(std::string& why)
{
    static MhdLibrary mhd;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // The soname this was built against.
        void* library = ::dlopen("libmicrohttpd.so.12", RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            const char* error = ::dlerror();
            // dlerror can return null, and a std::string must not be built from a null pointer,
            // hence the fallback words.
            failure = std::string("cannot load libmicrohttpd (libmicrohttpd.so.12), which serve needs: ") +
                      (error ? error : "not found") + "; install the libmicrohttpd12 package";
            return;
        }
        std::string missing;
        // A single & evaluates every operand where && would stop at the first false, so the
        // remaining functions are still looked up after one is not found.
        const bool found = KV_FIND(library, mhd.start_daemon, MHD_start_daemon, missing) &
                           KV_FIND(library, mhd.stop_daemon, MHD_stop_daemon, missing) &
                           KV_FIND(library, mhd.quiesce_daemon, MHD_quiesce_daemon, missing) &
                           KV_FIND(library, mhd.get_daemon_info, MHD_get_daemon_info, missing) &
                           KV_FIND(library, mhd.get_connection_info, MHD_get_connection_info, missing) &
                           KV_FIND(library, mhd.get_connection_values, MHD_get_connection_values, missing) &
                           KV_FIND(library, mhd.lookup_connection_value, MHD_lookup_connection_value, missing) &
                           KV_FIND(library, mhd.create_response_from_buffer, MHD_create_response_from_buffer, missing) &
                           KV_FIND(library, mhd.add_response_header, MHD_add_response_header, missing) &
                           KV_FIND(library, mhd.queue_response, MHD_queue_response, missing) &
                           KV_FIND(library, mhd.destroy_response, MHD_destroy_response, missing);
        if (!found)
            failure = "the libmicrohttpd installed lacks " + missing + ": 0.9.75 or later is needed";
    });
    if (!failure.empty())
    {
        why = failure;
        return nullptr;
    }
    return &mhd;
}
