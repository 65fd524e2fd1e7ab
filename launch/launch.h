#pragma once

#include "launch/emulator_runner.h"
#include "launch/process_launcher.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// How the emulator is started on a game: the real emulator file of the emulator directory
// (found ignoring case) as the program, the game's path and then each option as arguments of
// their own, the emulator directory as working directory. No shell is involved, so a name
// with blanks, quotes, ";" or "$" reaches the emulator as one unchanged argument. A DOS or
// Windows emulator is started through DOSBox or Wine instead, or through the program that
// runnerSetting (the key Runner of section "Path") names. error is set when there is no
// emulator to start, or no game to start it on.
EmulatorRunner::Start buildLaunchCommand(const QString& emulatorDir, const QString& gamePath,
                                         const QStringList& options,
                                         const QString& runnerSetting = QString());

// What a launch did: the started game's end report, to be watched, or what to tell the user.
struct LaunchResult
{
    bool started = false;
    qint64 processId = 0; // the started program's, which leads a process group of its own
    std::shared_ptr<EndReport> endReport;
    QString runnerName; // what ends when the start fails: "DOSBox", "Wine", "NeoRage.exe"
    std::chrono::milliseconds startingTime{0}; // how long a failed end is reported
    QString failure;   // "<program> could not be started: <why>", when nothing was started
    QByteArray playId; // the start's line in the play journal, when it counts as a play
};

// The launch of PLAY GAME: makes the emulator directory the working directory, builds the
// command and starts it with launcher. A start of playedSet counts as a play of it: its end
// goes to the play journal (PlayJournal).
LaunchResult launch(ProcessLauncher& launcher, const QString& emulatorDir, const QString& gamePath,
                    const QStringList& options, const QString& runnerSetting,
                    const QString& playedSet = QString());

// The game's path in the ZIP source: the archive the list entry came from.
QString zipGamePath(const QString& romDir, const QString& archiveName);
// The game's path in the DIR source: the directory list's path followed by "/".
QString dirGamePath(const QString& directoryListPath);
