// The per-game options through the main window on a NEO.INI of 10,000 sections: "SAVE PARAMETER
// FOR ALL GAME" against one atomic write of the file it produces, showing a game against setting
// the six controls to fixed values, and PLAY up to the emulator running against a bare
// QProcess::startDetached of the same program. Build in Release.

#include "bench/bench_fixtures.h"
#include "controls/gui/controls.h"
#include "platform/atomic_file.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using BenchFixtures::Installation;

constexpr int GameCount = 10000;

// Looks the six controls up once, so that a benchmark can set them without timing the search. The
// window owns them, so this must not outlive the installation.
struct OptionControls
{
    explicit OptionControls(Installation& installation)
        : video(installation.control<QComboBox>("ComboVideo")),
          frame(installation.control<QComboBox>("ComboFrame")),
          lines(installation.control<QComboBox>("ComboLines")),
          vsync(installation.control<TriStateCheckBox>("CheckVsync")),
          joy(installation.control<TriStateCheckBox>("CheckJoy")),
          skip(installation.control<TriStateCheckBox>("CheckSkip"))
    {
    }

    // The value serves as an index for the combo boxes and as a state for the check boxes; the
    // benchmark passes 0 and 1.
    void set(int value)
    {
        video->setCurrentIndex(value);
        frame->setCurrentIndex(value);
        lines->setCurrentIndex(value);
        vsync->setValue(value);
        joy->setValue(value);
        skip->setValue(value);
    }

    QComboBox* video;
    QComboBox* frame;
    QComboBox* lines;
    TriStateCheckBox* vsync;
    TriStateCheckBox* joy;
    TriStateCheckBox* skip;
};

// The first caller pays for writing the files, and it does so before its timed loop. Later
// benchmarks and repetitions get the same installation, with whatever options the earlier ones
// saved.
Installation& settingsInstallation()
{
    return BenchFixtures::sharedInstallation("settings",
                                             {.games = GameCount, .screenshots = false});
}

void BM_SaveAllGames(benchmark::State& state)
{
    Installation& installation = settingsInstallation();
    auto* saveAll = installation.control<QPushButton>("Button_SaveAll");
    auto* vsync = installation.control<TriStateCheckBox>("CheckVsync");
    int round = 0;
    for (auto _ : state) {
        // Every round changes a value, so that every round has a file to write.
        state.PauseTiming();
        // The value runs 1, 0, 1, 0 from the first round on, set while the clock is stopped.
        vsync->setValue(++round % 2);
        state.ResumeTiming();
        saveAll->click();
    }
    // The counter belongs to the shared installation, so a message shown during an earlier
    // benchmark on it is reported here as well.
    if (installation.messages.count != 0)
        state.SkipWithError("the save reported a failure");
}

void BM_AtomicWriteBaseline(benchmark::State& state)
{
    Installation& installation = settingsInstallation();
    // Saving first gives the file the form the save leaves behind, so the baseline writes a file
    // of the same kind.
    installation.control<QPushButton>("Button_SaveAll")->click();
    const QString file = installation.state.configFile();
    // Read once before the loop, so that the rounds time the write alone.
    const QByteArray bytes = AtomicFile::read(file);
    for (auto _ : state) {
        if (!AtomicFile::write(file, bytes).written)
            state.SkipWithError("the write failed");
    }
}

void BM_ShowGame(benchmark::State& state)
{
    Installation& installation = settingsInstallation();
    ListBox& list = installation.list();
    // Neighbouring games hold different options, so every selection changes the controls.
    int row = 0;
    for (auto _ : state) {
        // From 0 the row goes 1, 2, 1, 2, so after the first round every selection differs from
        // the one before.
        row = row == 1 ? 2 : 1;
        list.setCurrentRow(row);
    }
}

void BM_SetSixControlsBaseline(benchmark::State& state)
{
    Installation& installation = settingsInstallation();
    OptionControls controls(installation);
    int value = 0;
    for (auto _ : state) {
        // Alternates 1 and 0, so that consecutive rounds set different values.
        value = 1 - value;
        controls.set(value);
    }
}

// The real launcher is needed here: NoLauncher reports success without starting anything, and the
// mark would not appear.
Installation& launchInstallation()
{
    return BenchFixtures::sharedInstallation(
        "launch", {.games = 100, .screenshots = false, .realLauncher = true});
}

// Waits for the fake emulator's mark; false after five seconds.
bool waitForRunning(const QByteArray& mark)
{
    struct stat info;
    // 100,000 sleeps of at least 50 microseconds make the five seconds a lower bound. The short
    // sleep also limits how late the mark is noticed, which adds to the measured time.
    for (int i = 0; i < 100000; ++i) {
        if (::stat(mark.constData(), &info) == 0)
            return true;
        ::usleep(50);
    }
    return false;
}

void BM_ClickToEmulatorRunning(benchmark::State& state)
{
    Installation& installation = launchInstallation();
    auto* play = installation.control<QPushButton>("Button_Run");
    // Selected before the loop, so that showing the game is not part of the launch time.
    installation.list().setCurrentRow(3);
    const QByteArray mark =
        QFile::encodeName(installation.state.EmulatorDir + QStringLiteral("running"));
    // The mark of the previous round has to go first, or the wait would end at once without a new
    // process. The baseline removes it inside its loop too, so both carry that cost.
    for (auto _ : state) {
        ::unlink(mark.constData());
        play->click();
        if (!waitForRunning(mark))
            state.SkipWithError("the emulator did not start");
    }
}

void BM_StartDetachedBaseline(benchmark::State& state)
{
    Installation& installation = launchInstallation();
    const QString directory = installation.state.EmulatorDir;
    const QString program = directory + QStringLiteral("NeoRage.exe");
    // Index 3 takes the fourth extension, hence ".zIp". The fake emulator ignores its arguments.
    const QStringList arguments{installation.state.RomDir + QStringLiteral("Game000003.zIp"),
                                QStringLiteral("-video0")};
    const QByteArray mark = QFile::encodeName(directory + QStringLiteral("running"));
    for (auto _ : state) {
        ::unlink(mark.constData());
        // The directory must be passed as the working directory, because the script creates
        // "running" relative to it. The call returns without waiting for the program to finish, so
        // the mark shows that it ran.
        QProcess::startDetached(program, arguments, directory);
        if (!waitForRunning(mark))
            state.SkipWithError("the program did not start");
    }
}

// Real time is what counts for these, since waiting for the disk or for another process uses
// hardly any CPU time of this one.
VANTREL_BENCHMARK(BM_AtomicWriteBaseline);
VANTREL_BENCHMARK(BM_SaveAllGames);
VANTREL_BENCHMARK(BM_SetSixControlsBaseline);
VANTREL_BENCHMARK(BM_ShowGame);
VANTREL_BENCHMARK(BM_StartDetachedBaseline);
VANTREL_BENCHMARK(BM_ClickToEmulatorRunning);

} // namespace

int main(int argc, char** argv)
{
    // The benchmarks were registered during static initialisation; runBenchmarks creates the
    // QApplication their windows need before it runs them.
    return BenchFixtures::runBenchmarks(argc, argv);
}
