// The ini layer. The input is a file (its first two bytes give the length of
// that part) followed by changes made through the API. Checks:
// - any bytes load without a crash; a file loaded whole reads back the same
//   after being written out;
// - after the changes are written and the file read again, every key written
//   reads back as written, every key deleted is gone, and every key of the
//   original file that no change touched still reads as before.

#include "fuzz_common.h"

#include "infrastructure/KIniFile.h"
#include "infrastructure/Kovra.Utils.h"

#include <QMap>
#include <QSet>

namespace {

using TSnapshot = QMap<QString, QMap<QString, QString>>; // folded section -> folded key -> value

QString Fold(const QString &s) { return KAsciiUpperCase(s); }

TSnapshot Snapshot(const KIniFile &aIni)
{
    TSnapshot out;
    for (const QString &section : aIni.ReadSections()) {
        const QString s = Fold(section);
        if (out.contains(s))
            continue;
        QMap<QString, QString> &keys = out[s];
        for (const QString &key : aIni.ReadSection(section)) {
            FUZZ_CHECK(aIni.ValueExists(section, key));
            keys.insert(Fold(key), aIni.ReadString(section, key, QStringLiteral("\x01")));
            aIni.ReadInteger(section, key, 7);
        }
    }
    return out;
}

bool IsBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == 0x1A;
}

// A name or value as the documented rules say it reads back from its line.
QString OneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString NameOf(const QString &aName)
{
    QString s = OneLine(aName);
    int b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

bool WritableKey(const QString &k)
{
    return !k.isEmpty() && k.front() != QLatin1Char('[') && k.front() != QLatin1Char(';') && !k.contains(QLatin1Char('='));
}

struct TExpect {
    bool Present = false;
    QString Value;
    bool IsInteger = false;
    int Integer = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    FuzzInput in(aData, aSize);
    const size_t fileLen = aSize < 2 ? 0 : (size_t(in.Byte()) | size_t(in.Byte()) << 8) % (aSize - 1);
    QByteArray fileBytes;
    for (size_t i = 0; i < fileLen; ++i)
        fileBytes.append(char(in.Byte()));

    // Reading arbitrary bytes.
    const QString path = FuzzWriteFile(QStringLiteral("a.ini"), fileBytes);
    KIniFile ini(path);
    const TSnapshot original = Snapshot(ini);
    if (ini.LoadedWhole()) {
        KIniFile again(FuzzWriteFile(QStringLiteral("b.ini"), ini.ToBytes()));
        FUZZ_CHECK(again.LoadedWhole());
        FUZZ_CHECK(Snapshot(again) == original);
    }

    // Changes through the API.
    QMap<QString, QMap<QString, TExpect>> expect; // keys touched
    QSet<QString> erased;                        // sections whose old keys are gone
    bool cleared = false;
    int ops = 0;
    while (!in.AtEnd() && ops++ < 64) {
        const int kind = in.Byte() % 6;
        const QString section = QString::fromUtf8(in.Until('\xFF'));
        const QString s = Fold(NameOf(section));
        if (kind == 4) {
            ini.Clear();
            expect.clear();
            erased.clear();
            cleared = true;
            continue;
        }
        if (kind == 3) {
            ini.EraseSection(section);
            erased.insert(s);
            expect.remove(s);
            continue;
        }
        const QString key = QString::fromUtf8(in.Until('\xFF'));
        const QString k = Fold(NameOf(key));
        if (kind == 2) {
            ini.DeleteKey(section, key);
            if (!k.isEmpty())
                expect[s][k] = TExpect();
            continue;
        }
        if (!WritableKey(NameOf(key)))
            continue; // not written: nothing to expect
        TExpect e;
        e.Present = true;
        if (kind == 1) {
            e.IsInteger = true;
            const QByteArray raw = in.Until('\xFF');
            e.Integer = int(quint32(qChecksum(raw)) * 40503u + quint32(raw.size()) * 2654435761u);
            ini.WriteInteger(section, key, e.Integer);
            e.Value = QString::number(e.Integer);
        } else if (kind == 5) {
            const bool b = in.Byte() & 1;
            ini.WriteBool(section, key, b);
            e.Value = b ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            const QString value = QString::fromUtf8(in.Until('\xFF'));
            ini.WriteString(section, key, value);
            e.Value = OneLine(value);
        }
        expect[s][k] = e;
    }
    if (!ini.UpdateFile()) {
        FUZZ_CHECK(!ini.LoadedWhole());
        return 0;
    }
    KIniFile after(path);
    FUZZ_CHECK(after.LoadedWhole());
    FUZZ_CHECK(Snapshot(after) == Snapshot(ini));
    // Sections are looked up by any spelling that folds the same; a name
    // from the folded map is one such spelling.
    for (auto s = expect.cbegin(); s != expect.cend(); ++s)
        for (auto k = s.value().cbegin(); k != s.value().cend(); ++k) {
            const TExpect &e = k.value();
            FUZZ_CHECK(after.ValueExists(s.key(), k.key()) == e.Present);
            if (e.Present)
                FUZZ_CHECK(after.ReadString(s.key(), k.key()) == e.Value);
            if (e.IsInteger)
                FUZZ_CHECK(after.ReadInteger(s.key(), k.key(), e.Integer + 1) == e.Integer);
        }
    if (!cleared)
        for (auto s = original.cbegin(); s != original.cend(); ++s) {
            if (erased.contains(s.key()))
                continue;
            for (auto k = s.value().cbegin(); k != s.value().cend(); ++k)
                if (!expect.value(s.key()).contains(k.key()))
                    FUZZ_CHECK(after.ReadString(s.key(), k.key(), QStringLiteral("\x01")) == k.value());
        }
    return 0;
}
