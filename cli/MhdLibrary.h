#ifndef KV_MHD_LIBRARY_H
#define KV_MHD_LIBRARY_H

#include <string>

#include "platform/SharedLibrary.h"

#include <microhttpd.h>

/// GNU libmicrohttpd, loaded when `serve` starts rather than when the
/// program does: every other command starts without it and the TLS
/// libraries it brings, which cost start-up time and the address space
/// that exports under a memory limit need. The functions are the
/// library's own, called through these pointers, each typed from its
/// prototype in the library's header.
struct MhdLibrary
{
    KV_LIBRARY_FUNCTION(start_daemon, MHD_start_daemon);
    KV_LIBRARY_FUNCTION(stop_daemon, MHD_stop_daemon);
    KV_LIBRARY_FUNCTION(quiesce_daemon, MHD_quiesce_daemon);
    KV_LIBRARY_FUNCTION(get_daemon_info, MHD_get_daemon_info);
    KV_LIBRARY_FUNCTION(get_connection_info, MHD_get_connection_info);
    KV_LIBRARY_FUNCTION(get_connection_values, MHD_get_connection_values);
    KV_LIBRARY_FUNCTION(lookup_connection_value, MHD_lookup_connection_value);
    KV_LIBRARY_FUNCTION(create_response_from_buffer, MHD_create_response_from_buffer);
    KV_LIBRARY_FUNCTION(add_response_header, MHD_add_response_header);
    KV_LIBRARY_FUNCTION(queue_response, MHD_queue_response);
    KV_LIBRARY_FUNCTION(destroy_response, MHD_destroy_response);

    /// The library, loaded on the first call; null, with a sentence in
    /// `why`, when it is not installed or lacks a function.
    static const MhdLibrary* Get(std::string& why);
};

#endif
