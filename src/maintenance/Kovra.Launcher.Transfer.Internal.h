#pragma once
// What the transfer's source files share: the libcurl handle of one request,
// the pause of a running item, and the two ways one item is fetched (a copy
// of a local file, an HTTP(S) download). For the transfer code only.

#include "Kovra.Launcher.Transfer.h"
#include "maintenance/KCurlLibrary.h"

#include <QString>

#include <chrono>

namespace ktransfer {

using TClock = std::chrono::steady_clock;

// The handle's setup, in Kovra.Launcher.Transfer.Http.cpp.
void CurlGlobalInit();
bool SetProtocolOption(CURL *aHandle, eTProtocolOption aOption, const char *aList, long aMask);

struct TCurlEasy {
    CURL *Handle = nullptr;
    curl_slist *Headers = nullptr;
    char Error[CURL_ERROR_SIZE] = {0};
    QString StartError; // why there is no handle

    TCurlEasy(const QString &aUrl, const QString &aAgent)
    {
        CurlGlobalInit();
        Handle = KCurl().EasyInit();
        if (!Handle) {
            StartError = QStringLiteral("Cannot start the HTTP client");
            return;
        }
        // An address handed in from outside never reaches another protocol,
        // also not through a redirect; a library that cannot promise that
        // is not used at all.
        if (!KLimitProtocols([this](eTProtocolOption aOption, const char *aList, long aMask) {
                return SetProtocolOption(Handle, aOption, aList, aMask);
            })) {
            KCurl().EasyCleanup(Handle);
            Handle = nullptr;
            StartError = QStringLiteral("The HTTP client cannot be limited to http and https");
            return;
        }
        // Always from the origin, never from a cache on the way.
        Headers = KCurl().SlistAppend(Headers, "Cache-Control: no-cache");
        Headers = KCurl().SlistAppend(Headers, "Pragma: no-cache");
        KCurl().EasySetopt(Handle, CURLOPT_URL, KRequestUrl(aUrl).constData());
        KCurl().EasySetopt(Handle, CURLOPT_USERAGENT, aAgent.toUtf8().constData());
        KCurl().EasySetopt(Handle, CURLOPT_HTTPHEADER, Headers);
        KCurl().EasySetopt(Handle, CURLOPT_ERRORBUFFER, Error);
        KCurl().EasySetopt(Handle, CURLOPT_NOSIGNAL, 1L);
        KCurl().EasySetopt(Handle, CURLOPT_CONNECTTIMEOUT_MS, long(cConnectTimeoutMs));
        KCurl().EasySetopt(Handle, CURLOPT_FOLLOWLOCATION, 1L);
        KCurl().EasySetopt(Handle, CURLOPT_MAXREDIRS, 10L);
        KCurl().EasySetopt(Handle, CURLOPT_FORBID_REUSE, 1L);
    }
    ~TCurlEasy()
    {
        if (Handle)
            KCurl().EasyCleanup(Handle);
        KCurl().SlistFreeAll(Headers);
    }
    QString ErrorText(CURLcode aCode) const
    {
        return Error[0] ? QString::fromUtf8(Error) : QString::fromUtf8(KCurl().EasyStrerror(aCode));
    }
    long ResponseCode() const
    {
        long code = 0;
        KCurl().EasyGetinfo(Handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    // The response's Content-Length, -1 when it gave none.
    qint64 ContentLength() const
    {
        curl_off_t length = -1;
        if (KCurl().EasyGetinfo(Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        return length < 0 ? -1 : qint64(length);
    }
};

// Waits while the item is paused; false once it is cancelled.
bool WaitWhilePaused(const TKTransferControl &aControl);

// One item from a local file or a "file://" address.
eTTransferResult LocalTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                               QString &aReason);
// One item over HTTP(S).
eTTransferResult HttpTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                              QString &aReason);

} // namespace ktransfer
