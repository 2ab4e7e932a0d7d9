// Everything said over HTTP(S) through libcurl: the handle's setup, the
// download of one item into its target, the size and status requests (HEAD)
// and the small answers fetched into memory.

#include "Kovra.Launcher.Transfer.Internal.h"
#include "Kovra.Launcher.Transfer.TempTarget.h"

#include <QByteArray>

#include <mutex>

using namespace ktransfer;

namespace ktransfer {

void CurlGlobalInit()
{
    static std::once_flag once;
    // Global setup must not run twice at once when several threads create their first handle;
    // call_once makes the others wait until it is done.
    std::call_once(once, [] { KCurl().GlobalInit(CURL_GLOBAL_DEFAULT); });
}

// Sets one protocol limit on a handle: the text form where the library has
// it, the bit mask where it has only that.
bool SetProtocolOption(CURL *aHandle, eTProtocolOption aOption, const char *aList, long aMask)
{
    const bool redirect = aOption == eTProtocolOption::epoRedirProtocols;
    // The text options exist from libcurl 7.85.0 on (0x55 is 85). Built against older headers this
    // returns false, and so it does when the loaded library refuses the option; KLimitProtocols
    // then calls again with a null list for the mask.
    if (aList) {
#if LIBCURL_VERSION_NUM >= 0x075500
        return KCurl().EasySetopt(aHandle, redirect ? CURLOPT_REDIR_PROTOCOLS_STR : CURLOPT_PROTOCOLS_STR, aList) ==
               CURLE_OK;
#else
        return false;
#endif
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return KCurl().EasySetopt(aHandle, redirect ? CURLOPT_REDIR_PROTOCOLS : CURLOPT_PROTOCOLS, aMask) == CURLE_OK;
#pragma GCC diagnostic pop
}

} // namespace ktransfer

namespace {
// Shared by the two callbacks and HttpTransfer. A callback can only make libcurl stop, so it
// leaves the reason in a flag or in WriteError, and HttpTransfer reads that after the request has
// ended.
struct TGetState {
    const TKTransferControl *Control = nullptr;
    TCurlEasy *Curl = nullptr;
    TTempTarget *Target = nullptr;
    qint64 Bytes = 0;
    int Packets = 0;
    bool Opened = false;
    bool HttpError = false;
    bool Cancelled = false;
    bool Stalled = false;
    QString WriteError;
    TClock::time_point LastData = TClock::now();
    curl_off_t LastNow = 0;
};

size_t OnGetData(char *aData, size_t aSize, size_t aCount, void *aState)
{
    auto *state = static_cast<TGetState *>(aState);
    const size_t length = aSize * aCount;
    if (!state->Opened) {
        // The status is checked before the target is opened, so an error page never ends up in the
        // file. Returning 0 for a non-empty block makes libcurl abort with a write error.
        if (state->Curl->ResponseCode() >= 400) {
            state->HttpError = true;
            return 0;
        }
        // The response's own length when it gives one, else the size request's.
        const qint64 length = state->Curl->ContentLength();
        if (!state->Target->Open(&state->WriteError, length >= 0 ? length : state->Control->AnnouncedSize))
            return 0;
        state->Opened = true;
    }
    // Waiting here holds up the whole transfer, as libcurl reads nothing more until the callback
    // returns.
    if (!WaitWhilePaused(*state->Control)) {
        state->Cancelled = true;
        return 0;
    }
    if (!state->Target->Write(aData, qint64(length), &state->WriteError))
        return 0;
    state->Bytes += qint64(length);
    // Rounds up, so a started packet counts: cPacketSize + 1 bytes give 2. The listener is called
    // only when the number changes, not for each block.
    const int packets = int((state->Bytes + cPacketSize - 1) / cPacketSize);
    if (packets != state->Packets) {
        state->Packets = packets;
        if (state->Control->Packets)
            state->Control->Packets(packets);
    }
    // Set after the wait and the write, so that time spent paused or on a slow disk does not count
    // as a silent server.
    state->LastData = TClock::now();
    return length;
}

int OnGetProgress(void *aState, curl_off_t, curl_off_t aNow, curl_off_t, curl_off_t)
{
    auto *state = static_cast<TGetState *>(aState);
    const TKTransferControl &control = *state->Control;
    // libcurl also calls this while no data flows, so a cancel is noticed even when OnGetData is
    // not being called.
    if (control.Cancelled && control.Cancelled()) {
        state->Cancelled = true;
        return 1;
    }
    const auto now = TClock::now();
    // Only a change in the received count restarts the stall clock. The clock starts when the
    // state is created, so the wait for a connection and the first byte counts too.
    if (aNow != state->LastNow) {
        state->LastNow = aNow;
        state->LastData = now;
    } else if (now - state->LastData > std::chrono::milliseconds(control.StallTimeoutMs)) {
        state->Stalled = true;
        return 1;
    }
    return 0;
}
} // namespace

namespace ktransfer {

eTTransferResult HttpTransfer(const QString &aUrl, const QString &aFileName, const TKTransferControl &aControl,
                              QString &aReason)
{
    TCurlEasy curl(aUrl, aControl.Agent);
    if (!curl.Handle) {
        aReason = curl.StartError;
        return eTTransferResult::etrCannotOpen;
    }
    TTempTarget target(aFileName);
    TGetState state;
    state.Control = &aControl;
    state.Curl = &curl;
    state.Target = &target;
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEFUNCTION, OnGetData);
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEDATA, &state);
    KCurl().EasySetopt(curl.Handle, CURLOPT_XFERINFOFUNCTION, OnGetProgress);
    KCurl().EasySetopt(curl.Handle, CURLOPT_XFERINFODATA, &state);
    // Progress calls are off by default in libcurl; without this neither cancel nor the stall
    // limit would work during silence.
    KCurl().EasySetopt(curl.Handle, CURLOPT_NOPROGRESS, 0L);
    KCurl().EasySetopt(curl.Handle, CURLOPT_BUFFERSIZE, long(4 * cPacketSize));
    // A server that trickles would otherwise hold the item for ever.
    if (aControl.LowSpeedBytes > 0 && aControl.LowSpeedSeconds > 0) {
        KCurl().EasySetopt(curl.Handle, CURLOPT_LOW_SPEED_LIMIT, long(aControl.LowSpeedBytes));
        KCurl().EasySetopt(curl.Handle, CURLOPT_LOW_SPEED_TIME, long(aControl.LowSpeedSeconds));
    }
    const CURLcode code = KCurl().EasyPerform(curl.Handle);
    // The order of these checks matters: a cancel or a failed write also reaches this point as a
    // libcurl error, and would be reported as a network fault if the code were looked at first.
    if (state.Cancelled)
        return eTTransferResult::etrCancelled;
    if (!state.WriteError.isEmpty())
        throw EKDownloadError(state.WriteError);
    const long status = curl.ResponseCode();
    // HttpError covers an error answer with a body; the second half covers one with an empty body,
    // for which OnGetData never ran.
    if (state.HttpError || (code == CURLE_OK && status >= 400)) {
        aReason = QStringLiteral("HTTP error %1").arg(status);
        return eTTransferResult::etrCannotOpen;
    }
    if (code != CURLE_OK) {
        aReason = state.Stalled ? QStringLiteral("The server sent nothing for %1 seconds.")
                                      .arg(QString::number(aControl.StallTimeoutMs / 1000.0))
                                : curl.ErrorText(code);
        // Once the target was opened, data had begun to arrive, so this is a broken transfer and
        // not an address that cannot be opened.
        return state.Opened ? eTTransferResult::etrFailed : eTTransferResult::etrCannotOpen;
    }
    // Without a length of its own a response ends when the server closes, and
    // a server that dies midway looks like one that is done: the size request
    // tells them apart. More than it announced is a file that grew meanwhile.
    const qint64 length = curl.ContentLength();
    const qint64 expected = length >= 0 ? length : aControl.AnnouncedSize;
    // The response's own length must match exactly; the announced size is only a lower limit. With
    // 1000 announced and no Content-Length, 1200 bytes pass and 900 fail. With neither known,
    // nothing is compared.
    if (expected >= 0 && (length >= 0 ? state.Bytes != expected : state.Bytes < expected)) {
        aReason = QStringLiteral("The transfer ended after %1 of %2 bytes.").arg(state.Bytes).arg(expected);
        return eTTransferResult::etrFailed;
    }
    if (!state.Opened) { // an empty body is an empty file
        QString error;
        if (!target.Open(&error))
            throw EKDownloadError(error);
    }
    // Reached only after the status and length checks, so a refused or short download is not
    // committed.
    target.Commit();
    return eTTransferResult::etrComplete;
}

} // namespace ktransfer

namespace {
int OnHeadProgress(void *aCancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancelled = static_cast<const std::function<bool()> *>(aCancelled);
    // An empty function means that the caller offers no cancel. A nonzero result aborts the
    // request, which PerformHead then throws as an EKHttpError.
    return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// A HEAD request that the caller may cancel; a transport error or an error
// status is thrown, any other status returned.
long PerformHead(TCurlEasy &aCurl, const QString &aUrl, int aTimeoutMs, const std::function<bool()> &aCancelled)
{
    if (!aCurl.Handle)
        throw EKHttpError(aCurl.StartError);
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_NOBODY, 1L);
    // For libcurl 0 means no time limit, so a zero or negative timeout lets the request run
    // without one.
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_TIMEOUT_MS, long(aTimeoutMs > 0 ? aTimeoutMs : 0));
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_XFERINFOFUNCTION, OnHeadProgress);
    // libcurl keeps only this address, so the function object must live until EasyPerform returns;
    // the callback restores the const.
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_XFERINFODATA, const_cast<std::function<bool()> *>(&aCancelled));
    KCurl().EasySetopt(aCurl.Handle, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = KCurl().EasyPerform(aCurl.Handle);
    if (code != CURLE_OK)
        throw EKHttpError(aCurl.ErrorText(code));
    const long status = aCurl.ResponseCode();
    if (status >= 400)
        throw EKHttpError(QStringLiteral("HTTP error %1 for %2").arg(status).arg(aUrl));
    return status;
}
} // namespace

// Returns -1 when the server answers without a length; a failed request is thrown instead, so the
// two cases stay distinct.
qint64 KRemoteFileSize(const QString &aUrl, const QString &aAgent, int aTimeoutMs, const std::function<bool()> &aCancelled)
{
    TCurlEasy curl(aUrl, aAgent);
    PerformHead(curl, aUrl, aTimeoutMs, aCancelled);
    curl_off_t length = -1;
    if (KCurl().EasyGetinfo(curl.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    return length < 0 ? -1 : qint64(length);
}

long KHttpHeadStatus(const QString &aUrl, const QString &aAgent, int aTimeoutMs,
                     const std::function<bool()> &aCancelled)
{
    TCurlEasy curl(aUrl, aAgent);
    return PerformHead(curl, aUrl, aTimeoutMs, aCancelled);
}

namespace {
struct TMemoryGet {
    QByteArray Data;
    qint64 MaxBytes = 0;
    bool TooLarge = false;
};

size_t OnMemoryData(char *aData, size_t aSize, size_t aCount, void *aState)
{
    auto *state = static_cast<TMemoryGet *>(aState);
    const size_t length = aSize * aCount;
    // Catches an answer that announced no length. The block that would cross the limit is dropped
    // whole: with a limit of 100 and 90 bytes held, 16 more are refused, while exactly 10 still
    // fit.
    if (qint64(state->Data.size()) + qint64(length) > state->MaxBytes) {
        state->TooLarge = true;
        return 0;
    }
    state->Data.append(aData, qsizetype(length));
    return length;
}
} // namespace

QByteArray KHttpGet(const QString &aUrl, const QString &aAgent, int aTimeoutMs, qint64 aMaxBytes)
{
    TCurlEasy curl(aUrl, aAgent);
    if (!curl.Handle)
        throw EKHttpError(curl.StartError);
    TMemoryGet state;
    state.MaxBytes = aMaxBytes;
    KCurl().EasySetopt(curl.Handle, CURLOPT_TIMEOUT_MS, long(aTimeoutMs > 0 ? aTimeoutMs : 0));
    // Turns a status of 400 or above into a libcurl error, so an error page is thrown as a failure
    // and not returned as the answer.
    KCurl().EasySetopt(curl.Handle, CURLOPT_FAILONERROR, 1L);
    // A length announced beyond the limit is refused before any byte comes.
    KCurl().EasySetopt(curl.Handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(aMaxBytes));
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEFUNCTION, OnMemoryData);
    KCurl().EasySetopt(curl.Handle, CURLOPT_WRITEDATA, &state);
    const CURLcode code = KCurl().EasyPerform(curl.Handle);
    // Tested first because a refusal by OnMemoryData comes back as a plain write error, which
    // would hide the real cause.
    if (state.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw EKHttpError(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(aUrl).arg(aMaxBytes));
    if (code != CURLE_OK)
        throw EKHttpError(curl.ErrorText(code));
    return state.Data;
}
