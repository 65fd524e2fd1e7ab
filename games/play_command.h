#pragma once

#include <QString>

class IniStore;
class MessageService;
class ProcessLauncher;
struct ProgramState;

// `vantrel --play SET`: the game started as PLAY starts it, with the options saved for it, and
// waited for until it ends, so that whoever started Vantrel sees the game's whole life.
namespace PlayCommand {

// What a start that is refused or fails ends with (a set that is not there, a runner missing,
// an emulator that ends as soon as it starts), after its "!!WARNING!!" box.
constexpr int startFailed = 1;

struct Context
{
    ProcessLauncher& launcher;
    IniStore& ini;
    MessageService& messages;
};

// Starts the set of state's ROM directory (its directories read and checked) and waits for
// its end: 0 when it ended normally, startFailed, or the game's own failing status (its exit
// status, 128 + the signal that ended it, or the errorlevel its DOS program left). SIGTERM,
// SIGINT or SIGHUP while the game runs ends it (its process group: what it started too) and
// then Vantrel, with 128 + the signal's number.
int play(const ProgramState& state, const Context& context, const QString& set);

} // namespace PlayCommand
