#include "games/game_settings.h"

#include "platform/emulator_runner.h"

#include <cmath>
#include <limits>

namespace GameSettings {
namespace {

const QString videoModeKey = QStringLiteral("VideoMode");
const QString vsyncKey = QStringLiteral("VSync");
const QString scanLinesKey = QStringLiteral("ScanLines");
const QString frameSkipKey = QStringLiteral("FrameSkip");
const QString forceJoyKey = QStringLiteral("ForceJoy");
const QString skipAnalyseKey = QStringLiteral("SkipAnalyse");

// The directories' section. A game whose name the store takes for it shares it, and the
// game's whole-section write keeps these keys of the section.
const QString pathSection = QStringLiteral("Path");
const QStringList keysKeptInPathSection{
    QStringLiteral("NeoGeo"),
    QStringLiteral("Roms"),
    QStringLiteral("Bmp"),
    EmulatorRunner::settingKey(),
};

int listIndex(int value, qsizetype itemCount)
{
    return value >= -1 && value < itemCount ? value : -1;
}

int checkValue(int value)
{
    return value >= 0 && value <= 2 ? value : 0;
}

bool writeSixKeys(IniDocument& document, const QString& game, const QStringList& texts)
{
    static const QStringList keys{videoModeKey, vsyncKey,    scanLinesKey,
                                  frameSkipKey, forceJoyKey, skipAnalyseKey};
    return document.setValues(game, keys, texts);
}

QStringList sectionEntries(const QStringList& texts)
{
    return {
        QStringLiteral("VideoMode=") + texts.at(0), QStringLiteral("Vsync=") + texts.at(1),
        QStringLiteral("ScanLines=") + texts.at(2), QStringLiteral("FrameSkip=") + texts.at(3),
        QStringLiteral("ForceJoy=") + texts.at(4),  QStringLiteral("SkipAnalyse=") + texts.at(5)};
}

} // namespace

int valueFromText(const QString& text, bool* inRange)
{
    if (inRange)
        *inRange = true;
    qsizetype position = 0;
    while (position < text.size() &&
           (text.at(position) == QLatin1Char(' ') || text.at(position) == QLatin1Char('\t')))
        ++position;
    bool negative = false;
    if (position < text.size() &&
        (text.at(position) == QLatin1Char('-') || text.at(position) == QLatin1Char('+'))) {
        negative = text.at(position) == QLatin1Char('-');
        ++position;
    }
    QString digits;
    while (position < text.size() && text.at(position).isDigit() &&
           text.at(position).unicode() < 128)
        digits += text.at(position++);
    if (position < text.size() && text.at(position) == QLatin1Char('.')) {
        digits += text.at(position++);
        while (position < text.size() && text.at(position).isDigit() &&
               text.at(position).unicode() < 128)
            digits += text.at(position++);
    }
    if (digits.isEmpty() || digits == QLatin1String("."))
        return 0;
    bool ok = false;
    double number = digits.toDouble(&ok);
    if (!ok)
        return 0;
    if (negative)
        number = -number;
    const double rounded = std::nearbyint(number); // the default rounding mode: halves to even
    if (rounded < std::numeric_limits<qint16>::min() ||
        rounded > std::numeric_limits<qint16>::max()) {
        if (inRange)
            *inRange = false;
        return 0;
    }
    return static_cast<int>(rounded);
}

EmulatorOptions LoadGameSettings(IniStore& ini, const QString& file, const QString& game)
{
    static const QStringList keys{videoModeKey, scanLinesKey, frameSkipKey,
                                  vsyncKey,     forceJoyKey,  skipAnalyseKey};
    const QStringList texts = ini.ReadIniValues(game, keys, file);
    auto read = [&](int index) {
        bool inRange = true;
        const int value = valueFromText(texts.at(index), &inRange);
        return inRange ? value : std::numeric_limits<int>::min();
    };
    static const qsizetype videoModes = videoModeItems().size();
    static const qsizetype scanLineKinds = scanLineItems().size();
    static const qsizetype frameSkips = frameSkipItems().size();
    EmulatorOptions options;
    options.videoMode = listIndex(read(0), videoModes);
    options.scanLines = listIndex(read(1), scanLineKinds);
    options.frameSkip = listIndex(read(2), frameSkips);
    options.vsync = checkValue(read(3));
    options.forceJoy = checkValue(read(4));
    options.skipAnalyse = checkValue(read(5));
    return options;
}

QStringList valueTexts(const EmulatorOptions& options)
{
    return {QString::number(options.videoMode), QString::number(options.vsync),
            QString::number(options.scanLines), QString::number(options.frameSkip),
            QString::number(options.forceJoy),  QString::number(options.skipAnalyse)};
}

IniStore::WriteResult SaveGameSettings(IniStore& ini, const QString& file, const QString& game,
                                       const EmulatorOptions& options)
{
    const QStringList texts = valueTexts(options);
    return ini.edit(file, [&](IniDocument& document, QString& error) {
        if (!IniDocument::isStorableSectionName(game)) {
            error = QStringLiteral("the game name cannot be stored as a section");
            return false;
        }
        writeSixKeys(document, game, texts);
        return true;
    });
}

SaveAllResult SaveSettingsForAllGames(IniStore& ini, const QString& file, const StringBlock& games,
                                      const EmulatorOptions& options, bool wholeSections)
{
    SaveAllResult result;
    if (games.isEmpty()) {
        result.write.written = true;
        return result;
    }
    const QStringList texts = valueTexts(options);
    const QStringList entries = sectionEntries(texts);
    result.write = ini.edit(file, [&](IniDocument& document, QString&) {
        for (qsizetype i = 0; i < games.size(); ++i) {
            const QString game = games.at(i);
            if (!IniDocument::isStorableSectionName(game)) {
                if (!result.refusedGames.contains(game))
                    result.refusedGames.append(game);
                continue;
            }
            if (!wholeSections) {
                writeSixKeys(document, game, texts);
                continue;
            }
            QStringList sectionText;
            if (IniDocument::isSameSectionName(game, pathSection)) {
                for (const QString& key : keysKeptInPathSection) {
                    bool found = false;
                    const QString value = document.value(game, key, &found);
                    if (found)
                        sectionText.append(key + QLatin1Char('=') + value);
                }
            }
            document.replaceSection(game, sectionText + entries);
        }
        return true;
    });
    return result;
}

} // namespace GameSettings
