#pragma once

#include "games/emulator_options.h"
#include "launch/launch.h"

#include <QString>

#include <optional>

class IniStore;
class ProcessLauncher;
struct ProgramEnd;
struct ProgramState;

// What PLAY and `vantrel --play` share: the game found by its name, its start through the
// runner NEO.INI names, and the words for a start that ended at once.
namespace GameStart {

// A game as the emulator is started on it.
struct Game
{
    QString name; // as the list shows it, and the NEO.INI section of its options
    QString path; // what the emulator is given: the archive, or the folder followed by "/"
};

// The game of the ROM directory that set names, letter case ignored: the first archive of the
// list (in its order) whose game has that name, else, as the DIR source, the folder of the ROM
// directory of that name (the one of exactly that name first, else the first in name order).
std::optional<Game> find(const ProgramState& state, const QString& set);

// Starts the emulator of the emulator directory on gamePath with options, through the runner
// of the key Runner, as PLAY does; the start counts as a play of the game playedSet.
LaunchResult start(ProcessLauncher& launcher, IniStore& ini, const ProgramState& state,
                   const QString& gamePath, const EmulatorOptions& options,
                   const QString& playedSet);

// "The game MSLUG ended as soon as it started: ...", then setFinding (what the set check found
// of its set, when it will not play as it stands) as a paragraph of its own, then its last
// lines.
QString earlyEndMessage(const QString& game, const QString& runner, const ProgramEnd& end,
                        const QString& setFinding = QString());

} // namespace GameStart
