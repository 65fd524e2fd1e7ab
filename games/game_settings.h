#pragma once

#include "games/emulator_options.h"
#include "platform/string_block.h"
#include "startup/ini_store.h"

#include <QString>
#include <QStringList>

// Each game keeps its six options in the NEO.INI section named after it, one decimal value
// per key: VideoMode, VSync, ScanLines, FrameSkip, ForceJoy, SkipAnalyse.
namespace GameSettings {

// The number a stored text starts with (leading blanks, sign, digits, "." fraction), rounded
// to the nearest integer with halves to the even neighbour; 0 when the text starts with no
// number. Out of the 16-bit range gives outOfRange (default 0) and sets *inRange to false.
int valueFromText(const QString& text, bool* inRange = nullptr);

// The options as the controls take them. A stored list index the list cannot show becomes -1
// (nothing selected) and a check-box value other than 0, 1 or 2 becomes 0.
EmulatorOptions LoadGameSettings(IniStore& ini, const QString& file, const QString& game);

// Writes the six keys of one game's section; other keys of the section stay.
IniStore::WriteResult SaveGameSettings(IniStore& ini, const QString& file, const QString& game,
                                       const EmulatorOptions& options);

struct SaveAllResult
{
    IniStore::WriteResult write;
    QStringList refusedGames; // names that cannot be stored as a section of their own
};

// Writes the options into the section of every game. With wholeSections, each section is
// replaced by exactly the six entries (the second key spelled "Vsync"); otherwise the six keys
// are written one by one and other keys stay. The file is written once.
SaveAllResult SaveSettingsForAllGames(IniStore& ini, const QString& file, const StringBlock& games,
                                      const EmulatorOptions& options, bool wholeSections);

// The six value texts in the order VideoMode, VSync, ScanLines, FrameSkip, ForceJoy,
// SkipAnalyse.
QStringList valueTexts(const EmulatorOptions& options);

} // namespace GameSettings
