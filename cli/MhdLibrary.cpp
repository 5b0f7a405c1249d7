// GNU libmicrohttpd, opened when serve starts.
#include "MhdLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/SharedLibrary.h"

using SharedLibrary::Find;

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
            failure = std::string("cannot load libmicrohttpd (libmicrohttpd.so.12), which serve needs: ") +
                      (error ? error : "not found") + "; install the libmicrohttpd12 package";
            return;
        }
        std::string missing;
        const bool found = Find(library, "MHD_start_daemon", mhd.start_daemon, missing) &
                           Find(library, "MHD_stop_daemon", mhd.stop_daemon, missing) &
                           Find(library, "MHD_quiesce_daemon", mhd.quiesce_daemon, missing) &
                           Find(library, "MHD_get_daemon_info", mhd.get_daemon_info, missing) &
                           Find(library, "MHD_get_connection_info", mhd.get_connection_info, missing) &
                           Find(library, "MHD_get_connection_values", mhd.get_connection_values, missing) &
                           Find(library, "MHD_lookup_connection_value", mhd.lookup_connection_value, missing) &
                           Find(library, "MHD_create_response_from_buffer", mhd.create_response_from_buffer, missing) &
                           Find(library, "MHD_add_response_header", mhd.add_response_header, missing) &
                           Find(library, "MHD_queue_response", mhd.queue_response, missing) &
                           Find(library, "MHD_destroy_response", mhd.destroy_response, missing);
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
