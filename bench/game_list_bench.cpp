// Loading the game list from ROM directories of 1,000 to 100,000 archives, against listing the
// same directory with readdir and sorting the names.
#include "bench/bench_fixtures.h"
#include "controls/gui/list_box.h"
#include "games/game_list_cache.h"
#include "games/gui/form_main.h"
#include "launch/emulator.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <optional>

namespace {

// A ROM directory of count archives with mixed-case extensions and one other file for every
// ten archives, made once per count for the whole run.
const QString& romDirectory(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> directories;
    static std::map<int, QString> paths;
    auto& directory = directories[count];
    if (!directory) {
        directory = std::make_unique<QTemporaryDir>();
        paths[count] = directory->path() + QLatin1Char('/');
        BenchFixtures::writeRomDirectory(paths[count], count);
    }
    return paths[count];
}

void readdirAndSort(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(romDirectory(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchFixtures::readdirAndSort(path).data());
}

void loadGameList(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir appDir;
    ProgramState programState;
    programState.AppDir = appDir.path() + QLatin1Char('/');
    programState.RomDir = romDirectory(count);
    programState.ScreenshotDir = programState.AppDir;
    BenchFixtures::SilentMessages messages;
    BenchFixtures::NoLauncher launcher;
    BenchFixtures::NoKeyNames keyNames;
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

// The kept listing of a directory of count archives, written once per count.
const QString& keptListing(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> files;
    auto& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        files[count] = folder->filePath(QStringLiteral("game-list"));
        const QString& directory = romDirectory(count);
        const FileStamp stamp = FileSystem::directoryStamp(directory);
        GameListCache(files[count])
            .write(directory, Emulator::romPattern(), stamp,
                   std::max(stamp.modified, stamp.changed) + FileStamp::TrustedAfterNs,
                   FileSystem::listFiles(directory, Emulator::romPattern()));
    }
    return files[count];
}

// The kept listing read and checked, as start-up reads it before it lists the directory.
void readKeptListing(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const QString& directory = romDirectory(count);
    const GameListCache cache(keptListing(count));
    const FileStamp stamp = FileSystem::directoryStamp(directory);
    for (auto _ : state) {
        const std::optional<StringBlock> kept =
            cache.read(directory, Emulator::romPattern(), stamp);
        if (!kept || kept->size() != count)
            state.SkipWithError("the kept listing was not taken");
        benchmark::DoNotOptimize(kept);
    }
}

// Its baseline: the file's bytes, which any reading of it must take in.
void readKeptListingBytes(benchmark::State& state)
{
    const QString& file = keptListing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QFile kept(file);
        if (!kept.open(QIODevice::ReadOnly))
            state.SkipWithError("no kept listing");
        benchmark::DoNotOptimize(kept.readAll().size());
    }
}

} // namespace

BENCHMARK(readKeptListingBytes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(readKeptListing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(readdirAndSort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(loadGameList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return BenchFixtures::runBenchmarks(argc, argv);
}
