/*
 * Turns a desktop entry into a command to run or an address to open. KDesktopEntryCommand calls
 * KDesktopEntryLaunch, which reads the entry's main group, checks that its program is installed,
 * splits the Exec line and, for a terminal program, puts the words of KTerminalCommand in front.
 * The Exec line carries two layers of escapes that must be undone in this order:
 * KUnescapeDesktopValue takes off the file format's, then KSplitDesktopExec the quoting. Failures
 * come back as texts in the result.
 */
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

// The keys of the "Desktop Entry" group, localised ones ("Name[de]") under
// their full key.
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
        // Any other header ends the group, so the Name and Exec of a "[Desktop Action ...]" group
        // do not mix with the entry's own.
        if (trimmed.startsWith(u'[')) {
            if (groupSeen && inGroup)
                break; // only the first such group counts
            inGroup = trimmed == QLatin1String("[%1]").arg(QLatin1String(cDesktopEntryGroup));
            groupSeen = groupSeen || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // Only the first "=" separates: "Exec=env A=1 app" has the key "Exec" and the value "env
        // A=1 app". A line without "=" or with nothing before it is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // Of a key given twice the first value stays.
        if (keys.contains(key))
            continue;
        keys.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return keys;
}

bool IsTrue(const QString &aValue) { return aValue == QLatin1String("true") || aValue == QLatin1String("1"); }

// aKey in the first of aLanguages the entry has a translation for, else
// its plain value; with the value escapes undone.
QString LocalizedValue(const QHash<QString, QString> &aKeys, const QString &aKey, const QStringList &aLanguages)
{
    // The order of aLanguages is the order of preference: with "de_AT" and "de", Name[de_AT] is
    // tried, then Name[de], then plain Name. A key missing altogether gives an empty text.
    for (const QString &language : aLanguages) {
        const auto found = aKeys.constFind(aKey + u'[' + language + u']');
        if (found != aKeys.constEnd())
            return KUnescapeDesktopValue(*found);
    }
    return KUnescapeDesktopValue(aKeys.value(aKey));
}

} // namespace

// Lists the forms of a locale from the most to the least specific: "sr_RS.UTF-8@latin" gives
// "sr_RS@latin", "sr_RS", "sr@latin" and "sr". The C and POSIX locales give none, so plain values
// are used.
QStringList KLocaleVariants(const QString &aLocale)
{
    if (aLocale.isEmpty() || aLocale == QLatin1String("C") || aLocale.startsWith(QLatin1String("C.")) ||
        aLocale == QLatin1String("POSIX"))
        return {};
    QString rest = aLocale;
    QString modifier;
    // The modifier stands behind the codeset, so it is taken off first; cutting at the dot before
    // that would lose it.
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        modifier = rest.mid(at);
        rest.truncate(at);
    }
    const qsizetype dot = rest.indexOf(u'.');
    if (dot >= 0)
        rest.truncate(dot); // the codeset: never part of a key
    const qsizetype underscore = rest.indexOf(u'_');
    const QString language = underscore >= 0 ? rest.left(underscore) : rest;
    QStringList variants;
    if (underscore >= 0 && !modifier.isEmpty())
        variants << rest + modifier;
    if (underscore >= 0)
        variants << rest;
    if (!modifier.isEmpty())
        variants << language + modifier;
    variants << language;
    return variants;
}

QStringList KDesktopLanguages()
{
    // The first of these that is set decides, as for the desktop's own
    // launcher; LANGUAGE may list several languages.
    for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        QStringList languages;
        for (const QString &locale : value.split(u':', Qt::SkipEmptyParts))
            for (const QString &variant : KLocaleVariants(locale))
                if (!languages.contains(variant))
                    languages << variant;
        // Returns even an empty list: LC_ALL=C ends the search here, and LANG is no longer asked.
        // LANGUAGE=de_AT:de gives "de_AT" and "de", each once.
        return languages;
    }
    return {};
}

// The result is the terminal's full command up to the place where the program's words follow, so a
// caller only appends them. It is empty when no terminal is found.
QStringList KTerminalCommand()
{
    // How each terminal is told that the rest of its arguments is the
    // command to run.
    static const struct {
        const char *program;
        const char *option; // none: the command follows at once
    } cKnown[] = {
        {"x-terminal-emulator", "-e"}, {"xdg-terminal-exec", nullptr}, {"gnome-terminal", "--"},
        {"konsole", "-e"},             {"xfce4-terminal", "-x"},      {"xterm", "-e"},
    };
    const auto optionOf = [](const QString &aProgram) -> QStringList {
        // Compares the bare file name, so that "/usr/bin/gnome-terminal" is recognised and gets
        // "--" rather than the fallback.
        const QString base = aProgram.mid(aProgram.lastIndexOf(u'/') + 1);
        for (const auto &known : cKnown)
            if (base == QLatin1String(known.program))
                return known.option ? QStringList{QString::fromLatin1(known.option)} : QStringList{};
        return {QStringLiteral("-e")}; // what terminals commonly take
    };
    const auto resolve = [](const QString &aProgram) {
        // A name with a slash is a path and is checked where it points; a bare name is searched
        // for in PATH.
        if (aProgram.contains(u'/'))
            return QFileInfo(aProgram).isExecutable() && QFileInfo(aProgram).isFile() ? aProgram : QString();
        return QStandardPaths::findExecutable(aProgram);
    };
    // The user's own choice first; it may carry options of its own.
    const kcommandline::SplitResult chosen = kcommandline::SplitCommandLine(qEnvironmentVariable("TERMINAL"));
    // TERMINAL="konsole --hold" gives konsole's path, "--hold" and "-e", the option last because
    // the command must follow it. A value that cannot be split or found falls through to the known
    // terminals.
    if (chosen.ok && !chosen.arguments.isEmpty()) {
        const QString program = resolve(chosen.arguments.first());
        if (!program.isEmpty())
            return QStringList{program} + chosen.arguments.mid(1) + optionOf(program);
    }
    // The table's order is also the order of preference.
    for (const auto &known : cKnown) {
        const QString program = resolve(QString::fromLatin1(known.program));
        if (!program.isEmpty())
            return QStringList{program} + optionOf(program);
    }
    return {};
}

QString KUnescapeDesktopValue(const QString &aValue)
{
    QString out;
    out.reserve(aValue.size());
    for (qsizetype i = 0; i < aValue.size(); ++i) {
        const QChar c = aValue.at(i);
        // A backslash at the very end has nothing to escape and is kept.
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
        // Both characters stay, so that KSplitDesktopExec still sees its own escapes. In the file
        // "\\$" becomes "\$" here, and the splitter makes "$" of it inside double quotes.
        default: out += c; out += n; break; // unknown: kept for the Exec quoting
        }
    }
    return out;
}

// Goes through aExec once, gathering characters in word until a blank outside quotes closes it.
// With the name "My App", the line app --title=%c "a b" %f gives the words "app", "--title=My App"
// and "a b". On failure aError is set and aWords is left empty.
bool KSplitDesktopExec(const QString &aExec, const QString &aIcon, const QString &aName,
                       const QString &aEntryFile, QStringList &aWords, QString &aError)
{
    aWords.clear();
    // Quoting first: each word with the text it holds, and whether a field
    // code may stand in it (codes inside quotes are not expanded).
    QString word;
    // Kept apart from word being empty, so that a pair of quotes with nothing inside still counts
    // as an argument.
    bool inWord = false;
    bool quoted = false;
    bool wordOnlyCode = true; // the word is one field code and nothing else
    QStringList words;
    // Runs parallel to words: whatever is added to one must be added to the other, as the filter
    // at the end reads both by the same index.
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
            // Inside double quotes a backslash escapes only the four characters listed here;
            // before any other it is an ordinary character and stays.
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < aExec.size() &&
                       QStringView(u"\"`$\\").contains(aExec.at(i + 1))) {
                word += aExec.at(++i);
            } else if (c == u'%' && i + 1 < aExec.size() && aExec.at(i + 1) == u'%') {
                word += c; // the one code allowed in quotes
                ++i;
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
        // Outside double quotes the desktop's launcher splits as a shell
        // does: a backslash takes the next character as it is (one before a
        // new line joins the lines), single quotes keep what they hold.
        if (c == u'\\') {
            if (i + 1 >= aExec.size()) {
                aError = QStringLiteral("The Exec line \"%1\" ends in a backslash.").arg(aExec);
                return false;
            }
            // Joined lines leave wordOnlyCode as it is, so a backslash and new line standing alone
            // between blanks yield no empty argument.
            if (aExec.at(++i) != u'\n') {
                word += aExec.at(i);
                wordOnlyCode = false;
            }
            continue;
        }
        if (c == u'\'') {
            // Nothing is special between single quotes, so the text is copied in one go and i
            // jumps to the closing quote. The word goes on after it: 'a b'c is the one word "a
            // bc".
            const qsizetype close = aExec.indexOf(u'\'', i + 1);
            if (close < 0) {
                quoted = true; // reported below as a quote left open
                break;
            }
            word += aExec.mid(i + 1, close - i - 1);
            wordOnlyCode = false;
            i = close;
            continue;
        }
        // The code's letter is consumed together with the percent sign. A "%" at the end of the
        // line has no letter and is added as plain text below.
        if (c == u'%' && i + 1 < aExec.size()) {
            const QChar code = aExec.at(++i);
            switch (code.unicode()) {
            case u'%': word += u'%'; wordOnlyCode = false; break;
            case u'i':
                // With the icon "edit", a separate %i gives "--icon" and "edit". Without an icon
                // nothing is added, and the empty word is dropped at the end.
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
            // The name is not split again, so its blanks stay within one argument. Clearing
            // wordOnlyCode keeps the argument even when the name is empty.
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
    // Drops the words that only held codes with no value, such as a lone %f; an argument written
    // as empty quotes passes. This must come before the check for a program, since a line of
    // nothing but %f names none.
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

TKDesktopLaunch KDesktopEntryLaunch(const QString &aFileName, const QStringList &aLanguages)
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
    // Reads at most 1 MiB (1 << 20 bytes); keys beyond that are not seen.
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
    // TryExec may be a bare name, searched for in PATH, or an absolute path, checked directly. It
    // is tested before Exec is split, so a missing program is reported as not installed.
    const QString tryExec = KUnescapeDesktopValue(keys.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
        !(tryExec.startsWith(u'/') && QFileInfo(tryExec).isExecutable())) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("The program \"%1\" of \"%2\" is not installed.").arg(tryExec, aFileName);
        return r;
    }
    QStringList words;
    QString error;
    const QString name = LocalizedValue(keys, QStringLiteral("Name"), aLanguages);
    if (!KSplitDesktopExec(KUnescapeDesktopValue(exec), KUnescapeDesktopValue(keys.value(QStringLiteral("Icon"))),
                           name, aFileName, words, error)) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("\"%1\": %2").arg(aFileName, error);
        return r;
    }
    const QString program = words.first().startsWith(u'/') ? words.first()
                                                            : QStandardPaths::findExecutable(words.first());
    // An absolute path was taken over unsearched, so this is where a missing file behind it is
    // noticed.
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        r.Kind = TKDesktopLaunch::Invalid;
        r.Error = QStringLiteral("The program \"%1\" of \"%2\" is not installed.").arg(words.first(), aFileName);
        return r;
    }
    words[0] = program;
    if (IsTrue(keys.value(QStringLiteral("Terminal")))) {
        // Started without one, a program for a terminal would run unseen.
        const QStringList terminal = KTerminalCommand();
        if (terminal.isEmpty()) {
            r.Kind = TKDesktopLaunch::Invalid;
            r.Error = QStringLiteral("\"%1\" runs in a terminal, and no terminal program was found "
                                     "(set TERMINAL, or install xdg-terminal-exec, gnome-terminal, konsole, "
                                     "xfce4-terminal or xterm).")
                          .arg(name.isEmpty() ? aFileName : name);
            return r;
        }
        // The terminal becomes the first word: "/usr/bin/konsole", "-e", "/usr/bin/htop".
        // Parameters appended later still reach the program, because the terminal takes all that
        // follows as the command.
        words = terminal + words;
    }
    r.Kind = TKDesktopLaunch::Program;
    r.Command = words;
    r.Folder = KUnescapeDesktopValue(keys.value(QStringLiteral("Path")));
    return r;
}

// The caller tells the outcome by the field that is filled: Error, Url, or Program with its
// Arguments and Folder. For a link, aParameter and aFolder play no part.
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
    // The entry's own Path wins over aFolder. One of them must name an existing folder, as an
    // empty one fails the check too.
    c.Folder = entry.Folder.isEmpty() ? aFolder : entry.Folder;
    if (!QFileInfo(c.Folder).isDir()) {
        c.Error = QStringLiteral("The working folder \"%1\" of \"%2\" does not exist.").arg(c.Folder, aFileName);
        return c;
    }
    c.Program = entry.Command.first();
    // The user's parameters come after the entry's own arguments. They are split by command line
    // rules only, so a "%f" among them stays as typed.
    c.Arguments = entry.Command.mid(1) + split.arguments;
    return c;
}

} // namespace kplatform
