// The split-archive joiner. The input is up to eight parts separated by
// "\n--part--\n" (the last one is the ".zip"). Any parts join or are
// refused, never crash; a joined archive is every part's bytes but the
// split marker, a refused one leaves no file, and the completeness check
// agrees with the join.

#include "fuzz_common.h"

#include "maintenance/Kovra.Launcher.SplitZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    const QByteArray input(reinterpret_cast<const char *>(aData), int(aSize));
    static const QByteArray separator("\n--part--\n");
    QList<QByteArray> parts;
    for (qsizetype from = 0;;) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0 || parts.size() == 7) {
            parts << input.mid(from);
            break;
        }
        parts << input.mid(from, at - from);
        from = at + separator.size();
    }
    QStringList files;
    qint64 total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QString name = i + 1 == parts.size() ? QStringLiteral("L.zip") : QStringLiteral("L.z%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        files << FuzzWriteFile(name, parts.at(i));
        total += parts.at(i).size();
    }
    const QByteArray head = parts.first().left(4);
    if (head == QByteArray("PK\x07\x08", 4) || head == QByteArray("PK\x30\x30", 4))
        total -= 4;
    const QString target = FuzzScratch() + QStringLiteral("/joined.zip");
    QString error;
    const bool ok = KJoinSplitArchive(files, target, &error);
    // The update's completeness check says what the join finds.
    FUZZ_CHECK(KSplitArchiveComplete(files, nullptr) == ok || error.startsWith(QLatin1String("Cannot write")));
    if (ok) {
        FUZZ_CHECK(QFileInfo(target).size() == total);
    } else {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(!QFileInfo::exists(target));
    }
    QFile::remove(target);
    for (const QString &f : files)
        QFile::remove(f);
    return 0;
}
