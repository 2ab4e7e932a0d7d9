#pragma once
// The launcher's entry among GNOME's custom keyboard shortcuts, written with
// the gsettings program: the entry's path added to the media-keys list
// "custom-keybindings" and its name, command and binding set, or the path
// taken out again. The user's other entries stay as they were.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace kplatform {

// The GVariant text of a string array ("['a', 'b']", "@as []") and back.
// Nullopt for text that is no string array.
std::optional<QStringList> ParseGVariantStrings(const QString &aText);
QString FormatGVariantStrings(const QStringList &aStrings);
QString GVariantString(const QString &aText); // 'text', quotes escaped

class GnomeShortcut {
public:
    static const char *const cListSchema;  // org.gnome.settings-daemon.plugins.media-keys
    static const char *const cEntrySchema; // ...media-keys.custom-keybinding
    static const char *const cEntryPath;   // ...custom-keybindings/kovra-launcher/

    // aProgram: the gsettings program; aEnvironment: the one it runs in
    // (tests give it a private backend).
    explicit GnomeShortcut(const QString &aProgram = QStringLiteral("gsettings"),
                           const QProcessEnvironment &aEnvironment = QProcessEnvironment::systemEnvironment());

    // Whether our entry is in the list; nullopt with aError set when the
    // settings cannot be read.
    std::optional<bool> IsAdded(QString *aError) const;
    // Adds our entry once (again: it is only updated).
    bool Add(const QString &aName, const QString &aCommand, const QString &aBinding, QString *aError) const;
    // Takes our entry out; nothing to do when it is not there.
    bool Remove(QString *aError) const;

private:
    std::optional<QStringList> List(QString *aError) const;
    bool Run(const QStringList &aArguments, QString *aOutput, QString *aError) const;
    QString EntrySchema() const;

    QString FProgram;
    QProcessEnvironment FEnvironment;
};

} // namespace kplatform
