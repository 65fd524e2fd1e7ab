/*
 * Turns a game's options into the texts of its INI section and back. Loading reads one text for
 * each option, takes a number from it and passes that through the option's controlValue; saving
 * makes the texts once and writes them inside a single ini.edit call, for one game or for a whole
 * list. Keys, texts and options are matched by position alone, so all of them must follow the
 * order of emulatorOptions().
 */
#include "games/game_settings.h"

#include "common/program_state.h"
#include "common/working_directories.h"
#include "games/game_titles.h"
#include "launch/emulator_runner.h"
#include "pad/pad_setting.h"

#include <cmath>
#include <limits>

namespace GameSettings {
namespace {

// A game whose name the store takes for the directories' section shares it, and the game's
// whole-section write keeps these keys of the section.
const QStringList keysKeptInPathSection = [] {
    QStringList keys;
    for (const WorkingDirectory& directory : workingDirectories())
        keys.append(QString::fromLatin1(directory.iniKey));
    return keys + QStringList{
                      EmulatorRunner::settingKey(),
                      TitleSettings::titlesKey(),
                      TitleSettings::showTitlesKey(),
                      PadSetting::settingKey(),
                  };
}();

// Built on the first call and then shared. Key i belongs to the option at index i of
// emulatorOptions(), which the reading and writing below rely on.
const QStringList& optionKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const EmulatorOption& option : emulatorOptions())
            list.append(QString::fromLatin1(option.key));
        return list;
    }();
    return keys;
}

bool writeOptionKeys(IniDocument& document, const QString& game, const QStringList& texts)
{
    return document.setValues(game, optionKeys(), texts);
}

// Makes "key=value" lines from wholeSectionKey, whose spelling may differ from the key used for
// single writes. texts needs an entry for each option, as valueTexts gives.
QStringList sectionEntries(const QStringList& texts)
{
    QStringList entries;
    const std::span<const EmulatorOption> options = emulatorOptions();
    for (size_t i = 0; i < options.size(); ++i)
        entries.append(QString::fromLatin1(options[i].wholeSectionKey) + QLatin1Char('=') +
                       texts.at(qsizetype(i)));
    return entries;
}

} // namespace

// Reads by hand from the left and ignores what follows the number: " -12abc" gives -12. Text
// without a number gives 0 and still counts as in range.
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
    // isDigit also accepts digits of other scripts, so the limit of 128 keeps to 0 to 9.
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
    // The range is checked after rounding: 2.5 gives 2, 3.5 gives 4, and 32767.5 becomes 32768 and
    // is refused.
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
    const QStringList texts = ini.readIniValues(game, optionKeys(), file);
    const std::span<const EmulatorOption> table = emulatorOptions();
    EmulatorOptions options;
    for (size_t i = 0; i < table.size(); ++i) {
        bool inRange = true;
        // An out-of-range text would otherwise look like a stored 0. The lowest int stands for it,
        // a value no 16-bit number can equal, so controlValue can tell the two apart.
        const int value = valueFromText(texts.at(qsizetype(i)), &inRange);
        options.*table[i].field =
            table[i].controlValue(inRange ? value : std::numeric_limits<int>::min());
    }
    return options;
}

QStringList valueTexts(const EmulatorOptions& options)
{
    QStringList texts;
    for (const EmulatorOption& option : emulatorOptions())
        texts.append(QString::number(options.*option.field));
    return texts;
}

SaveResult SaveGameSettings(IniStore& ini, const QString& file, const QString& game,
                            const EmulatorOptions& options)
{
    SaveResult result;
    // A refused name counts as written, since no write failed; callers must look at refusedGames
    // as well.
    if (!IniDocument::isStorableSectionName(game)) {
        result.write.written = true;
        result.refusedGames.append(game);
        return result;
    }
    const QStringList texts = valueTexts(options);
    result.write = ini.edit(file, [&](IniDocument& document, QString&) {
        writeOptionKeys(document, game, texts);
        return true;
    });
    return result;
}

SaveResult SaveSettingsForAllGames(IniStore& ini, const QString& file, const StringBlock& games,
                                   const EmulatorOptions& options, bool wholeSections)
{
    SaveResult result;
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
                // A refused name that occurs twice in the list is reported once.
                if (!result.refusedGames.contains(game))
                    result.refusedGames.append(game);
                continue;
            }
            if (!wholeSections) {
                writeOptionKeys(document, game, texts);
                continue;
            }
            QStringList sectionText;
            // This game's section also holds the program's own keys, which replaceSection would
            // drop, so they are read out first and put back ahead of the options.
            if (IniDocument::isSameSectionName(game, ProgramState::pathSection())) {
                for (const QString& key : keysKeptInPathSection) {
                    // Tells a missing key from one with an empty value, so that only keys already
                    // present are written back.
                    bool found = false;
                    const QString value = document.value(game, key, &found);
                    if (found)
                        sectionText.append(key + QLatin1Char('=') + value);
                }
            }
            // For any other game sectionText is empty here, and the section becomes the option
            // entries alone.
            document.replaceSection(game, sectionText + entries);
        }
        return true;
    });
    return result;
}

} // namespace GameSettings
