// The parameter text as stored in "Param_Text_Strm". Decoding any value
// never crashes; a decoded text encodes and decodes back to itself, and a
// text made from the input survives encoding and decoding unchanged.

#include "fuzz_common.h"

#include "parameters/Kovra.Launcher.ParamTextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(aData), int(aSize));
    // The value as the ini layer hands it over: Windows-1252 or UTF-8 text.
    for (const QString &value : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        QString text;
        if (KParamStrmToText(value, text)) {
            QString back;
            FUZZ_CHECK(KParamStrmToText(KParamTextToStrm(text), back));
            FUZZ_CHECK(back == text);
        }
    }
    // Any text the user types.
    const QString typed = QString::fromUtf8(bytes);
    const QString stored = KParamTextToStrm(typed);
    QString back;
    FUZZ_CHECK(KParamStrmToText(stored, back) == !typed.isEmpty());
    if (!typed.isEmpty())
        FUZZ_CHECK(back == typed);
    return 0;
}
