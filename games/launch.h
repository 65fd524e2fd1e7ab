#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// How the emulator is started on a game: the real emulator file of the emulator directory
// (found ignoring case) as the program, the game's path and then each option as arguments of
// their own, the emulator directory as working directory. No shell is involved, so a name
// with blanks, quotes, ";" or "$" reaches the emulator as one unchanged argument. A DOS or
// Windows emulator is started through DOSBox or Wine instead, or through the program that
// runnerSetting (the key Runner of section "Path") names.
struct LaunchCommand
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    // What the start needs until the process runs (DOSBox's staging directory lock).
    std::shared_ptr<void> keepUntilStarted;
    QString removeWhenEnded; // the runner's staging directory
    QString errorlevelFile;  // where DOSBox leaves the DOS program's errorlevel
    QString runnerName;      // what ends when the start fails: "DOSBox", "Wine", "NeoRage.exe"
    std::chrono::milliseconds startingTime{0}; // how long a failed end is reported
    QString error;       // set when there is no emulator to start, or no game to start it on
    QString failureHint; // said after the system's reason when the program does not start
};

LaunchCommand buildLaunchCommand(const QString& emulatorDir, const QString& gamePath,
                                 const QString& optionString,
                                 const QString& runnerSetting = QString());

// The game's path in the ZIP source: the archive the list entry came from.
QString zipGamePath(const QString& romDir, const QString& archiveName);
// The game's path in the DIR source: the directory list's path followed by "/".
QString dirGamePath(const QString& directoryListPath);
