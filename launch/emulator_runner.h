#pragma once

#include "launch/dos_box.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// How the emulator is started. A Linux program or script is started itself; a DOS program
// runs in DOSBox and a Windows program in Wine, as the file's first bytes tell. The key
// Runner of section "Path" in NEO.INI overrides the choice: empty or "auto", "native",
// "dosbox", "wine", "dosbox:" or "wine:" followed by the absolute path of the DOSBox or Wine to
// use, or the absolute path of a program of the user's, which is started with the emulator's
// absolute path, the game's path and the options as its arguments (a DOSBox named so, as
// dosbox, dosbox-x or dosbox-staging, is used as DOSBox).
namespace EmulatorRunner {

QString settingKey(); // "Runner"

// How long a start is watched: an emulator that fails within it is reported.
constexpr std::chrono::milliseconds startingTime{5000};
// Wine makes its prefix on its first start, which takes a while longer.
constexpr std::chrono::milliseconds startingTimeWithNewWinePrefix{40000};

struct Start
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    std::shared_ptr<DosBox::StagingLock> keepUntilStarted;
    QString removeWhenEnded; // the staging directory the runner uses for as long as it runs
    QString errorlevelFile;  // where DOSBox leaves the DOS program's errorlevel
    QString runnerName;      // "DOSBox", "Wine", or the started program's file name
    std::chrono::milliseconds startingTime = EmulatorRunner::startingTime;
    QString error; // why the emulator cannot be started, in words that say what to do
    // Said after the system's reason when the program does not start: what the emulator is and
    // what to set instead.
    QString failureHint;
};

// What to start for the emulator at emulatorPath (absolute) on gamePath with options, with
// workingDirectory as the emulator's working directory. runnerSetting is the Runner value.
Start prepare(const QString& emulatorPath, const QString& gamePath, const QStringList& options,
              const QString& workingDirectory, const QString& runnerSetting);

} // namespace EmulatorRunner
