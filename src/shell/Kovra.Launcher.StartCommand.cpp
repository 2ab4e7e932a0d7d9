#include "shell/Kovra.Launcher.StartCommand.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

QString ProgramName(const QStringList &aArguments)
{
    const QString name = aArguments.isEmpty() ? QString() : QFileInfo(aArguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("kovra-launcher") : name;
}

} // namespace

TKStartCommand KParseStartCommand(const QStringList &aArguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The launcher in the tray. Started again with an option, it hands the request to the\n"
                       "launcher already running in this session, or starts it first."));
    // Not addHelpOption: its helpers end the process, and Qt's own options
    // ("--help-all") mean nothing to a user of the launcher.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these options and ends."));
    const QCommandLineOption menu(QStringLiteral("menu"),
                                  QStringLiteral("Opens the tray menu at the pointer, as the hot key does."));
    const QCommandLineOption find(QStringLiteral("find"),
                                  QStringLiteral("Opens the find window, as the find hot key does."));
    parser.addOptions({help, menu, find});

    TKStartCommand command;
    const QString program = ProgramName(aArguments);
    const auto error = [&](const QString &aText) {
        command.Outcome = TKStartCommand::TOutcome::Error;
        command.ExitCode = cStartCommandUsageError;
        command.Text = QStringLiteral("%1: %2\nTry \"%1 --help\" for the options.\n").arg(program, aText);
        return command;
    };
    // A program name alone (the usual start) needs no parsing, and nothing
    // at all (an odd exec) is a plain start too.
    if (aArguments.size() <= 1)
        return command;
    if (!parser.parse(aArguments))
        return error(parser.errorText());
    if (parser.isSet(help)) {
        command.Outcome = TKStartCommand::TOutcome::Help;
        // Qt names the program as it was called (a whole path), or not at
        // all without an application object: the usage line names it alike.
        const QString text = parser.helpText();
        command.Text = QStringLiteral("Usage: %1 [options]").arg(program) + text.mid(text.indexOf(QLatin1Char('\n')));
        return command;
    }
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    if (parser.isSet(menu) && parser.isSet(find))
        return error(QStringLiteral("--menu and --find cannot be given together."));
    if (parser.isSet(menu))
        command.Request = TKStartRequest::Menu;
    else if (parser.isSet(find))
        command.Request = TKStartRequest::Find;
    return command;
}
