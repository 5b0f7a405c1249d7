#ifndef KV_CURL_LIBRARY_H
#define KV_CURL_LIBRARY_H

#include <string>

#include <curl/curl.h>

/// libcurl, loaded when a fetch first needs it rather than when the program
/// starts: every other command, and the window, start without it and the
/// dozens of libraries it brings (TLS, HTTP/2, LDAP, SSH ...), which cost
/// start-up time and address space that exports under a memory limit need.
/// The functions are libcurl's own, called through these pointers.
struct CurlLibrary
{
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* handle);
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM* multi);
    CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* handle);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* handle);
    CURLMcode (*multi_perform)(CURLM* multi, int* running);
    CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
    CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd extra[], unsigned count, int timeoutMs, int* ready);

    /// The library, loaded and initialised on the first call; null, with a
    /// sentence in `why`, when it is not installed or too old.
    static const CurlLibrary* Get(std::string& why);
};

#endif
