/*
 * Manages one custom keyboard shortcut in GNOME's settings by running the gsettings program and
 * reading its text output. Each public method starts by reading the current list of entry paths
 * through List, and stops if that fails. Add writes the entry's three keys and then lists its
 * path, while Remove takes the path out of the list and then resets the keys. Values travel as
 * GVariant text, which the free functions parse and format. Nothing is cached, so changes made
 * elsewhere between two calls are seen.
 */
#include "KGnomeShortcut.h"

#include <QProcess>

namespace kplatform {

const char *const GnomeShortcut::cListSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char *const GnomeShortcut::cEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char *const GnomeShortcut::cEntryPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kovra-launcher/";

namespace {

const QLatin1String cListKey("custom-keybindings");

// A quoted GVariant string from aText[aPos] on; aPos ends past its closing quote.
std::optional<QString> ReadQuoted(const QString &aText, qsizetype &aPos)
{
    // The caller has checked that a quote stands at aPos. Whichever kind it is must also close the
    // string, so "it's" in double quotes keeps its apostrophe.
    const QChar quote = aText.at(aPos++);
    QString value;
    while (aPos < aText.size()) {
        const QChar c = aText.at(aPos++);
        if (c == quote)
            return value;
        if (c == QLatin1Char('\\') && aPos < aText.size())
            value += aText.at(aPos++);
        else
            value += c;
    }
    return std::nullopt;
}

} // namespace

// Walks the text between the brackets, with wantItem telling whether a string or a comma must come
// next. For ['a', 'b'] it reads a, then the comma, then b, and ends with wantItem false. Two
// strings without a comma, or two commas in a row, give nullopt.
std::optional<QStringList> ParseGVariantStrings(const QString &aText)
{
    QString text = aText.trimmed();
    // An empty array is printed with its type in front, as "@as []"; the three characters of the
    // prefix are dropped.
    if (text.startsWith(QLatin1String("@as")))
        text = text.mid(3).trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return std::nullopt;
    QStringList strings;
    qsizetype pos = 1;
    const qsizetype end = text.size() - 1;
    bool wantItem = true;
    while (true) {
        while (pos < end && text.at(pos).isSpace())
            ++pos;
        if (pos >= end)
            break;
        const QChar c = text.at(pos);
        if (wantItem && (c == QLatin1Char('\'') || c == QLatin1Char('"'))) {
            const auto value = ReadQuoted(text, pos);
            if (!value || pos > end)
                return std::nullopt;
            strings << *value;
            wantItem = false;
        } else if (!wantItem && c == QLatin1Char(',')) {
            ++pos;
            wantItem = true;
        } else {
            return std::nullopt;
        }
    }
    // For "[]" wantItem is still true at the end, yet that is a valid empty list, hence the second
    // condition.
    if (wantItem && !strings.isEmpty())
        return std::nullopt; // a trailing comma
    return strings;
}

QString GVariantString(const QString &aText)
{
    QString text = aText;
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // added for a quote would itself be doubled and the quote would end the string. With this
    // order it's becomes 'it\'s'.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString FormatGVariantStrings(const QStringList &aStrings)
{
    // An empty list has no element to show its type, so the type is written out.
    if (aStrings.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString &s : aStrings)
        quoted << GVariantString(s);
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

GnomeShortcut::GnomeShortcut(const QString &aProgram, const QProcessEnvironment &aEnvironment)
    : FProgram(aProgram), FEnvironment(aEnvironment)
{
}

QString GnomeShortcut::EntrySchema() const
{
    // The entry's schema has no fixed place of its own, so gsettings takes it as schema:path,
    // which picks this one entry among the custom shortcuts.
    return QString::fromLatin1(cEntrySchema) + QLatin1Char(':') + QString::fromLatin1(cEntryPath);
}

// Runs the program once and blocks until it ends, for up to 15 seconds after it has started. Both
// aOutput and aError may be null, and aOutput is written only on success.
bool GnomeShortcut::Run(const QStringList &aArguments, QString *aOutput, QString *aError) const
{
    QProcess process;
    process.setProcessEnvironment(FEnvironment);
    process.start(FProgram, aArguments); // an argument list: no shell sees the command
    if (!process.waitForStarted()) {
        if (aError)
            *aError = QStringLiteral("The program \"%1\" cannot be run (it comes with the package libglib2.0-bin): %2")
                          .arg(FProgram, process.errorString());
        return false;
    }
    if (!process.waitForFinished(15000)) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // program still runs.
        process.waitForFinished();
        if (aError)
            *aError = QStringLiteral("\"%1\" did not answer.").arg(FProgram);
        return false;
    }
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (aError) {
            if (errors.contains(QLatin1String("No such schema")) || errors.contains(QLatin1String("No schemas installed")))
                *aError = QStringLiteral("GNOME's keyboard shortcut settings are not installed (schema %1).")
                              .arg(QString::fromLatin1(cListSchema));
            else
                *aError = QStringLiteral("\"%1 %2\" failed: %3").arg(FProgram, aArguments.join(QLatin1Char(' ')), errors);
        }
        return false;
    }
    if (aOutput)
        *aOutput = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

// Nullopt means the list could not be read, which callers must keep apart from an empty list.
std::optional<QStringList> GnomeShortcut::List(QString *aError) const
{
    QString output;
    if (!Run({QStringLiteral("get"), QString::fromLatin1(cListSchema), cListKey}, &output, aError))
        return std::nullopt;
    const auto list = ParseGVariantStrings(output);
    if (!list && aError)
        *aError = QStringLiteral("GNOME's list of custom shortcuts cannot be read: %1").arg(output.trimmed());
    return list;
}

std::optional<bool> GnomeShortcut::IsAdded(QString *aError) const
{
    const auto list = List(aError);
    if (!list)
        return std::nullopt;
    return list->contains(QString::fromLatin1(cEntryPath));
}

bool GnomeShortcut::Add(const QString &aName, const QString &aCommand, const QString &aBinding,
                        QString *aError) const
{
    // Writing the list replaces it whole, so without the current one the user's other shortcuts
    // would be lost; an unreadable list therefore ends the call before anything is written.
    auto list = List(aError);
    if (!list)
        return false;
    // The entry first: GNOME picks the list's change up at once and should
    // find the entry complete.
    const QString schema = EntrySchema();
    for (const auto &[key, value] : {std::pair{QStringLiteral("name"), aName},
                                     std::pair{QStringLiteral("command"), aCommand},
                                     std::pair{QStringLiteral("binding"), aBinding}}) {
        // A failure here leaves the keys already set in place but the list untouched, so a new
        // entry is not yet listed.
        if (!Run({QStringLiteral("set"), schema, key, GVariantString(value)}, nullptr, aError))
            return false;
    }
    // The path is already listed: the keys above were renewed, and a second copy of the path is
    // not added.
    if (list->contains(QString::fromLatin1(cEntryPath)))
        return true;
    list->append(QString::fromLatin1(cEntryPath));
    return Run({QStringLiteral("set"), QString::fromLatin1(cListSchema), cListKey, FormatGVariantStrings(*list)},
               nullptr, aError);
}

bool GnomeShortcut::Remove(QString *aError) const
{
    auto list = List(aError);
    if (!list)
        return false;
    // The list is written only if the path was in it. It goes first, so that GNOME does not find a
    // listed entry whose keys are already reset.
    if (list->removeAll(QString::fromLatin1(cEntryPath)) > 0 &&
        !Run({QStringLiteral("set"), QString::fromLatin1(cListSchema), cListKey, FormatGVariantStrings(*list)},
             nullptr, aError))
        return false;
    const QString schema = EntrySchema();
    // Reset even when the path was not listed, which also clears the keys left by an Add that
    // stopped before writing the list.
    for (const QString &key : {QStringLiteral("name"), QStringLiteral("command"), QStringLiteral("binding")}) {
        if (!Run({QStringLiteral("reset"), schema, key}, nullptr, aError))
            return false;
    }
    return true;
}

} // namespace kplatform
