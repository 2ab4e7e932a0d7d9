// The parameter text splitter. Any text splits or is refused, never a
// crash; a list joined for display splits back into the same list.

#include "fuzz_common.h"

#include "infrastructure/KCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(aData), int(aSize));
    const kcommandline::SplitResult split = kcommandline::SplitCommandLine(text);
    // A refusal says why and gives no arguments; a split has no error text.
    FUZZ_CHECK(split.ok == split.errorText.isEmpty());
    if (!split.ok) {
        FUZZ_CHECK(split.arguments.isEmpty());
        return 0;
    }
    const QString joined = kcommandline::JoinCommandLine(split.arguments);
    const kcommandline::SplitResult again = kcommandline::SplitCommandLine(joined);
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.arguments == split.arguments);
    // The input taken as the list itself (one argument per line).
    const QStringList list = text.split(QLatin1Char('\n'));
    const kcommandline::SplitResult fromList = kcommandline::SplitCommandLine(kcommandline::JoinCommandLine(list));
    FUZZ_CHECK(fromList.ok);
    FUZZ_CHECK(fromList.arguments == list);
    return 0;
}
