#pragma once

// What the benchmarks and the whole-program probe set up: generated ROM directories, NEO.INI
// files and screenshot directories of a given number of games, and services that show nothing.

#include "common/ini_store.h"
#include "common/services.h"
#include "keys/key_name_source.h"
#include "launch/process_launcher.h"
#include "platform/message_service.h"

#include "common/program_state.h"
#include "controls/gui/list_box.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class Form_Main;

// A benchmark reported as the median of five repetitions in wall-clock microseconds.
#define VANTREL_BENCHMARK(function)                                                                \
    BENCHMARK(function)                                                                            \
        ->Repetitions(5)                                                                           \
        ->ReportAggregatesOnly(true)                                                               \
        ->Unit(benchmark::kMicrosecond)                                                            \
        ->UseRealTime()

namespace BenchFixtures {

// "GAME000042": the list entry of archive index 42.
QString gameName(int index);
QStringList gameNames(int count);

// Fills directory (which must exist, ends with "/") with count archives "Game000000.zip",
// the extension's letter case varying, and one other file for every ten archives.
void writeRomDirectory(const QString& directory, int count);

// A NEO.INI as the program leaves it: the three directories, then six options per game.
QByteArray iniContents(int games, const QString& emulatorDir, const QString& romDir,
                       const QString& screenshotDir);

enum class PictureFormat
{
    Bmp,
    Jpeg
};

// A 640 x 480 picture with enough detail that it does not compress to nothing.
QByteArray pictureBytes(PictureFormat format);

// Gives every tenth game of count a screenshot "GAME000010.bmp" (game 0 included), BMP and
// JPEG by turns, all hard links of two files so that a large set costs no disk space.
void writeScreenshotDirectory(const QString& directory, int count);
// The format writeScreenshotDirectory gave the screenshot of game index (a multiple of ten).
PictureFormat screenshotFormat(int index);

// Writes an emulator directory holding a NeoRage.exe that creates the file "running" in its
// working directory and exits.
void writeFakeEmulator(const QString& directory);

class SilentMessages final : public MessageService
{
public:
    void showMessage(const QString&, Style) override { ++count; }
    int count = 0;
};

class NoKeyNames final : public KeyNameSource
{
public:
    QString keyName(int) const override { return {}; }
};

class NoLauncher final : public ProcessLauncher
{
public:
    Result startDetached(const Request&) override
    {
        Result result;
        result.started = true;
        return result;
    }
};

// Writes an installation under root (which ends with "/"): app/NEO.INI, roms/, shots/ and
// emulator/. Returns the state start-up would derive from it.
ProgramState writeInstallation(const QString& root, int games, bool screenshots);

// A whole installation in a temporary directory: the program's folder with NEO.INI, the ROM
// directory, the screenshot directory and the fake emulator, and the main window on them with
// the program's state and services, as start-up leaves them.
class Installation
{
public:
    struct Options
    {
        int games = 10000;
        bool screenshots = true;
        bool realLauncher = false;
    };

    explicit Installation(const Options& options);
    ~Installation();

    ProgramState state;
    IniStore ini;
    SilentMessages messages;
    NoKeyNames keyNames;
    std::unique_ptr<ProcessLauncher> launcher;
    std::unique_ptr<Services> services;

    QString root() const { return m_root.path() + QLatin1Char('/'); }
    // Builds the main window on first use.
    Form_Main& window();
    QObject* windowObject();
    ListBox& list();
    template <typename Control> Control* control(const char* name)
    {
        return windowObject()->findChild<Control*>(QLatin1String(name));
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<Form_Main> m_window;
};

// One installation per name for the whole run, so that benchmarks share their fixtures;
// releaseSharedInstallations() ends them while the application object still exists.
Installation& sharedInstallation(const char* name, const Installation::Options& options);
void releaseSharedInstallations();

// The names of directory as readdir gives them, sorted with strcasecmp: the baseline that
// listing a ROM directory is measured against.
std::vector<std::string> readdirAndSort(const QByteArray& directory);

// The main of a Google Benchmark executable: an offscreen application, the benchmarks, and
// the shared installations released while the application still exists.
int runBenchmarks(int argc, char** argv);

} // namespace BenchFixtures
