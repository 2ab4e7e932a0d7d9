// Binding the hot key in the desktop's own settings: the lines and
// accelerators given to the user, and the writer of GNOME's custom shortcut
// run against a private GSettings backend with GNOME's real schema.

#include "platform/KDesktopBinding.h"
#include "platform/linux/KGnomeShortcut.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kplatform;

// QtTest carries data columns through the meta-type system, so addColumn and QFETCH need both
// types declared to it.
Q_DECLARE_METATYPE(kplatform::BindingDesktop)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

const QString cMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// GSettings addresses an entry of a relocatable schema as schema:path, and such a path has to
// begin and end with a slash.
const QString cUserEntry = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
const QString cOurEntry = QString::fromLatin1(GnomeShortcut::cEntryPath);

} // namespace

// QtTest runs the private slots in order of declaration, initTestCase first, and calls each test
// once per row of its _data partner. The table tests check pure functions; the last two run the
// gsettings tool against settings kept in FDir, so what one of them writes is still there for the
// next.
class TestDesktopBinding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bindingLines_data();
    void bindingLines();
    void gnomeAccelerators_data();
    void gnomeAccelerators();
    void desktopsByName_data();
    void desktopsByName();
    void stringArrays_data();
    void stringArrays();
    void gnomeEntryAddedOnceAndRemovedAlone();
    void missingToolOrSchemaIsSaid();

private:
    // Handed both to GnomeShortcut and to the processes of Get and Set, so the code under test and
    // the checks see the same stored settings.
    QProcessEnvironment Backend() const;
    QString Get(const QStringList &aArguments) const;
    void Set(const QStringList &aArguments) const;

    QTemporaryDir FDir;
    // Stays false until initTestCase has looked for the tool; tests that need it skip themselves
    // otherwise.
    bool FHaveGSettings = false;
};

void TestDesktopBinding::initTestCase()
{
    // A failure here keeps the other tests from running, as their settings would have no directory
    // to go to.
    QVERIFY(FDir.isValid());
    // A missing tool is no failure: the table tests still run without it.
    FHaveGSettings = !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty();
}

void TestDesktopBinding::bindingLines_data()
{
    QTest::addColumn<BindingDesktop>("desktop");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("line");
    const int alt = Qt::AltModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const QString plain = QStringLiteral("/usr/bin/kovra-launcher");
    const QString odd = QStringLiteral("/home/ann/My Apps/it's/Kovra_Launcher");

    QTest::newRow("sway Alt+Q") << BindingDesktop::Sway << int(Qt::Key_Q) << alt << plain
                                << "bindsym Mod1+q exec '/usr/bin/kovra-launcher' --menu";
    // Modifiers come out as Shift, Control, Mod1. A single quote can't stand inside a
    // single-quoted shell word, so the one in it's closes the word, follows as \' and opens it
    // again: 'it'\''s'. The C++ literal doubles the backslash.
    QTest::newRow("sway Shift+Ctrl+Alt+F5, odd path")
        << BindingDesktop::Sway << int(Qt::Key_F5) << (shift | ctrl | alt) << odd
        << "bindsym Shift+Control+Mod1+F5 exec '/home/ann/My Apps/it'\\''s/Kovra_Launcher' --menu";
    QTest::newRow("Hyprland Alt+Q") << BindingDesktop::Hyprland << int(Qt::Key_Q) << alt << plain
                                    << "bind = ALT, Q, exec, '/usr/bin/kovra-launcher' --menu";
    // Page Up goes by its X keysym name, Prior. Hyprland's modifiers are parted by spaces, where
    // sway's are joined to the key by plus signs.
    QTest::newRow("Hyprland Ctrl+Alt+PgUp") << BindingDesktop::Hyprland << int(Qt::Key_PageUp) << (ctrl | alt)
                                            << plain << "bind = CTRL ALT, Prior, exec, '/usr/bin/kovra-launcher' --menu";
    // The bare command leaves a plain path unquoted, unlike the sway and Hyprland lines; the next
    // row shows that a path with spaces or quotes still gets them.
    QTest::newRow("other desktop: the command") << BindingDesktop::Other << int(Qt::Key_Q) << alt << plain
                                                << "/usr/bin/kovra-launcher --menu";
    QTest::newRow("other desktop, odd path") << BindingDesktop::Other << int(Qt::Key_Q) << alt << odd
                                             << "'/home/ann/My Apps/it'\\''s/Kovra_Launcher' --menu";
    // Without a key name there is no line at all, rather than one with a gap in it.
    QTest::newRow("a key without a name") << BindingDesktop::Sway << int(Qt::Key_unknown) << alt << plain
                                          << QString();
}

void TestDesktopBinding::bindingLines()
{
    QFETCH(BindingDesktop, desktop);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, executable);
    QFETCH(QString, line);
    QCOMPARE(BindingLine(desktop, key, modifiers, executable), line);
}

void TestDesktopBinding::gnomeAccelerators_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("accelerator");
    const int alt = Qt::AltModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Alt+Q") << int(Qt::Key_Q) << alt << "<Alt>q";
    // Ctrl is spelled <Primary>, and the letter is lower case although Qt's key is Key_Q.
    QTest::newRow("Ctrl+Alt+Q") << int(Qt::Key_Q) << (ctrl | alt) << "<Primary><Alt>q";
    QTest::newRow("Shift+Alt+F12") << int(Qt::Key_F12) << (shift | alt) << "<Shift><Alt>F12";
    QTest::newRow("Ctrl+Alt+Space") << int(Qt::Key_Space) << (ctrl | alt) << "<Primary><Alt>space";
    // Page Down's X keysym name is Next.
    QTest::newRow("Alt+PgDn") << int(Qt::Key_PageDown) << alt << "<Alt>Next";
    QTest::newRow("Alt+1") << int(Qt::Key_1) << alt << "<Alt>1";
}

void TestDesktopBinding::gnomeAccelerators()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, accelerator);
    QCOMPARE(GnomeAccelerator(key, modifiers), accelerator);
}

void TestDesktopBinding::desktopsByName_data()
{
    QTest::addColumn<QStringList>("desktops");
    QTest::addColumn<BindingDesktop>("desktop");
    QTest::newRow("GNOME") << QStringList{"GNOME"} << BindingDesktop::Gnome;
    // The desktop's name counts wherever it stands in the list, not just in first place.
    QTest::newRow("Ubuntu's GNOME") << QStringList{"ubuntu", "GNOME"} << BindingDesktop::Gnome;
    QTest::newRow("sway") << QStringList{"sway"} << BindingDesktop::Sway;
    QTest::newRow("Hyprland") << QStringList{"Hyprland"} << BindingDesktop::Hyprland;
    QTest::newRow("KDE") << QStringList{"KDE"} << BindingDesktop::Other;
    QTest::newRow("unset") << QStringList{} << BindingDesktop::Other;
}

void TestDesktopBinding::desktopsByName()
{
    QFETCH(QStringList, desktops);
    QFETCH(BindingDesktop, desktop);
    QCOMPARE(BindingDesktopOf(desktops), desktop);
}

void TestDesktopBinding::stringArrays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QStringList>>("strings");
    using L = std::optional<QStringList>;
    // An empty array has no element to tell its type, so GVariant's text form puts @as before it.
    // Rows with and without the tool's closing newline must both parse.
    QTest::newRow("empty, typed") << "@as []\n" << L(QStringList{});
    QTest::newRow("empty") << "[]" << L(QStringList{});
    QTest::newRow("two") << "['/a/', '/b/']\n" << L(QStringList{"/a/", "/b/"});
    // After C++ unescaping the text is ['it\'s', "say \"hi\""], so both of GVariant's quote styles
    // and their escapes are covered.
    QTest::newRow("escaped quote") << "['it\\'s', \"say \\\"hi\\\"\"]" << L(QStringList{"it's", "say \"hi\""});
    QTest::newRow("comma inside") << "['a, b']" << L(QStringList{"a, b"});
    // From here on the text is malformed and the result is an empty optional, which differs from
    // the empty list of the first rows: unreadable is not the same as no entries.
    QTest::newRow("not an array") << "'a'" << L();
    QTest::newRow("trailing comma") << "['a',]" << L();
    QTest::newRow("missing comma") << "['a' 'b']" << L();
    QTest::newRow("unterminated") << "['a]" << L();
}

void TestDesktopBinding::stringArrays()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QStringList>, strings);
    QCOMPARE(ParseGVariantStrings(text), strings);
    // The malformed rows stop before this, since an empty optional must not be dereferenced.
    if (strings) // what is written reads back the same
        QCOMPARE(ParseGVariantStrings(FormatGVariantStrings(*strings)), strings);
}

QProcessEnvironment TestDesktopBinding::Backend() const
{
    // Starting from the system's environment keeps PATH and the schema directories, so the
    // installed tool and GNOME's real schema are still found.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The keyfile backend stores settings in a file under XDG_CONFIG_HOME, which the next line
    // moves into FDir; the user's real settings stay out of it.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), FDir.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

// Returns the value as GVariant text, so a string keeps its quotes: 'Terminal', not Terminal. A
// run that fails gives empty text, which matches none of the values the tests expect.
QString TestDesktopBinding::Get(const QStringList &aArguments) const
{
    QProcess process;
    process.setProcessEnvironment(Backend());
    process.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + aArguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Values are GVariant text as well, hence the inner quotes at the calls. A failed check returns
// from Set alone: the test is marked as failed, but its next line still runs.
void TestDesktopBinding::Set(const QStringList &aArguments) const
{
    QProcess process;
    process.setProcessEnvironment(Backend());
    process.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + aArguments);
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
}

void TestDesktopBinding::gnomeEntryAddedOnceAndRemovedAlone()
{
    if (!FHaveGSettings)
        QSKIP("gsettings is not installed (scripts/setup.sh)");
    const GnomeShortcut gnome(QStringLiteral("gsettings"), Backend());
    QString error;
    // An empty optional means the settings could not be read, while false would mean they were
    // read and hold no entry of ours.
    if (!gnome.IsAdded(&error).has_value())
        QSKIP(qPrintable(error)); // the schema is not installed: scripts/setup.sh

    // The user's own shortcut, which must come through untouched.
    const QString userSchema = QString::fromLatin1(GnomeShortcut::cEntrySchema) + QLatin1Char(':') + cUserEntry;
    Set({cMediaKeys, "custom-keybindings", "['" + cUserEntry + "']"});
    Set({userSchema, "name", "'Terminal'"});
    Set({userSchema, "command", "'gnome-terminal'"});
    Set({userSchema, "binding", "'<Super>t'"});

    const QString ourSchema = QString::fromLatin1(GnomeShortcut::cEntrySchema) + QLatin1Char(':') + cOurEntry;
    const QString command = QStringLiteral("'/opt/My Apps/Kovra_Launcher' --menu");
    // The second round must change nothing: the list still holds the user's path and ours once
    // each, in that order.
    for (int press = 1; press <= 2; ++press) {
        QVERIFY2(gnome.Add(QStringLiteral("Launcher menu"), command, QStringLiteral("<Primary><Alt>q"), &error),
                 qPrintable(error));
        QCOMPARE(Get({cMediaKeys, "custom-keybindings"}), "['" + cUserEntry + "', '" + cOurEntry + "']");
        QCOMPARE(gnome.IsAdded(&error), std::optional<bool>(true));
    }
    QCOMPARE(Get({ourSchema, "name"}), QStringLiteral("'Launcher menu'"));
    // The command holds single quotes, so GVariant prints it in double ones. The outer pair is
    // GVariant's, the inner pair belongs to the shell command.
    QCOMPARE(Get({ourSchema, "command"}), QStringLiteral("\"'/opt/My Apps/Kovra_Launcher' --menu\""));
    QCOMPARE(Get({ourSchema, "binding"}), QStringLiteral("'<Primary><Alt>q'"));

    QVERIFY2(gnome.Remove(&error), qPrintable(error));
    QCOMPARE(Get({cMediaKeys, "custom-keybindings"}), "['" + cUserEntry + "']");
    QCOMPARE(gnome.IsAdded(&error), std::optional<bool>(false));
    // Leaving the list is not enough: the entry's own keys must be cleared too, or the old command
    // would stay stored under our path.
    QCOMPARE(Get({ourSchema, "command"}), QStringLiteral("''"));
    QCOMPARE(Get({userSchema, "name"}), QStringLiteral("'Terminal'"));
    QCOMPARE(Get({userSchema, "command"}), QStringLiteral("'gnome-terminal'"));
    QCOMPARE(Get({userSchema, "binding"}), QStringLiteral("'<Super>t'"));
    QVERIFY2(gnome.Remove(&error), qPrintable(error)); // nothing left to remove
    QCOMPARE(Get({cMediaKeys, "custom-keybindings"}), "['" + cUserEntry + "']");
}

void TestDesktopBinding::missingToolOrSchemaIsSaid()
{
    QString error;
    // The path lies in FDir, where nothing creates it, so starting the tool fails on every
    // machine. This half therefore comes before the skip.
    const GnomeShortcut noTool(FDir.filePath(QStringLiteral("no/gsettings")), Backend());
    QVERIFY(!noTool.Add(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("<Alt>q"), &error));
    QVERIFY2(error.contains(QLatin1String("libglib2.0-bin")), qPrintable(error));

    if (!FHaveGSettings)
        QSKIP("gsettings is not installed (scripts/setup.sh)");
    QProcessEnvironment noSchemas = Backend();
    // GSettings looks for compiled schemas under these directories; pointing at one that doesn't
    // exist hides the installed ones from a working tool.
    noSchemas.insert(QStringLiteral("XDG_DATA_DIRS"), FDir.filePath(QStringLiteral("nothing")));
    const GnomeShortcut noSchema(QStringLiteral("gsettings"), noSchemas);
    // Emptied so that the check below can't be met by the message of the earlier call.
    error.clear();
    QVERIFY(!noSchema.IsAdded(&error).has_value());
    QVERIFY2(error.startsWith(QLatin1String("GNOME's keyboard shortcut settings are not installed")), qPrintable(error));
}

// The guiless main sets up a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDesktopBinding)
#include "tst_desktopbinding.moc"
