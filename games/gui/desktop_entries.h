#pragma once

#include <QString>

class GameTitles;
struct ProgramState;

// A game's desktop entry made or taken away, for "Make a desktop entry" of the game list's
// menu and `vantrel --desktop-entry SET [--remove]`: the entry (DesktopEntry) and its icon, the
// game's screenshot made into a PNG of at most 256 pixels, or the program's own icon when the
// game has none. Both are written atomically.
namespace DesktopEntries {

struct Result
{
    QString entryPath;
    QString iconPath;
    QString error; // what went wrong, in words for the user; empty when it was done
};

// The entry of the game named game (as the list shows it), starting program, which is how the
// entry's command names Vantrel: "vantrel" when that name finds this program, else its path.
Result make(const ProgramState& state, const GameTitles& titles, const QString& game,
            const QString& program);

// Takes the entry of set away with its icon; the file of that set's name ignoring case when
// there is none of exactly its name.
Result remove(const QString& set);

// How an entry names the running program (see make()).
QString programName();

} // namespace DesktopEntries
