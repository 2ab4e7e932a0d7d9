// Either every function is libcurl's or every one is a stand-in: a library
// that lacks one of them is not used at all.

#include "maintenance/KCurlLibrary.h"

#include "infrastructure/KLateLibrary.h"

namespace {

// (A lambda with "..." does not convert to a function pointer under GCC.)
CURLcode NoOption(CURL *, CURLoption, ...)
{
    return CURLE_FAILED_INIT;
}

CURLcode NoInfo(CURL *, CURLINFO, ...)
{
    return CURLE_FAILED_INIT;
}

TCurlFunctions Missing()
{
    TCurlFunctions f;
    f.GlobalInit = [](long) { return CURLE_FAILED_INIT; };
    f.EasyInit = []() -> CURL * { return nullptr; };
    f.EasySetopt = NoOption;
    f.EasyPerform = [](CURL *) { return CURLE_FAILED_INIT; };
    f.EasyGetinfo = NoInfo;
    f.EasyCleanup = [](CURL *) {};
    f.EasyStrerror = [](CURLcode) { return "the HTTP library (libcurl.so.4) could not be loaded"; };
    f.SlistAppend = [](curl_slist *, const char *) -> curl_slist * { return nullptr; };
    f.SlistFreeAll = [](curl_slist *) {};
    return f;
}

TCurlFunctions Load()
{
    // The library's run-time name (its ABI has kept this name since 2006).
    static KLateLibrary library("libcurl.so.4");
    TCurlFunctions f;
    const bool loaded = library.Resolve("curl_global_init", f.GlobalInit) &&
                        library.Resolve("curl_easy_init", f.EasyInit) &&
                        library.Resolve("curl_easy_setopt", f.EasySetopt) &&
                        library.Resolve("curl_easy_perform", f.EasyPerform) &&
                        library.Resolve("curl_easy_getinfo", f.EasyGetinfo) &&
                        library.Resolve("curl_easy_cleanup", f.EasyCleanup) &&
                        library.Resolve("curl_easy_strerror", f.EasyStrerror) &&
                        library.Resolve("curl_slist_append", f.SlistAppend) &&
                        library.Resolve("curl_slist_free_all", f.SlistFreeAll);
    return loaded ? f : Missing();
}

} // namespace

const TCurlFunctions &KCurl()
{
    static const TCurlFunctions functions = Load();
    return functions;
}
