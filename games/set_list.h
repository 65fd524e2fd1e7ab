#pragma once

#include <QString>
#include <QStringList>

class GameTitles;
class IniStore;
struct ProgramState;

// `vantrel --list`: the sets of the ROM directory in the game list's order, one line each,
// for another front end to build its own list from.
namespace SetList {

// The titles the game list shows: the program's table, then the DATs of the ROM directory and
// the one the key Titles names. Each DAT that cannot be used is named in failures.
GameTitles titles(const ProgramState& state, IniStore& ini, QStringList* failures);

// A line per set: its name, title, year and maker, separated by a TAB, each empty where it is
// unknown. A TAB, line break or other control character within a field is given as a blank,
// so that each line keeps its four fields.
QString lines(const QStringList& sets, const GameTitles& titles);

// The sets of the ROM directory, as the game list shows them.
QStringList sets(const ProgramState& state);

} // namespace SetList
