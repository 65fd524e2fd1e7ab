#include "startup/command_line.h"

#include <QCommandLineParser>

namespace CommandLine {
namespace {

// What a command line that cannot be carried out ends with, as usage errors commonly do.
constexpr int usageError = 2;

QString refusal(const QString& reason)
{
    return QStringLiteral("vantrel: %1 Try 'vantrel --help'.\n").arg(reason);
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
    parser.addOption(help);
    parser.addOption(version);

    if (!parser.parse(arguments))
        return {usageError, {}, refusal(parser.errorText())};
    if (!parser.positionalArguments().isEmpty())
        return {usageError,
                {},
                refusal(QStringLiteral("Unexpected argument '%1'; Vantrel takes no files.")
                            .arg(parser.positionalArguments().constFirst()))};
    if (parser.isSet(help)) {
        // Qt names the program as it was called (a path, maybe); the usage names the command.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: vantrel [options]"));
        return {0, text, {}};
    }
    if (parser.isSet(version))
        return {0, versionText() + QLatin1Char('\n'), {}};
    // A lone "--" ends the options and leaves nothing to do.
    return {usageError, {}, refusal(QStringLiteral("Nothing to do with '--'."))};
}

} // namespace CommandLine
