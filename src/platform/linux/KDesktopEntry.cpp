#include "KDesktopEntry.h"

#include "infrastructure/KCommandLine.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>

namespace kplatform {

namespace {

const char *const cDesktopEntryGroup = "Desktop Entry";

// The keys of the "Desktop Entry" group, unlocalised ones only (the keys
// read here are never localised, and Name falls back to its plain form).
QHash<QString, QString> ReadEntryGroup(const QByteArray &aBytes)
{
    QHash<QString, QString> keys;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(aBytes);
    bool inGroup = false;
    bool groupSeen = false;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            if (groupSeen && inGroup)
                break; // only the first such group counts
            inGroup = trimmed == QLatin1String("[%1]").arg(QLatin1String(cDesktopEntryGroup));
            groupSeen = groupSeen || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.contains(u'[') || keys.contains(key))
            continue;
        keys.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return keys;
}

bool IsTrue(const QString &aValue) { return aValue == QLatin1String("true") || aValue == QLatin1String("1"); }

} // namespace

QString KUnescapeDesktopValue(const QString &aValue)
{
    QString out;
    out.reserve(aValue.size());
    for (qsizetype i = 0; i < aValue.size(); ++i) {
        const QChar c = aValue.at(i);
        if (c != u'\\' || i + 1 >= aValue.size()) {
            out += c;
            continue;
        }
        const QChar n = aValue.at(++i);
        switch (n.unicode()) {
        case u's': out += u' '; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        default: out += c; out += n; break; // unknown: kept for the Exec quoting
        }
    }
    return out;
}

bool KSplitDesktopExec(const QString &aExec, const QString &aIcon, const QString &aName,
                       const QString &aEntryFile, QStringList &aWords, QString &aError)
{
    aWords.clear();
    // Quoting first: each word with the text it holds, and whether a field
    // code may stand in it (codes inside quotes are not expanded).
    QString word;
    bool inWord = false;
    bool quoted = false;
    bool wordOnlyCode = true; // the word is one field code and nothing else
    QStringList words;
    QList<bool> onlyCode;
    auto finish = [&] {
        if (inWord) {
            words << word;
            onlyCode << wordOnlyCode;
        }
        word.clear();
        inWord = false;
        wordOnlyCode = true;
    };
    for (qsizetype i = 0; i < aExec.size(); ++i) {
        const QChar c = aExec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < aExec.size() &&
                       QStringView(u"\"`$\\").contains(aExec.at(i + 1))) {
                word += aExec.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            finish();
            continue;
        }
        inWord = true;
        if (c == u'"') {
            quoted = true;
            wordOnlyCode = false;
            continue;
        }
        if (c == u'%' && i + 1 < aExec.size()) {
            const QChar code = aExec.at(++i);
            switch (code.unicode()) {
            case u'%': word += u'%'; wordOnlyCode = false; break;
            case u'i':
                if (!aIcon.isEmpty()) {
                    // "--icon" and the icon are two words.
                    if (word.isEmpty() && (i + 1 >= aExec.size() || aExec.at(i + 1) == u' ')) {
                        words << QStringLiteral("--icon");
                        onlyCode << false;
                        word = aIcon;
                        wordOnlyCode = false;
                    } else {
                        word += aIcon;
                    }
                }
                break;
            case u'c': word += aName; wordOnlyCode = false; break;
            case u'k': word += aEntryFile; wordOnlyCode = false; break;
            default: break; // files, addresses and deprecated codes: nothing
            }
            continue;
        }
        word += c;
        wordOnlyCode = false;
    }
    if (quoted) {
        aError = QStringLiteral("The Exec line \"%1\" has a quote left open.").arg(aExec);
        return false;
    }
    finish();
    for (qsizetype i = 0; i < words.size(); ++i)
        if (!(onlyCode.at(i) && words.at(i).isEmpty()))
            aWords << words.at(i);
    if (aWords.isEmpty()) {
        aError = QStringLiteral("The Exec line \"%1\" names no program.").arg(aExec);
        return false;
    }
    return true;
}

bool KIsDesktopEntryFile(const QString &aFileName)
{
    return aFileName.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && QFileInfo(aFileName).isFile();
}

TKDesktopLaunch KDesktopEntryLaunch(const QString &aFileName)
{
    TKDesktopLaunch r;
    if (!KIsDesktopEntryFile(aFileName))
        return r;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("\"%1\": %2").arg(aFileName, file.errorString());
        return r;
    }
    const QHash<QString, QString> keys = ReadEntryGroup(file.read(1 << 20));
    const QString type = keys.value(QStringLiteral("Type"));
    if (type == QLatin1String("Link")) {
        r.Url = KUnescapeDesktopValue(keys.value(QStringLiteral("URL")));
        r.Kind = r.Url.isEmpty() ? TKDesktopLaunch::Invalid : TKDesktopLaunch::Link;
        if (r.Url.isEmpty())
            r.Error = QStringLiteral("\"%1\" names no address.").arg(aFileName);
        return r;
    }
    const QString exec = keys.value(QStringLiteral("Exec"));
    if (type != QLatin1String("Application") || exec.isEmpty()) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("\"%1\" names no program to start.").arg(aFileName);
        return r;
    }
    const QString tryExec = KUnescapeDesktopValue(keys.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
        !(tryExec.startsWith(u'/') && QFileInfo(tryExec).isExecutable())) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("The program \"%1\" of \"%2\" is not installed.").arg(tryExec, aFileName);
        return r;
    }
    QStringList words;
    QString error;
    if (!KSplitDesktopExec(KUnescapeDesktopValue(exec), KUnescapeDesktopValue(keys.value(QStringLiteral("Icon"))),
                           KUnescapeDesktopValue(keys.value(QStringLiteral("Name"))), aFileName, words, error)) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("\"%1\": %2").arg(aFileName, error);
        return r;
    }
    const QString program = words.first().startsWith(u'/') ? words.first()
                                                            : QStandardPaths::findExecutable(words.first());
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("The program \"%1\" of \"%2\" is not installed.").arg(words.first(), aFileName);
        return r;
    }
    words[0] = program;
    if (IsTrue(keys.value(QStringLiteral("Terminal")))) {
        // A program for a terminal gets one, where the system names one.
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (!terminal.isEmpty())
            words = QStringList{terminal, QStringLiteral("-e")} + words;
    }
    r.Kind = TKDesktopLaunch::Program;
    r.Command = words;
    r.Folder = KUnescapeDesktopValue(keys.value(QStringLiteral("Path")));
    return r;
}

TKDesktopCommand KDesktopEntryCommand(const QString &aFileName, const QString &aParameter, const QString &aFolder)
{
    TKDesktopCommand c;
    const TKDesktopLaunch entry = KDesktopEntryLaunch(aFileName);
    switch (entry.Kind) {
    case TKDesktopLaunch::Invalid:
        c.Error = entry.Error;
        return c;
    case TKDesktopLaunch::Link:
        c.Url = entry.Url;
        return c;
    case TKDesktopLaunch::NotAnEntry:
        c.Error = QStringLiteral("\"%1\" is not a desktop entry.").arg(aFileName);
        return c;
    case TKDesktopLaunch::Program:
        break;
    }
    const kcommandline::SplitResult split = kcommandline::SplitCommandLine(aParameter);
    if (!split.ok) {
        c.Error = split.errorText;
        return c;
    }
    c.Folder = entry.Folder.isEmpty() ? aFolder : entry.Folder;
    if (!QFileInfo(c.Folder).isDir()) {
        c.Error = QStringLiteral("The working folder \"%1\" of \"%2\" does not exist.").arg(c.Folder, aFileName);
        return c;
    }
    c.Program = entry.Command.first();
    c.Arguments = entry.Command.mid(1) + split.arguments;
    return c;
}

} // namespace kplatform
