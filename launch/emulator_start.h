#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace DosBox {
class StagingLock;
}

namespace EmulatorRunner {

// How long a start is watched: an emulator that fails within it is reported.
constexpr std::chrono::milliseconds startingTime{5000};
// Wine makes its prefix on its first start, which takes a while longer.
constexpr std::chrono::milliseconds startingTimeWithNewWinePrefix{40000};

// What to start for a game, as each step of the way down fills it in: DOSBox's or Wine's
// staging, the runner's choice, the launch. error is set when there is nothing to start.
struct Start
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    // DOSBox's or Wine's staging lock: keep until the process has been started.
    std::shared_ptr<DosBox::StagingLock> keepUntilStarted;
    QString removeWhenEnded; // the staging directory the runner uses for as long as it runs
    QString errorlevelFile;  // where DOSBox leaves the DOS program's errorlevel, when it is not 0
    QString runnerName;      // "DOSBox", "Wine", or the started program's file name
    std::chrono::milliseconds startingTime = EmulatorRunner::startingTime;
    QString error; // why the emulator cannot be started, in words that say what to do
    // Said after the system's reason when the program does not start: what the emulator is and
    // what to set instead.
    QString failureHint;
};

} // namespace EmulatorRunner
