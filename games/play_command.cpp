#include "games/play_command.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "games/game_settings.h"
#include "games/game_start.h"
#include "games/game_titles.h"
#include "games/set_check.h"
#include "launch/emulator.h"
#include "launch/program_end.h"
#include "launch/start_watch.h"
#include "platform/file_system.h"
#include "platform/message_service.h"
#include "platform/stop_signals.h"

#include <chrono>
#include <csignal>

namespace PlayCommand {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended game's emulator has to go after SIGTERM before it is killed.
constexpr std::chrono::milliseconds endingTime{5000};

struct Ending
{
    ProgramEnd end;
    Clock::duration ranFor{};
    int stoppedBy = 0; // the signal that asked Vantrel to end, which ended the game
};

// Waits for the end of the game launched, or ends it (its whole process group) on a stop
// signal and waits for that end: the watcher has removed the game's staging by then.
Ending waitForEnd(const LaunchResult& launched, StopSignals& stop, Clock::time_point startedAt)
{
    Ending ending;
    const int report = launched.endReport->descriptor();
    QByteArray bytes = readEndReport(report, stop.descriptor(), std::nullopt);
    if (bytes.isEmpty() && stop.received() != 0) {
        ending.stoppedBy = stop.received();
        const pid_t group = pid_t(launched.processId);
        ::kill(-group, SIGTERM);
        bytes = readEndReport(report, -1, endingTime);
        if (bytes.isEmpty()) {
            ::kill(-group, SIGKILL);
            bytes = readEndReport(report, -1, endingTime);
        }
    }
    ending.ranFor = Clock::now() - startedAt;
    ending.end = parseProgramEnd(bytes);
    return ending;
}

int failingStatus(const ProgramEnd& end)
{
    const int status = end.signalled ? 128 + end.code : end.code != 0 ? end.code : end.errorlevel;
    return status & 0xff ? status & 0xff : startFailed;
}

// What the set check finds of the game's archive, for a start that failed: the same line the
// window's box adds, or nothing for a good set, a folder game or a folder that cannot be read.
QString setFinding(const ProgramState& state, IniStore& ini, const GameStart::Game& game)
{
    if (game.path.endsWith(QLatin1Char('/')))
        return {};
    bool listed = false;
    const QStringList archives =
        FileSystem::listFiles(state.RomDir, Emulator::romPattern(), &listed);
    if (!listed)
        return {};
    SetCheck::CheckOptions options;
    options.romDirectory = state.RomDir;
    options.namedDat = ini.ReadIniValue(ProgramState::pathSection(), TitleSettings::titlesKey(),
                                        state.configFile());
    options.keptFile = SetCheck::defaultKeptFile();
    const QString archive = game.path.mid(state.RomDir.size());
    for (const SetCheck::SetReport& report : SetCheck::checkFolder(options, archives).reports) {
        if (report.archive.compare(archive, Qt::CaseInsensitive) == 0)
            return SetCheck::startFinding(report);
    }
    return {};
}

} // namespace

int play(const ProgramState& state, const Context& context, const QString& set)
{
    const std::optional<GameStart::Game> game = GameStart::find(state, set);
    if (!game) {
        context.messages.showMessage(
            QStringLiteral("There is no game %1 in %2: neither an archive nor a folder of that "
                           "name. `vantrel --list` lists the games.")
                .arg(set, state.RomDir),
            MessageService::Critical);
        return startFailed;
    }
    const EmulatorOptions options =
        GameSettings::LoadGameSettings(context.ini, state.configFile(), game->name);

    // The start and the end of a game played from the command line, both seen here.
    // From the start to the end, a signal that asks Vantrel to end ends the game first; before
    // and after it (a box shown) it ends Vantrel as usual.
    std::optional<StopSignals> stop(std::in_place);
    const Clock::time_point startedAt = Clock::now();
    const LaunchResult launched =
        GameStart::start(context.launcher, context.ini, state, game->path, options, game->name);
    if (!launched.started) {
        stop.reset();
        context.messages.showMessage(launched.failure, MessageService::Critical);
        return startFailed;
    }
    const Ending ending = waitForEnd(launched, *stop, startedAt);
    stop.reset();

    if (ending.stoppedBy != 0)
        return 128 + ending.stoppedBy;
    if (!ending.end.valid)
        return startFailed;
    if (!ending.end.failed())
        return 0;
    if (ending.ranFor < launched.startingTime) {
        context.messages.showMessage(
            GameStart::earlyEndMessage(game->name, launched.runnerName, ending.end,
                                       setFinding(state, context.ini, *game)),
            MessageService::Critical);
        return startFailed;
    }
    return failingStatus(ending.end);
}

} // namespace PlayCommand
