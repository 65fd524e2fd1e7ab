/*
 * Works out how a game is started and where its file lies. buildLaunchCommand checks the emulator
 * directory, the emulator and the game in that order and stops at the first failure, with the
 * reason in error; after that EmulatorRunner::prepare decides the program and its arguments.
 * Callers must look at error before they use the rest.
 */
#include "games/launch.h"

#include "platform/emulator.h"
#include "platform/emulator_runner.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

LaunchCommand buildLaunchCommand(const QString& emulatorDir, const QString& gamePath,
                                 const QString& optionString, const QString& runnerSetting)
{
    LaunchCommand command;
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
    // The options are split at blanks and empty parts dropped, so "a  b" gives two arguments; an
    // option cannot itself contain a blank.
    EmulatorRunner::Start start = EmulatorRunner::prepare(
        emulator, gamePath, optionString.split(QLatin1Char(' '), Qt::SkipEmptyParts), emulatorDir,
        runnerSetting);
    // program is filled in even though the start failed, so a program that is set does not mean
    // the command can run.
    if (!start.error.isEmpty()) {
        command.program = emulator;
        command.error = start.error;
        return command;
    }
    command.program = start.program;
    command.arguments = start.arguments;
    command.workingDirectory = start.workingDirectory;
    command.keepUntilStarted = start.keepUntilStarted;
    command.removeWhenEnded = start.removeWhenEnded;
    command.errorlevelFile = start.errorlevelFile;
    command.runnerName = start.runnerName;
    command.startingTime = start.startingTime;
    command.failureHint = start.failureHint;
    return command;
}

// Nothing is put between the two parts, so romDir must end with "/": "/roms/" and "a.zip" give
// "/roms/a.zip", while "/roms" would give "/romsa.zip".
QString zipGamePath(const QString& romDir, const QString& archiveName)
{
    return romDir + archiveName;
}

QString dirGamePath(const QString& directoryListPath)
{
    return directoryListPath + QLatin1Char('/');
}
