// The launcher's command line: the requests it hands to the running
// launcher, the help, and what it says of options it does not know.

#include "shell/Kovra.Launcher.StartCommand.h"

#include <QTest>

// Feeds argument lists to KParseStartCommand and checks the outcome, request, exit code and
// message it returns, without starting a launcher. The table covers plain starts, both requests,
// help and the rejected forms; a separate test checks the help text under another program name.
// The metatype declarations let the enum values travel through the QtTest data columns.
Q_DECLARE_METATYPE(TKStartCommand::TOutcome)
Q_DECLARE_METATYPE(TKStartRequest)

class TestStartCommand : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void helpNamesEveryOptionAndTheProgram();
};

void TestStartCommand::parse_data()
{
    using O = TKStartCommand::TOutcome;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<O>("outcome");
    // Only a Run outcome carries a request; help and errors give None even when a valid option was
    // also on the line.
    QTest::addColumn<TKStartRequest>("request");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("textHas"); // part of the message, where there is one

    const QString exe = QStringLiteral("/opt/kovra/Kovra_Launcher");
    QTest::newRow("plain start") << QStringList{exe} << O::Run << TKStartRequest::None << 0 << QString();
    // The list may lack even the program name, so the parser can't count on a first element.
    QTest::newRow("no arguments at all") << QStringList{} << O::Run << TKStartRequest::None << 0 << QString();
    QTest::newRow("--menu") << QStringList{exe, "--menu"} << O::Run << TKStartRequest::Menu << 0 << QString();
    QTest::newRow("--find") << QStringList{exe, "--find"} << O::Run << TKStartRequest::Find << 0 << QString();
    // One dash introduces a cluster of short options, so "-menu" is read as four unknown letters
    // and not as "--menu".
    QTest::newRow("-menu, one dash") << QStringList{exe, "-menu"} << O::Error << TKStartRequest::None << 2
                                     << "Unknown options: m, e, n, u.";
    QTest::newRow("--help") << QStringList{exe, "--help"} << O::Help << TKStartRequest::None << 0 << "--menu";
    // Help wins over a request on the same line: the menu isn't asked for, and the exit code stays
    // 0.
    QTest::newRow("-h beside a request") << QStringList{exe, "--menu", "-h"} << O::Help << TKStartRequest::None
                                         << 0 << "--find";
    QTest::newRow("unknown option") << QStringList{exe, "--menus"} << O::Error << TKStartRequest::None << 2
                                    << "Kovra_Launcher: Unknown option 'menus'.";
    QTest::newRow("unknown option after a good one") << QStringList{exe, "--find", "--bogus"} << O::Error
                                                     << TKStartRequest::None << 2 << "Unknown option 'bogus'.";
    QTest::newRow("a stray word") << QStringList{exe, "menu"} << O::Error << TKStartRequest::None << 2
                                  << "Unexpected argument 'menu'.";
    QTest::newRow("both requests") << QStringList{exe, "--menu", "--find"} << O::Error << TKStartRequest::None
                                   << 2 << "cannot be given together";
    QTest::newRow("a value for a switch") << QStringList{exe, "--menu=now"} << O::Error << TKStartRequest::None
                                          << 2 << "Unexpected value after '--menu'.";
}

void TestStartCommand::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(TKStartCommand::TOutcome, outcome);
    QFETCH(TKStartRequest, request);
    QFETCH(int, exitCode);
    QFETCH(QString, textHas);

    const TKStartCommand command = KParseStartCommand(arguments);
    QCOMPARE(command.Outcome, outcome);
    QCOMPARE(command.Request, request);
    QCOMPARE(command.ExitCode, exitCode);
    // A start that goes ahead has nothing to print; textHas is compared only for help and errors.
    if (outcome == TKStartCommand::TOutcome::Run)
        QVERIFY(command.Text.isEmpty());
    else
        QVERIFY2(command.Text.contains(textHas), qPrintable(command.Text));
    // The name in this hint is the last part of the path the table rows pass as their first
    // argument.
    if (outcome == TKStartCommand::TOutcome::Error)
        QVERIFY2(command.Text.contains("Try \"Kovra_Launcher --help\""), qPrintable(command.Text));
}

void TestStartCommand::helpNamesEveryOptionAndTheProgram()
{
    // A different path and name from the table's shows that the usage line follows the first
    // argument.
    const TKStartCommand command = KParseStartCommand({QStringLiteral("/usr/bin/kovra-launcher"), "--help"});
    QCOMPARE(command.Outcome, TKStartCommand::TOutcome::Help);
    QVERIFY2(command.Text.startsWith("Usage: kovra-launcher [options]"), qPrintable(command.Text));
    for (const char *option : {"-h, --help", "--menu", "--find"})
        QVERIFY2(command.Text.contains(QLatin1String(option)), option);
    // Qt's command line parser puts this placeholder in its help when no application object
    // exists, as is the case here.
    QVERIFY(!command.Text.contains("<executable_name>"));
}

// No QCoreApplication is created, so parsing has to work from the given list alone.
QTEST_APPLESS_MAIN(TestStartCommand)
#include "tst_startcommand.moc"
