// libcurl is loaded when the first transfer starts, not with the program:
// with its TLS, LDAP, SSH and Kerberos libraries it would be the largest
// part of an idle launcher's memory, and most sessions never download.
// These definitions stand for the few libcurl functions the transfer code
// calls and hand each call to the library loaded on first use. When it
// cannot be loaded, a handle cannot be made and the transfer reports that.

#define CURL_DISABLE_TYPECHECK // the definitions below share the macros' names
#include <curl/curl.h>

#include "infrastructure/KLateLibrary.h"

#include <cstdarg>
#include <mutex>

namespace {

struct TCurlFunctions {
    CURLcode (*GlobalInit)(long) = nullptr;
    CURL *(*EasyInit)() = nullptr;
    CURLcode (*EasySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*EasyPerform)(CURL *) = nullptr;
    CURLcode (*EasyGetinfo)(CURL *, CURLINFO, ...) = nullptr;
    void (*EasyCleanup)(CURL *) = nullptr;
    const char *(*EasyStrerror)(CURLcode) = nullptr;
    curl_slist *(*SlistAppend)(curl_slist *, const char *) = nullptr;
    void (*SlistFreeAll)(curl_slist *) = nullptr;
    bool Loaded = false;
};

template <typename T> bool Resolve(KLateLibrary &aLibrary, const char *aName, T &aFunction)
{
    aFunction = reinterpret_cast<T>(aLibrary.Symbol(aName));
    return aFunction != nullptr;
}

const TCurlFunctions &Curl()
{
    static TCurlFunctions functions;
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's run-time name (its ABI has kept this name since 2006).
        static KLateLibrary library("libcurl.so.4");
        TCurlFunctions f;
        f.Loaded = Resolve(library, "curl_global_init", f.GlobalInit) &&
                   Resolve(library, "curl_easy_init", f.EasyInit) &&
                   Resolve(library, "curl_easy_setopt", f.EasySetopt) &&
                   Resolve(library, "curl_easy_perform", f.EasyPerform) &&
                   Resolve(library, "curl_easy_getinfo", f.EasyGetinfo) &&
                   Resolve(library, "curl_easy_cleanup", f.EasyCleanup) &&
                   Resolve(library, "curl_easy_strerror", f.EasyStrerror) &&
                   Resolve(library, "curl_slist_append", f.SlistAppend) &&
                   Resolve(library, "curl_slist_free_all", f.SlistFreeAll);
        if (f.Loaded)
            functions = f;
    });
    return functions;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long aFlags)
{
    const TCurlFunctions &f = Curl();
    return f.Loaded ? f.GlobalInit(aFlags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init()
{
    const TCurlFunctions &f = Curl();
    return f.Loaded ? f.EasyInit() : nullptr;
}

// The value's type follows from the option's number, as libcurl itself
// reads it.
CURLcode curl_easy_setopt(CURL *aHandle, CURLoption aOption, ...)
{
    const TCurlFunctions &f = Curl();
    if (!f.Loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, aOption);
    CURLcode result;
    if (aOption < CURLOPTTYPE_OBJECTPOINT)
        result = f.EasySetopt(aHandle, aOption, va_arg(arguments, long));
    else if (aOption < CURLOPTTYPE_FUNCTIONPOINT)
        result = f.EasySetopt(aHandle, aOption, va_arg(arguments, void *));
    else if (aOption < CURLOPTTYPE_OFF_T)
        result = f.EasySetopt(aHandle, aOption, va_arg(arguments, void (*)()));
    else if (aOption < CURLOPTTYPE_BLOB)
        result = f.EasySetopt(aHandle, aOption, va_arg(arguments, curl_off_t));
    else
        result = f.EasySetopt(aHandle, aOption, va_arg(arguments, void *));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL *aHandle)
{
    const TCurlFunctions &f = Curl();
    return f.Loaded ? f.EasyPerform(aHandle) : CURLE_FAILED_INIT;
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL *aHandle, CURLINFO aInfo, ...)
{
    const TCurlFunctions &f = Curl();
    if (!f.Loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, aInfo);
    const CURLcode result = f.EasyGetinfo(aHandle, aInfo, va_arg(arguments, void *));
    va_end(arguments);
    return result;
}

void curl_easy_cleanup(CURL *aHandle)
{
    const TCurlFunctions &f = Curl();
    if (f.Loaded)
        f.EasyCleanup(aHandle);
}

const char *curl_easy_strerror(CURLcode aCode)
{
    const TCurlFunctions &f = Curl();
    return f.Loaded ? f.EasyStrerror(aCode) : "the HTTP library (libcurl.so.4) could not be loaded";
}

curl_slist *curl_slist_append(curl_slist *aList, const char *aText)
{
    const TCurlFunctions &f = Curl();
    return f.Loaded ? f.SlistAppend(aList, aText) : nullptr;
}

void curl_slist_free_all(curl_slist *aList)
{
    const TCurlFunctions &f = Curl();
    if (f.Loaded)
        f.SlistFreeAll(aList);
}

} // extern "C"
