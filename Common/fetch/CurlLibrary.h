#ifndef KV_CURL_LIBRARY_H
#define KV_CURL_LIBRARY_H

#include <string>

#include "platform/SharedLibrary.h"

#include <curl/curl.h>

/// libcurl, loaded when a fetch first needs it rather than when the program
/// starts: every other command, and the window, start without it and the
/// dozens of libraries it brings (TLS, HTTP/2, LDAP, SSH ...), which cost
/// start-up time and address space that exports under a memory limit need.
/// The functions are libcurl's own, called through these pointers, each
/// typed from its prototype in libcurl's header.
struct CurlLibrary
{
    KV_LIBRARY_FUNCTION(global_init, curl_global_init);
    KV_LIBRARY_FUNCTION(easy_init, curl_easy_init);
    KV_LIBRARY_FUNCTION(easy_cleanup, curl_easy_cleanup);
    KV_LIBRARY_FUNCTION(easy_setopt, curl_easy_setopt);
    KV_LIBRARY_FUNCTION(easy_getinfo, curl_easy_getinfo);
    KV_LIBRARY_FUNCTION(easy_strerror, curl_easy_strerror);
    KV_LIBRARY_FUNCTION(multi_init, curl_multi_init);
    KV_LIBRARY_FUNCTION(multi_cleanup, curl_multi_cleanup);
    KV_LIBRARY_FUNCTION(multi_setopt, curl_multi_setopt);
    KV_LIBRARY_FUNCTION(multi_add_handle, curl_multi_add_handle);
    KV_LIBRARY_FUNCTION(multi_remove_handle, curl_multi_remove_handle);
    KV_LIBRARY_FUNCTION(multi_perform, curl_multi_perform);
    KV_LIBRARY_FUNCTION(multi_info_read, curl_multi_info_read);
    KV_LIBRARY_FUNCTION(multi_poll, curl_multi_poll);

    /// The library, loaded and initialised on the first call; null, with a
    /// sentence in `why`, when it is not installed or too old.
    static const CurlLibrary* Get(std::string& why);
};

#endif
