/*
 * Finds a game by its name in the ROM directory, starts the emulator on a game and words the
 * message for a start that ended at once. find looks through the archives first and turns to the
 * folders only when no archive matched; the path it gives is in the form start takes as gamePath.
 * start reads the runner from the settings file at each call, so a change there counts from the
 * next start.
 */
#include "games/game_start.h"

#include "common/ini_store.h"
#include "common/program_state.h"
#include "games/game_list_loader.h"
#include "launch/emulator.h"
#include "launch/program_end.h"

#include <QDir>

namespace GameStart {

std::optional<Game> find(const ProgramState& state, const QString& set)
{
    if (set.isEmpty())
        return std::nullopt;
    std::optional<Game> found;
    // load calls the lambda before it returns, so found can be captured by reference and tested
    // right after. The empty name means no cache file: the directory itself is read.
    GameListLoader::load(state.RomDir, Emulator::romPattern(), QString(), [&](GameList list) {
        for (qsizetype row = 0; row < list.names.size() && !found; ++row) {
            if (list.names.at(row).compare(set, Qt::CaseInsensitive) == 0)
                found = Game{list.names.at(row), zipGamePath(state.RomDir, list.archives.at(row))};
        }
    });
    if (found)
        return found;
    const QStringList folders =
        QDir(state.RomDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QString folder = folders.contains(set) ? set : QString();
    for (qsizetype i = 0; i < folders.size() && folder.isEmpty(); ++i) {
        if (folders.at(i).compare(set, Qt::CaseInsensitive) == 0)
            folder = folders.at(i);
    }
    if (folder.isEmpty())
        return std::nullopt;
    // folder is joined to RomDir without a separator, so RomDir has to end in one.
    return Game{folder, dirGamePath(state.RomDir + folder)};
}

LaunchResult start(ProcessLauncher& launcher, IniStore& ini, const ProgramState& state,
                   const QString& gamePath, const EmulatorOptions& options,
                   const QString& playedSet)
{
    const QString runner = ini.ReadIniValue(ProgramState::pathSection(),
                                            EmulatorRunner::settingKey(), state.configFile());
    return launch(launcher, state.EmulatorDir, gamePath, emulatorOptionArguments(options), runner,
                  playedSet);
}

QString earlyEndMessage(const QString& game, const QString& runner, const ProgramEnd& end,
                        const QString& setFinding)
{
    QString text = QStringLiteral("The game %1 ended as soon as it started: %2.")
                       .arg(game, end.description(runner));
    if (!setFinding.isEmpty())
        text += QStringLiteral("\n\n") + setFinding;
    if (!end.lastLines.isEmpty())
        text += QStringLiteral("\n\nIts last lines:\n") + end.lastLines.join(QLatin1Char('\n'));
    return text;
}

} // namespace GameStart
