#include "games/emulator_options.h"

QStringList videoModeItems()
{
    return {QStringLiteral("Default"), QStringLiteral("VGA"), QStringLiteral("Mode X")};
}

QStringList frameSkipItems()
{
    return {QStringLiteral("Default"), QStringLiteral("One"), QStringLiteral("Two"),
            QStringLiteral("Three"), QStringLiteral("Four")};
}

QStringList scanLineItems()
{
    return {QStringLiteral("None"), QStringLiteral("Normal"), QStringLiteral("25% Thinner"),
            QStringLiteral("50% Thinner"), QStringLiteral("Double Pixel")};
}

QString BuildEmulatorOptions(const EmulatorOptions& options)
{
    QString text;
    if (options.videoMode == 1)
        text = QStringLiteral("-vga ");
    else if (options.videoMode == 2)
        text = QStringLiteral("-modex ");
    if (options.frameSkip > 0)
        text += QStringLiteral("-f") + QString::number(options.frameSkip) + QLatin1Char(' ');
    switch (options.scanLines) {
    case 1:
        text += QStringLiteral("-s ");
        break;
    case 2:
        text += QStringLiteral("-s25 ");
        break;
    case 3:
        text += QStringLiteral("-s50 ");
        break;
    case 4:
        text += QStringLiteral("-s100 ");
        break;
    default:
        break;
    }
    if (options.vsync == 1)
        text += QStringLiteral("-v ");
    if (options.forceJoy == 1)
        text += QStringLiteral("-j ");
    if (options.skipAnalyse == 1)
        text += QStringLiteral("-noanalyse ");
    return text.trimmed();
}
