#pragma once

#include "common/ini_store.h"
#include "games/emulator_options.h"
#include "platform/string_block.h"

#include <QString>
#include <QStringList>

// Each game keeps its options in the NEO.INI section named after it, one decimal value per
// key, in the order and under the keys of emulatorOptions(): VideoMode, VSync, ScanLines,
// FrameSkip, ForceJoy, SkipAnalyse.
namespace GameSettings {

// The number a stored text starts with (leading blanks, sign, digits, "." fraction), rounded
// to the nearest integer with halves to the even neighbour; 0 when the text starts with no
// number. A number out of the 16-bit range gives 0 and sets *inRange to false.
int valueFromText(const QString& text, bool* inRange = nullptr);

// The options as the controls take them. A stored list index the list cannot show becomes -1
// (nothing selected) and a check-box value other than 0, 1 or 2 becomes 0.
EmulatorOptions LoadGameSettings(IniStore& ini, const QString& file, const QString& game);

struct SaveResult
{
    IniStore::WriteResult write;
    QStringList refusedGames; // names that cannot be stored as a section of their own
};

// Writes the option keys of one game's section; other keys of the section stay. A name that
// cannot be a section is refused (refusedGames) and nothing is written.
SaveResult SaveGameSettings(IniStore& ini, const QString& file, const QString& game,
                            const EmulatorOptions& options);

// Writes the options into the section of every game. With wholeSections, each section is
// replaced by exactly the option entries, keys spelled as in whole sections (the second one
// "Vsync"); otherwise the option keys are written one by one and other keys stay. The file
// is written once.
SaveResult SaveSettingsForAllGames(IniStore& ini, const QString& file, const StringBlock& games,
                                   const EmulatorOptions& options, bool wholeSections);

// The value texts in the order of emulatorOptions().
QStringList valueTexts(const EmulatorOptions& options);

} // namespace GameSettings
