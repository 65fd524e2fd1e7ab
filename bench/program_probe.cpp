// The whole-program measurements, driven by bench/measure-program. One executable, several
// commands:
//
//   fixture ROOT GAMES          writes an installation (app/NEO.INI, roms/, shots/, emulator/)
//   roms DIR GAMES              writes a ROM directory only
//   spawn PROGRAM [ARGS...]     starts PROGRAM, prints its first-paint time (and its ready
//                               time, if it reports one) from the moment it was started and
//                               its peak resident memory
//   first-paint APPDIR          the program's start-up (the run of app/main.cpp, with its real
//                               services and stages), quitting once the main window has been
//                               painted
//   ready APPDIR                the same, quitting once the window is ready: the list painted
//                               with its rows, the first game selected, its screenshot and
//                               settings painted; reports the first paint too, and how long
//                               the window then takes to go (EXIT while the list is checked)
//   idle APPDIR SECONDS         the same, once ready and settled, measures the processor time
//                               the program and its pad helper take over SECONDS of idling
//                               With VANTREL_PROBE_NO_PAD=1 in its environment, first-paint,
//                               ready and idle leave the pads out (no PadNavigator): the
//                               program as it was without them.
//   move-down APPDIR STEPS      arrow key down through the list, each step timed to the
//                               screenshot and options shown, beside decoding and scaling alone
//   moves APPDIR STEPS          the first moves after start-up: arrow keys, Page Down, End and
//                               Home by turns, each step timed
//   save-all APPDIR ROUNDS      "SAVE PARAMETER FOR ALL GAME" beside reading NEO.INI and writing
//                               it back atomically once
//   check-listing APPDIR ROUNDS  the check of the kept listing of the installation's ROM
//                               directory against the directory, in processor and wall time
//   list-phases ROMDIR ROUNDS   the steps of reading a game list, each timed alone
//   plays ROOT GAMES FAVOURITES PLAYS  writes ROOT/data/vantrel/favourites (FAVOURITES of the
//                               fixture's GAMES games) and ROOT/state/vantrel/history (PLAYS
//                               plays over them, folded from a journal), and ROOT/journal-new:
//                               the journal as the fold left it with ten plays since
//                               With VANTREL_PROBE_PLAYS=1 in its environment, ready waits for
//                               the favourites and the history as well and reports when they
//                               were read (plays_read_ms).
//   change-dir APPDIR DIR ROUNDS  "CHANGE DIRECTORY" between the installation's ROM directory
//                               and DIR, to the new list shown, beside readdir and sorting
//                               and one atomic write of NEO.INI
//
// Timed commands print "name value" lines that the script collects.

#include "app/real_services.h"
#include "bench/bench_fixtures.h"
#include "controls/gui/controls.h"
#include "games/favourites.h"
#include "games/game_list.h"
#include "games/game_list_cache.h"
#include "games/gui/form_main.h"
#include "games/play_history.h"
#include "launch/emulator.h"
#include "launch/play_journal.h"
#include "pad/gui/pad_navigator.h"
#include "pad/pad_setting.h"
#include "pictures/gui/pictures.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/gui/warm_up.h"
#include "platform/parallel.h"
#include "startup/gui/start_up.h"
#include "startup/path_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double millisecondsSince(qint64 start)
{
    return double(monotonicNs() - start) / 1e6;
}

void report(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

QString directoryArgument(const char* text)
{
    return FileSystem::withTrailingSeparator(QFile::decodeName(text));
}

int spawnAndMeasure(int argc, char** argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const qint64 start = monotonicNs();
    const std::string variable = "VANTREL_PROBE_START_NS=" + std::to_string(start);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environment.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return 1;
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    (void)argc;
    const size_t at = output.find("first-paint-ns ");
    if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not report its first paint:\n%s\n", argv[0], output.c_str());
        return 1;
    }
    const double paint = std::atof(output.c_str() + at + std::strlen("first-paint-ns ")) / 1e6;
    report("first_paint_ms", paint);
    const size_t readyAt = output.find("ready-ns ");
    if (readyAt != std::string::npos)
        report("ready_ms", std::atof(output.c_str() + readyAt + std::strlen("ready-ns ")) / 1e6);
    const size_t playsAt = output.find("plays-read-ns ");
    if (playsAt != std::string::npos)
        report("plays_read_ms",
               std::atof(output.c_str() + playsAt + std::strlen("plays-read-ns ")) / 1e6);
    const size_t exitAt = output.find("exit-wait-ns ");
    if (exitAt != std::string::npos)
        report("exit_wait_ms",
               std::atof(output.c_str() + exitAt + std::strlen("exit-wait-ns ")) / 1e6);
    report("peak_rss_mb", double(usage.ru_maxrss) / 1024.0);
    for (size_t line = 0; line < output.size();) {
        size_t end = output.find('\n', line);
        if (end == std::string::npos)
            end = output.size();
        if (output.compare(line, 6, "phase-") == 0 || output.compare(line, 7, "window ") == 0)
            std::printf("%s\n", output.substr(line, end - line).c_str());
        line = end + 1;
    }
    return 0;
}

// Watches the main window for the moment a user sees it ready: the game list painted with its
// rows, the first game selected, its screenshot and its settings painted. Only looks: the list's
// delegate draws as the default one does and the filter passes every event on.
class ReadyWatch final : public QObject
{
public:
    explicit ReadyWatch(Form_Main& window)
        : m_list(window.findChild<ListBox*>(QStringLiteral("ListGame"))),
          m_picture(window.findChild<ImageBox*>(QStringLiteral("ImageRoms"))),
          m_settings(window.findChild<QComboBox*>(QStringLiteral("ComboVideo"))), m_delegate(*this)
    {
        m_list->setItemDelegate(&m_delegate);
        qApp->installEventFilter(this);
    }
    ~ReadyWatch() override { qApp->removeEventFilter(this); }

    // Called once, a zero timer after the frame that completed the ready state.
    std::function<void()> ready;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !listed())
            return false;
        if (watched == m_picture && !m_picture->picture().isNull())
            m_picturePainted = true;
        else if (watched == m_settings && m_settings->currentIndex() >= 0)
            m_settingsPainted = true;
        check();
        return false;
    }

private:
    class Delegate final : public QStyledItemDelegate
    {
    public:
        explicit Delegate(ReadyWatch& watch) : m_watch(watch) {}
        void paint(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const override
        {
            QStyledItemDelegate::paint(painter, option, index);
            if (m_watch.listed())
                m_watch.m_rowsPainted = true;
        }

    private:
        ReadyWatch& m_watch;
    };

    bool listed() const { return m_list->count() > 0 && m_list->currentRow() == 0; }

    void check()
    {
        if (m_reported || !m_rowsPainted || !m_picturePainted || !m_settingsPainted)
            return;
        m_reported = true;
        QTimer::singleShot(0, this, [this] { ready(); });
    }

    ListBox* m_list;
    ImageBox* m_picture;
    QComboBox* m_settings;
    Delegate m_delegate;
    bool m_rowsPainted = false;
    bool m_picturePainted = false;
    bool m_settingsPainted = false;
    bool m_reported = false;
};

// Processor time of a process, user and system, in milliseconds: from /proc, so that it
// may be another process (the pad helper).
double processorMs(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses and may hold blanks.
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t at = end + 2;
    while (at < text.size()) {
        const size_t next = text.find(' ', at);
        fields.push_back(text.substr(at, next - at));
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    // utime and stime are the 14th and 15th fields of the line, the 12th and 13th here.
    if (fields.size() < 13)
        return 0;
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 1000.0 /
           double(sysconf(_SC_CLK_TCK));
}

double ownProcessorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

enum class Run
{
    FirstPaint,
    Ready,
    Idle,
};

// The run of app/main.cpp, line for line, with the window told to quit after its first paint,
// or after it is ready (reporting both moments), or after idling for idleSeconds once ready.
int firstPaint(const QString& appDir, Run run, int idleSeconds = 0)
{
    const bool watchReady = run != Run::FirstPaint;
    const char* startText = std::getenv("VANTREL_PROBE_START_NS");
    const qint64 processStart = startText ? std::atoll(startText) : monotonicNs();
    const auto phase = [processStart](const char* name) {
        std::printf("phase-%s-ms %.3f\n", name, double(monotonicNs() - processStart) / 1e6);
    };
    const auto sinceStart = [processStart] {
        return static_cast<long long>(monotonicNs() - processStart);
    };
    phase("application");
    ProgramState state;
    RealServices real;

    std::optional<PadNavigator> pads;
    if (qgetenv("VANTREL_PROBE_NO_PAD") != "1") {
        pads.emplace(PadNavigator::Settings{
            .settingsFolder = [&state] { return state.AppDir; },
            .gamepadSetting =
                [&] {
                    return real.services.ini.ReadIniValue(
                        ProgramState::pathSection(), PadSetting::settingKey(), state.configFile());
                }});
    }
    StartUp::prepare(state, real.services, appDir, StartUp::realStages());
    phase("prepared");

    auto mainWindow = std::make_unique<Form_Main>(state, real.services, nullptr,
                                                  Form_Main::ListLoading::InBackground);
    phase("window");
    std::unique_ptr<ReadyWatch> readyWatch;
    // With VANTREL_PROBE_PLAYS=1, ready waits for the favourites and the history as well.
    const bool waitForPlays = qgetenv("VANTREL_PROBE_PLAYS") == "1" && run == Run::Ready;
    bool playsRead = false;
    bool isReady = false;
    QObject::connect(mainWindow.get(), &Form_Main::playsRead, mainWindow.get(), [&] {
        if (playsRead)
            return;
        playsRead = true;
        if (!waitForPlays)
            return;
        std::printf("plays-read-ns %lld\n", sinceStart());
        std::fflush(stdout);
        if (isReady)
            mainWindow->done(0);
    });
    if (watchReady) {
        readyWatch = std::make_unique<ReadyWatch>(*mainWindow);
        readyWatch->ready = [&] {
            std::printf("ready-ns %lld\n", sinceStart());
            std::fflush(stdout);
            isReady = true;
            if (run != Run::Idle) {
                if (!waitForPlays || playsRead)
                    mainWindow->done(0);
                return;
            }
            // The helper looks around for pads for three seconds after it starts.
            QTimer::singleShot(4000, mainWindow.get(), [&, idleSeconds] {
                const qint64 helper = pads ? pads->helperProcessId() : 0;
                if (pads && helper == 0)
                    qFatal("the pad helper does not run");
                const double ownBefore = ownProcessorMs();
                const double helperBefore = helper ? processorMs(helper) : 0;
                QTimer::singleShot(idleSeconds * 1000, mainWindow.get(),
                                   [&, helper, ownBefore, helperBefore] {
                                       report("idle_program_cpu_ms", ownProcessorMs() - ownBefore);
                                       report("idle_helper_cpu_ms",
                                              helper ? processorMs(helper) - helperBefore : 0);
                                       mainWindow->done(0);
                                   });
            });
        };
    }
    struct PaintWatch final : QObject
    {
        Form_Main* window = nullptr;
        bool painted = false;
        bool quit = true;
        std::function<long long()> elapsed;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::Paint && !painted) {
                painted = true;
                QTimer::singleShot(0, window, [this] {
                    std::printf("first-paint-ns %lld\nwindow %d %d\n", elapsed(), window->width(),
                                window->height());
                    std::fflush(stdout);
                    if (quit)
                        window->done(0);
                });
            }
            return false;
        }
    } watch;
    watch.window = mainWindow.get();
    watch.quit = !watchReady;
    watch.elapsed = sinceStart;
    mainWindow->installEventFilter(&watch);
    mainWindow->exec();
    // EXIT as the program ends after it: the window goes, with whatever it still does.
    readyWatch.reset();
    const qint64 exitStart = monotonicNs();
    mainWindow.reset();
    std::printf("exit-wait-ns %lld\n", static_cast<long long>(monotonicNs() - exitStart));
    std::fflush(stdout);
    return 0;
}

// The installation as start-up leaves it, with services that never open a message box.
struct Prepared
{
    explicit Prepared(const QString& appDir)
    {
        StartUp::Stages stages;
        stages.createConfig = [](ProgramState&, Services&) { qFatal("NEO.INI is missing"); };
        stages.validatePaths = [](ProgramState& state, Services&) {
            const QString failure = PathRules::firstFailureMessage(state);
            if (!failure.isEmpty())
                qFatal("%s", qPrintable(failure));
        };
        StartUp::prepare(state, services, appDir, stages);
    }

    ProgramState state;
    BenchFixtures::SilentMessages messages;
    BenchFixtures::NoLauncher launcher;
    BenchFixtures::NoKeyNames keyNames;
    IniStore ini;
    Services services{messages, launcher, keyNames, ini};
};

// The same with its main window shown and its list filled.
struct Program : Prepared
{
    explicit Program(const QString& appDir) : Prepared(appDir)
    {
        window = std::make_unique<Form_Main>(state, services);
        window->show();
        list = window->findChild<ListBox*>(QStringLiteral("ListGame"));
        waitForList();
    }

    // The list may be filled after the window has been shown.
    void waitForList()
    {
        const qint64 start = monotonicNs();
        while ((list->count() == 0 || !window->isVisible()) && millisecondsSince(start) < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    void checkSilent() const
    {
        if (messages.count != 0)
            qFatal("the program showed %d messages", messages.count);
    }

    std::unique_ptr<Form_Main> window;
    ListBox* list = nullptr;
};

void reportSeries(const char* name, const std::vector<double>& values)
{
    std::printf("%s", name);
    for (double value : values)
        std::printf(" %.3f", value);
    std::printf("\n");
    std::fflush(stdout);
}

int moveDown(const QString& appDir, int steps)
{
    Program program(appDir);
    auto* picture = program.window->findChild<ImageBox*>(QStringLiteral("ImageRoms"));
    const QSize area = picture->size() * picture->devicePixelRatioF();
    program.list->setFocus();
    std::vector<double> withScreenshot, baseline, everyStep;
    for (int step = 0; step < steps; ++step) {
        const qint64 start = monotonicNs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(program.list, &press);
        QApplication::sendEvent(program.list, &release);
        QCoreApplication::processEvents();
        const double took = millisecondsSince(start);
        everyStep.push_back(took);
        const int row = program.list->currentRow();
        if (row != step + 1)
            qFatal("the selection is at %d after %d steps", row, step + 1);
        if (row % 10 != 0)
            continue;
        withScreenshot.push_back(took);
        const QString path =
            program.state.ScreenshotDir + program.list->text(row) + QStringLiteral(".bmp");
        const qint64 decodeStart = monotonicNs();
        const QImage scaled =
            QImage(path).scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        baseline.push_back(millisecondsSince(decodeStart));
        if (scaled.isNull())
            qFatal("cannot decode %s", qPrintable(path));
    }
    program.checkSilent();
    reportSeries("step_with_screenshot_ms", withScreenshot);
    reportSeries("decode_and_scale_ms", baseline);
    reportSeries("every_step_ms", everyStep);
    return 0;
}

// The first moves a user makes after start-up: down, then Page Down, End, up and Home by
// turns (Home to come back to games with screenshots), each step timed to its game shown.
int moves(const QString& appDir, int steps)
{
    Program program(appDir);
    program.list->setFocus();
    const Qt::Key pattern[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,     Qt::Key_Down,
                               Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End,
                               Qt::Key_Up,   Qt::Key_Home};
    std::vector<double> everyStep;
    for (int step = 0; step < steps; ++step) {
        const Qt::Key key = pattern[step % std::size(pattern)];
        const qint64 start = monotonicNs();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(program.list, &press);
        QApplication::sendEvent(program.list, &release);
        QCoreApplication::processEvents();
        everyStep.push_back(millisecondsSince(start));
        if (key == Qt::Key_End && program.list->currentRow() != program.list->count() - 1)
            qFatal("End left the selection at %d", program.list->currentRow());
    }
    program.checkSilent();
    reportSeries("every_step_ms", everyStep);
    return 0;
}

int saveAll(const QString& appDir, int rounds)
{
    Program program(appDir);
    auto* saveAllButton = program.window->findChild<QPushButton*>(QStringLiteral("Button_SaveAll"));
    auto* vsync = program.window->findChild<TriStateCheckBox*>(QStringLiteral("CheckVsync"));
    const QString file = program.state.configFile();
    std::vector<double> saves, baseline;
    for (int round = 0; round < rounds; ++round) {
        // A value that differs every round, so that every round has the file to write.
        vsync->setValue(round % 2);
        QCoreApplication::processEvents();
        const qint64 start = monotonicNs();
        saveAllButton->click();
        QCoreApplication::processEvents();
        saves.push_back(millisecondsSince(start));

        const qint64 baseStart = monotonicNs();
        bool ok = false;
        const QByteArray bytes = AtomicFile::read(file, &ok);
        if (!ok || !AtomicFile::write(file, bytes).written)
            qFatal("cannot rewrite %s", qPrintable(file));
        baseline.push_back(millisecondsSince(baseStart));
    }
    program.checkSilent();
    reportSeries("save_all_ms", saves);
    reportSeries("read_write_ms", baseline);
    return 0;
}

double readdirAndSort(const QString& directory)
{
    const QByteArray path = QFile::encodeName(directory);
    const qint64 start = monotonicNs();
    const std::vector<std::string> names = BenchFixtures::readdirAndSort(path);
    const double took = millisecondsSince(start);
    if (names.size() < 3)
        qFatal("%s is empty", path.constData());
    return took;
}

int changeDirectory(const QString& appDir, const QString& otherRomDir, int rounds)
{
    Program program(appDir);
    const QString romDirs[] = {otherRomDir, program.state.RomDir};
    const int expected = program.list->count();
    auto* changeButton = program.window->findChild<QPushButton*>(QStringLiteral("Button_Set"));
    std::vector<double> changes, baseline;
    for (int round = 0; round < rounds; ++round) {
        const QString target = romDirs[round % 2];
        qint64 start = 0;
        // The dialog is modal: its OK is pressed from the event loop it runs.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                qFatal("no path setup dialog");
            dialog->findChild<PathLabel*>(QStringLiteral("Label_PathZipRom"))->setPath(target);
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("Button_Ok"));
            start = monotonicNs();
            ok->click();
        });
        changeButton->click();
        QCoreApplication::processEvents();
        changes.push_back(millisecondsSince(start));
        if (program.list->count() != expected || program.state.RomDir != target)
            qFatal("the list holds %d games from %s", int(program.list->count()),
                   qPrintable(program.state.RomDir));
        // The floor: listing and sorting the directory, and writing NEO.INI once (the change
        // has its three directories to store), atomically as the program writes it.
        bool read = false;
        const QByteArray ini = AtomicFile::read(program.state.configFile(), &read);
        if (!read)
            qFatal("cannot read NEO.INI");
        const double listing = readdirAndSort(target);
        const qint64 writeStart = monotonicNs();
        if (!AtomicFile::write(program.state.configFile(), ini).written)
            qFatal("cannot rewrite NEO.INI");
        baseline.push_back(listing + millisecondsSince(writeStart));
    }
    program.checkSilent();
    reportSeries("change_directory_ms", changes);
    reportSeries("readdir_sort_write_ms", baseline);
    return 0;
}

qint64 processCpuNs()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The check a start makes of the listing it was handed from the cache, against the ROM
// directory as it is: processor time and wall time, each round from a listing read afresh.
int checkListing(const QString& appDir, int rounds)
{
    const Prepared prepared(appDir);
    const ProgramState& state = prepared.state;
    const GameListCache cache(GameListCache::defaultFile());
    std::vector<double> cpu, wall;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<StringBlock> kept = cache.read(
            state.RomDir, Emulator::romPattern(), FileSystem::directoryStamp(state.RomDir));
        if (!kept)
            qFatal("no listing kept for %s", qPrintable(state.RomDir));
        // On one thread, as a start checks it beside the window being built.
        const Parallel::OneThread oneThread;
        const qint64 cpuStart = processCpuNs();
        const qint64 start = monotonicNs();
        if (!FileSystem::holdsExactly(state.RomDir, Emulator::romPattern(), *kept))
            qFatal("the kept listing of %s differs", qPrintable(state.RomDir));
        wall.push_back(millisecondsSince(start));
        cpu.push_back(double(processCpuNs() - cpuStart) / 1e6);
    }
    reportSeries("check_cpu_ms", cpu);
    reportSeries("check_ms", wall);
    return 0;
}

// The steps of reading a ROM directory's game list, each timed alone (wall milliseconds): the
// floor of readdir and a strcasecmp sort, the listing, the game names, the check of a kept
// listing and the reading of one.
int listPhases(const QString& romDir, int rounds)
{
    const QString pattern = Emulator::romPattern();
    std::vector<double> floor, listing, names, check, kept;
    // The directory's listing kept as a start keeps it, to be read back each round.
    const QTemporaryDir cacheFolder;
    const GameListCache cache(cacheFolder.filePath(QStringLiteral("game-list")));
    const FileStamp stamp = FileSystem::directoryStamp(romDir);
    if (!cache.write(romDir, pattern, stamp,
                     std::max(stamp.modified, stamp.changed) + FileStamp::TrustedAfterNs,
                     FileSystem::listFilesInBlock(romDir, pattern)))
        qFatal("cannot keep the listing of %s", qPrintable(romDir));
    for (int round = 0; round < rounds; ++round) {
        floor.push_back(readdirAndSort(romDir));
        qint64 start = monotonicNs();
        const StringBlock archives = FileSystem::listFilesInBlock(romDir, pattern);
        listing.push_back(millisecondsSince(start));
        start = monotonicNs();
        const StringBlock gameNames = gameNamesFromArchives(archives);
        names.push_back(millisecondsSince(start));
        start = monotonicNs();
        if (!FileSystem::holdsExactly(romDir, pattern, archives))
            qFatal("the listing of %s differs", qPrintable(romDir));
        check.push_back(millisecondsSince(start));
        if (gameNames.size() != archives.size())
            qFatal("the game names of %s went wrong", qPrintable(romDir));
        start = monotonicNs();
        const std::optional<StringBlock> read = cache.read(romDir, pattern, stamp);
        kept.push_back(millisecondsSince(start));
        if (!read || *read != archives)
            qFatal("the kept listing of %s was not read back", qPrintable(romDir));
    }
    reportSeries("readdir_sort_ms", floor);
    reportSeries("list_files_ms", listing);
    reportSeries("game_names_ms", names);
    reportSeries("check_ms", check);
    reportSeries("read_kept_ms", kept);
    return 0;
}

// The favourites and the history of an installation of games games, and a journal to fold.
int writePlays(const QString& root, int games, int favouriteCount, int plays)
{
    const QStringList names = BenchFixtures::gameNames(games);
    Favourites favourites;
    for (int i = 0; i < favouriteCount; ++i)
        favourites.mark(names.at(int(qint64(i) * games / favouriteCount)), true);
    if (!favourites.save(root + QStringLiteral("data/vantrel/favourites")).written)
        qFatal("the favourites were not written");
    const QString state = root + QStringLiteral("state/vantrel/");
    QDir().mkpath(state);
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(plays) * 60000;
    const auto line = [&](int play) {
        return PlayJournal::recordPrefix(QByteArray::number(play), std::chrono::seconds(5),
                                         names.at(play % games)) +
               ' ' + QByteArray::number(start + qint64(play) * 60000) + ' ' +
               QByteArray::number(start + qint64(play) * 60000 + 30000) + " exit 0 0\n";
    };
    QByteArray journal;
    for (int play = 0; play < plays; ++play)
        journal += line(play);
    if (!AtomicFile::write(state + QStringLiteral("plays"), journal).written)
        qFatal("the journal was not written");
    if (!PlayHistory::fold(state + QStringLiteral("history"), state + QStringLiteral("plays"))
             .messages.isEmpty())
        qFatal("the history was not written");
    QByteArray later = AtomicFile::read(state + QStringLiteral("plays"));
    for (int play = plays; play < plays + 10; ++play)
        later += line(play);
    QFile::remove(state + QStringLiteral("plays"));
    if (!AtomicFile::write(root + QStringLiteral("journal-new"), later).written)
        qFatal("the journal was not written");
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: vantrel_program_probe fixture|roms|spawn|first-paint|ready|idle|move-down|"
                 "moves|save-all|list-phases|check-listing|change-dir ...\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "spawn")
        return spawnAndMeasure(argc - 2, argv + 2);
    if (command == "fixture" && argc == 4) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the pictures are drawn with text on them
        QGuiApplication application(argc, argv);
        BenchFixtures::writeInstallation(directoryArgument(argv[2]), std::atoi(argv[3]), true);
        return 0;
    }
    if (command == "plays" && argc == 6) {
        QCoreApplication application(argc, argv);
        return writePlays(directoryArgument(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                          std::atoi(argv[5]));
    }
    if (command == "roms" && argc == 4) {
        QCoreApplication application(argc, argv);
        BenchFixtures::writeRomDirectory(directoryArgument(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    WarmUp warmUp;
    QApplication application(argc, argv);
    warmUp.afterFirstFrame([] { QApplication::setWindowIcon(Pictures::applicationIcon()); });
    const QString appDir = QFile::decodeName(argv[2]);
    const auto run = [&] {
        if (command == "first-paint")
            return firstPaint(appDir, Run::FirstPaint);
        if (command == "ready")
            return firstPaint(appDir, Run::Ready);
        if (command == "idle" && argc == 4)
            return firstPaint(appDir, Run::Idle, std::atoi(argv[3]));
        if (command == "move-down" && argc == 4)
            return moveDown(appDir, std::atoi(argv[3]));
        if (command == "moves" && argc == 4)
            return moves(appDir, std::atoi(argv[3]));
        if (command == "save-all" && argc == 4)
            return saveAll(appDir, std::atoi(argv[3]));
        if (command == "list-phases" && argc == 4)
            return listPhases(directoryArgument(argv[2]), std::atoi(argv[3]));
        if (command == "check-listing" && argc == 4)
            return checkListing(appDir, std::atoi(argv[3]));
        if (command == "change-dir" && argc == 5)
            return changeDirectory(appDir, directoryArgument(argv[3]), std::atoi(argv[4]));
        return usage();
    };
    const int result = run();
    warmUp.finish();
    return result;
}
