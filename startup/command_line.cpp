/*
 * Turns the argument list into one Answer: a text to print, a refusal with its exit code, or a
 * command for the caller to carry out. The options are declared and parsed first, then the
 * combinations are tested in a fixed order, and the command's own values come last. The first test
 * that applies returns, so each later step relies on what the earlier ones ruled out. Nothing is
 * printed or started here.
 */
#include "startup/command_line.h"

#include <QCommandLineParser>

namespace CommandLine {
namespace {

// The hint follows on the same line, so reason must be a whole sentence with its full stop.
QString refusal(const QString& reason)
{
    return QStringLiteral("vantrel: %1 Try 'vantrel --help'.\n").arg(reason);
}

Answer refused(const QString& reason)
{
    return {.exitCode = usageError, .error = refusal(reason)};
}

} // namespace

QString versionText()
{
    return QStringLiteral("vantrel ") + QLatin1String(VANTREL_VERSION);
}

Answer answer(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Vantrel lists the NeoGeo games of a ROM folder, keeps six emulator options per\n"
        "game and starts the emulator NeoRage.exe on the selected game.\n"
        "\n"
        "Its settings are in NEO.INI, in $XDG_CONFIG_HOME/vantrel/ (~/.config/vantrel/\n"
        "when XDG_CONFIG_HOME is not set), root's in its own. A portable program folder\n"
        "keeps them beside the program when it holds the file or the user may create\n"
        "files there."));
    // "-platform" is one unknown option, not the letters p, l, a, t, f, o, r and m.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all lists Qt's own options, which are not taken here.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version and exits."));
    const QCommandLineOption check(
        QStringLiteral("check"), QStringLiteral("Checks the sets named, or every set, and exits."));
    const QCommandLineOption play(QStringLiteral("play"),
                                  QStringLiteral("Starts the game SET and waits for it to end."),
                                  QStringLiteral("SET"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Lists the games of the ROM folder and exits."));
    const QCommandLineOption desktopEntry(
        QStringLiteral("desktop-entry"),
        QStringLiteral("Makes a desktop entry that starts the game SET."), QStringLiteral("SET"));
    const QCommandLineOption remove(QStringLiteral("remove"),
                                    QStringLiteral("With --desktop-entry: takes the entry away."));
    for (const QCommandLineOption* option :
         {&help, &version, &check, &play, &list, &desktopEntry, &remove})
        parser.addOption(*option);

    // parse() only reports a failure, where process() would print it and end the program itself.
    // Coming first, it refuses an unknown option even when --help stands beside it.
    if (!parser.parse(arguments))
        return refused(parser.errorText());
    if (parser.isSet(help)) {
        // Qt names the program as it was called (a path, maybe); the usage names the command.
        QString text = parser.helpText();
        // Only the text before the first line break is replaced; the break stays and parts the
        // usage from the description.
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: vantrel [options]\n"
                                    "       vantrel --check [SET...]\n"
                                    "       vantrel --play SET\n"
                                    "       vantrel --list\n"
                                    "       vantrel --desktop-entry SET [--remove]"));
        return {0, text, {}};
    }
    const QStringList positional = parser.positionalArguments();
    // Filled in the order of the table below, not of the command line: "--play X --check" puts
    // Check first, so the refusal names --check and then --play.
    std::vector<std::pair<const QCommandLineOption*, Command>> commands;
    for (const auto& [option, command] :
         {std::pair{&check, Command::Check}, std::pair{&play, Command::Play},
          std::pair{&list, Command::List}, std::pair{&desktopEntry, Command::DesktopEntry}}) {
        if (parser.isSet(*option))
            commands.emplace_back(option, command);
    }
    if (commands.size() > 1)
        return refused(QStringLiteral("'--%1' and '--%2' cannot be given together.")
                           .arg(commands[0].first->names().constFirst(),
                                commands[1].first->names().constFirst()));
    if (parser.isSet(remove) && !parser.isSet(desktopEntry))
        return refused(QStringLiteral("'--remove' goes with '--desktop-entry'."));
    const Command command = commands.empty() ? Command::None : commands[0].second;
    // In "--play a b" the option takes a as its value and b is left over, which is refused here;
    // --check alone takes its sets as such leftovers.
    if (command != Command::Check && !positional.isEmpty())
        return refused(QStringLiteral("Unexpected argument '%1'; Vantrel takes no files.")
                           .arg(positional.constFirst()));
    // Tested before the command is looked at, so "--version --check" prints the version and checks
    // nothing.
    if (parser.isSet(version))
        return {0, versionText() + QLatin1Char('\n'), {}};

    Answer carried{.command = command};
    switch (command) {
    case Command::None:
        // A lone "--" ends the options and leaves nothing to do.
        return refused(QStringLiteral("Nothing to do with '--'."));
    case Command::Check:
        carried.sets = positional;
        break;
    case Command::Play:
    case Command::DesktopEntry: {
        // values() gives one item per occurrence: "--play a --play b" gives two and is refused
        // rather than one being picked. The list is not empty, since the option is set and parse()
        // fails when its value is missing.
        const QStringList named = parser.values(*commands[0].first);
        if (named.size() > 1)
            return refused(QStringLiteral("'--%1' takes one set.")
                               .arg(commands[0].first->names().constFirst()));
        // "--play=" passes the parser with an empty value.
        if (named.constFirst().isEmpty())
            return refused(QStringLiteral("'--%1' needs the name of a set.")
                               .arg(commands[0].first->names().constFirst()));
        carried.sets = named;
        // Stays false for --play, because --remove without --desktop-entry was refused above.
        carried.remove = parser.isSet(remove);
        break;
    }
    case Command::List:
        break;
    }
    return carried;
}

} // namespace CommandLine
