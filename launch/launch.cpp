/*
 * Turns an emulator directory, a game path and options into a started process. launch() gets a
 * Start from buildLaunchCommand(), copies it into a ProcessLauncher request, lets PlayJournal add
 * its record and hands the request to the launcher. A refusal from the checks and an error from
 * the launcher both end up as text in LaunchResult::failure.
 */
#include "launch/launch.h"

#include "launch/dos_box.h"
#include "launch/emulator.h"
#include "launch/emulator_runner.h"
#include "launch/play_journal.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

EmulatorRunner::Start buildLaunchCommand(const QString& emulatorDir, const QString& gamePath,
                                         const QStringList& options, const QString& runnerSetting)
{
    // Returned for failures only. Its program stays empty until the emulator file is found, and
    // launch() then names the expected path in its message instead.
    EmulatorRunner::Start command;
    command.workingDirectory = emulatorDir;
    if (!QFileInfo(emulatorDir).isDir()) {
        command.error = QStringLiteral("the emulator directory %1 does not exist").arg(emulatorDir);
        return command;
    }
    const QString found = FileSystem::findFileIgnoringCase(emulatorDir, Emulator::executableName());
    if (found.isEmpty()) {
        command.error =
            QStringLiteral("there is no %1 in %2").arg(Emulator::executableName(), emulatorDir);
        return command;
    }
    // The emulator would be started on a file that is not the listed one, or on nothing. A
    // name that is not UTF-8 encodes back to no file, so it is told apart first.
    if (!FileSystem::isFaithfulPath(gamePath)) {
        command.error =
            QStringLiteral("the name of the game %1 is not valid UTF-8 text and cannot be passed "
                           "on; rename it")
                .arg(gamePath);
        return command;
    }
    if (!QFileInfo::exists(gamePath)) {
        command.error = QStringLiteral("the game %1 no longer exists").arg(gamePath);
        return command;
    }
    // A relative program path would be resolved against the working directory.
    const QString emulator = QDir::cleanPath(QFileInfo(found).absoluteFilePath());
    EmulatorRunner::Start start =
        EmulatorRunner::prepare(emulator, gamePath, options, emulatorDir, runnerSetting);
    // The runner's refusal is reported under the emulator file actually found, whose case may
    // differ from executableName().
    if (!start.error.isEmpty()) {
        command.program = emulator;
        command.error = start.error;
        return command;
    }
    return start;
}

LaunchResult launch(ProcessLauncher& launcher, const QString& emulatorDir, const QString& gamePath,
                    const QStringList& options, const QString& runnerSetting,
                    const QString& playedSet)
{
    // Comes before the checks, so that a relative gamePath is tested from the directory the
    // emulator is to run in.
    FileSystem::changeDirectory(emulatorDir);
    // Holds DOSBox's staging lock until the process has been started.
    const EmulatorRunner::Start command =
        buildLaunchCommand(emulatorDir, gamePath, options, runnerSetting);
    LaunchResult result;
    QString failure = command.error;
    QString program = command.program;
    if (failure.isEmpty()) {
        // Filled by position, so the order must match ProcessLauncher::Request; -1 means no
        // descriptor to inherit. The title needs cleanPath() because a directory game ends in "/":
        // fileName() of "/roms/a/" is empty, that of "/roms/a" is "a".
        ProcessLauncher::Request request{
            command.program,
            command.arguments,
            command.workingDirectory,
            command.removeWhenEnded,
            command.errorlevelFile,
            command.keepUntilStarted ? command.keepUntilStarted->descriptor() : -1,
            QFileInfo(QDir::cleanPath(gamePath)).fileName()};
        // Must precede startDetached(), since it writes the journal path and the record into
        // request. With an empty playedSet request stays as it is and playId is empty.
        const QByteArray playId =
            PlayJournal::recordEndOf(request, playedSet, command.startingTime);
        const ProcessLauncher::Result started = launcher.startDetached(request);
        if (started.started) {
            result.started = true;
            result.processId = started.processId;
            result.playId = playId;
            result.endReport = started.endReport;
            result.runnerName = command.runnerName;
            result.startingTime = command.startingTime;
            return result;
        }
        failure = started.error;
        if (!command.failureHint.isEmpty())
            failure += QStringLiteral("; ") + command.failureHint;
    } else if (program.isEmpty()) {
        program = emulatorDir + Emulator::executableName();
    }
    result.failure = QStringLiteral("%1 could not be started: %2").arg(program, failure);
    return result;
}

// No separator is added, so romDir has to end in one: "/roms/" and "a.zip" give "/roms/a.zip".
QString zipGamePath(const QString& romDir, const QString& archiveName)
{
    return romDir + archiveName;
}

QString dirGamePath(const QString& directoryListPath)
{
    return directoryListPath + QLatin1Char('/');
}
