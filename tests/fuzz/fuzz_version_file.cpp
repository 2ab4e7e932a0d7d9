// The update server's version file ("name=value" lines). Any answer gives a
// value or none, never a crash; a value found is the value of a line of that
// name, and a code with no line of its name finds nothing.

#include "fuzz_common.h"

#include "infrastructure/Kovra.Utils.h"
#include "maintenance/Kovra.Launcher.Update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    FuzzInput in(aData, aSize);
    // The first line names the code to look for; the rest is the file.
    const QString code = QString::fromUtf8(in.Until('\n'));
    const QByteArray file = in.Rest();
    for (const QString &c : {QString::fromLatin1(cUniqueAppCode), code}) {
        const QString value = KAppVersionFromText(file, c);
        bool named = false;
        bool found = false;
        for (QByteArray raw : file.split('\n')) {
            if (raw.endsWith('\r'))
                raw.chop(1);
            const QString line = QString::fromUtf8(raw);
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && KSameText(line.left(eq), c)) {
                named = true;
                found = found || line.mid(eq + 1) == value;
            }
        }
        FUZZ_CHECK(named ? found : value.isEmpty());
        const int number = KVersionNumber(value);
        FUZZ_CHECK(number >= -1);
    }
    return 0;
}
