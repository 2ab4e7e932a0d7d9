// The notes file reader. Any bytes give a document or the reader's own
// error, never a crash; the notes of a document that reads, written out
// again by the file's writer, read back unchanged.

#include "fuzz_common.h"

#include "notes/Kovra.Launcher.ClipboardFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(aData), int(aSize));
    TKClipboardJSONDocument doc;
    try {
        doc = KParseClipboardJSON(KDecodeClipboardFile(bytes));
    } catch (const EKClipboardFileError &) {
        return 0;
    }
    if (!doc.IsArray)
        return 0;
    QByteArray out("[");
    int objects = 0;
    for (const TKClipboardJSONElement &e : doc.Elements) {
        if (!e.IsObject || !e.Object.HasName)
            continue;
        if (objects++)
            out.append(',');
        out.append("{\"CPL_NAME\":");
        KAppendJSONString(out, e.Object.Name);
        out.append(",\"CPL_DATA\":");
        KAppendJSONString(out, e.Object.Data);
        out.append('}');
    }
    out.append("]\r\n");
    TKClipboardJSONDocument back;
    try {
        back = KParseClipboardJSON(KDecodeClipboardFile(out));
    } catch (const EKClipboardFileError &error) {
        std::fprintf(stderr, "written notes do not read: %s\n", qPrintable(error.Message()));
        std::abort();
    }
    FUZZ_CHECK(back.IsArray && back.Elements.size() == objects);
    int i = 0;
    for (const TKClipboardJSONElement &e : doc.Elements) {
        if (!e.IsObject || !e.Object.HasName)
            continue;
        const TKClipboardJSONObject &b = back.Elements.at(i++).Object;
        FUZZ_CHECK(b.HasName && b.Name == e.Object.Name);
        FUZZ_CHECK(b.HasData && b.Data == e.Object.Data);
    }
    return 0;
}
