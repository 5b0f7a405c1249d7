#ifndef KV_MHD_LIBRARY_H
#define KV_MHD_LIBRARY_H

#include <string>

#include <microhttpd.h>

/// GNU libmicrohttpd, loaded when `serve` starts rather than when the
/// program does: every other command starts without it and the TLS
/// libraries it brings, which cost start-up time and the address space
/// that exports under a memory limit need. The functions are the
/// library's own, called through these pointers.
struct MhdLibrary
{
    MHD_Daemon* (*start_daemon)(unsigned flags, uint16_t port, MHD_AcceptPolicyCallback apc, void* apc_cls,
                                MHD_AccessHandlerCallback dh, void* dh_cls, ...);
    void (*stop_daemon)(MHD_Daemon* daemon);
    MHD_socket (*quiesce_daemon)(MHD_Daemon* daemon);
    const MHD_DaemonInfo* (*get_daemon_info)(MHD_Daemon* daemon, MHD_DaemonInfoType info_type, ...);
    const MHD_ConnectionInfo* (*get_connection_info)(MHD_Connection* connection, MHD_ConnectionInfoType info_type,
                                                     ...);
    int (*get_connection_values)(MHD_Connection* connection, MHD_ValueKind kind, MHD_KeyValueIterator iterator,
                                 void* iterator_cls);
    const char* (*lookup_connection_value)(MHD_Connection* connection, MHD_ValueKind kind, const char* key);
    MHD_Response* (*create_response_from_buffer)(size_t size, void* buffer, MHD_ResponseMemoryMode mode);
    MHD_Result (*add_response_header)(MHD_Response* response, const char* header, const char* content);
    MHD_Result (*queue_response)(MHD_Connection* connection, unsigned status_code, MHD_Response* response);
    void (*destroy_response)(MHD_Response* response);

    /// The library, loaded on the first call; null, with a sentence in
    /// `why`, when it is not installed or lacks a function.
    static const MhdLibrary* Get(std::string& why);
};

#endif
