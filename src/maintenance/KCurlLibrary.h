#pragma once

// libcurl's functions as the program calls them: KCurl().EasyInit() for
// curl_easy_init(). libcurl is loaded when the first transfer starts, not
// with the program: with its TLS, LDAP, SSH and Kerberos libraries it would
// be the largest part of an idle launcher's memory, and most sessions never
// download.

#include <curl/curl.h>

struct TCurlFunctions {
    CURLcode (*GlobalInit)(long) = nullptr;
    CURL *(*EasyInit)() = nullptr;
    // As curl_easy_setopt: the value's type follows from the option (long,
    // a pointer, a function pointer or curl_off_t), passed exactly so.
    CURLcode (*EasySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*EasyPerform)(CURL *) = nullptr;
    CURLcode (*EasyGetinfo)(CURL *, CURLINFO, ...) = nullptr;
    void (*EasyCleanup)(CURL *) = nullptr;
    const char *(*EasyStrerror)(CURLcode) = nullptr;
    curl_slist *(*SlistAppend)(curl_slist *, const char *) = nullptr;
    void (*SlistFreeAll)(curl_slist *) = nullptr;
};

// The functions, libcurl loaded on the first call. When it cannot be loaded
// (or lacks one of them), they are stand-ins that fail: no handle is made,
// so no transfer starts, and the error text says that the library could not
// be loaded.
const TCurlFunctions &KCurl();
