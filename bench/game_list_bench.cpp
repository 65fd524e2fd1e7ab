// Loading the game list from ROM directories of 1,000 to 100,000 archives, against listing the
// same directory with readdir and sorting the names.
#include "games/form_main.h"
#include "platform/list_box.h"
#include "startup/ini_store.h"
#include "startup/program_state.h"
#include "startup/services.h"

#include "platform/key_name_source.h"
#include "platform/message_service.h"
#include "platform/process_launcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

class SilentMessages final : public MessageService
{
public:
    void showMessage(const QString&, Style) override {}
};

class NoLauncher final : public ProcessLauncher
{
public:
    Result startDetached(const QString&, const QStringList&, const QString&) override { return {}; }
};

class NoKeyNames final : public KeyNameSource
{
public:
    QString keyName(int) const override { return {}; }
};

// A ROM directory of count archives with mixed-case extensions, and one other file for
// every ten archives.
const QString& romDirectory(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> directories;
    static std::map<int, QString> paths;
    auto& directory = directories[count];
    if (!directory) {
        directory = std::make_unique<QTemporaryDir>();
        const QString base = directory->path() + QLatin1Char('/');
        const char* extensions[] = {".zip", ".ZIP", ".Zip", ".zIp"};
        for (int i = 0; i < count; ++i) {
            QFile(base + QStringLiteral("game%1").arg(i) + QLatin1String(extensions[i % 4]))
                .open(QIODevice::WriteOnly);
            if (i % 10 == 0)
                QFile(base + QStringLiteral("notes%1.txt").arg(i)).open(QIODevice::WriteOnly);
        }
        paths[count] = base;
    }
    return paths[count];
}

void readdirAndSort(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(romDirectory(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* handle = ::opendir(path.constData());
        while (const dirent* entry = ::readdir(handle))
            names.emplace_back(entry->d_name);
        ::closedir(handle);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return ::strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(names.data());
    }
}

void loadGameList(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir appDir;
    ProgramState programState;
    programState.AppDir = appDir.path() + QLatin1Char('/');
    programState.RomDir = romDirectory(count);
    programState.ScreenshotDir = appDir.path() + QLatin1Char('/');
    SilentMessages messages;
    NoLauncher launcher;
    NoKeyNames keyNames;
    IniStore ini;
    Services services{messages, launcher, keyNames, ini};
    Form_Main window(programState, services);
    auto* list = window.findChild<ListBox*>(QStringLiteral("ListGame"));
    for (auto _ : state) {
        window.Form_Load();
        benchmark::DoNotOptimize(list->count());
    }
    if (list->count() != count)
        state.SkipWithError("the list does not hold every archive");
}

} // namespace

BENCHMARK(readdirAndSort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(loadGameList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
