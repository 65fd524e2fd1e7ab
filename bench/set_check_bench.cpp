// The set check: 40,000 archives of twenty members each checked on one thread (their central
// directories read, every set compared with its reference), the first time and with the
// directories kept from the last check, against opening each archive and reading its tail,
// which any reader of a ZIP directory must do; and `vantrel --check` of a 300-set folder from
// exec to exit, against `vantrel --version`, the program's start and end alone.
#include "bench/bench_fixtures.h"
#include "games/set_check.h"
#include "platform/time_zone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

extern char** environ;

namespace {

constexpr int Members = 20;

// A ROM folder of count archives "s000000.zip", each of twenty members of 64 bytes, and the
// reference that knows their sets, made once per count.
struct Folder
{
    std::unique_ptr<QTemporaryDir> directory;
    QString path;
    QStringList archives;
    SetCheck::Reference reference;
};

QByteArray archiveOf(const QString& set, SetCheck::SetFacts* facts)
{
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    QList<QByteArray> data;
    for (int member = 0; member < Members; ++member) {
        const QString name = QStringLiteral("%1.r%2").arg(set).arg(member, 2, 10, QLatin1Char('0'));
        QByteArray bytes =
            (name + QStringLiteral(" of the benchmark's sets ")).toUtf8().leftJustified(64, '.');
        data.append(bytes);
        zip_file_add(
            archive, name.toUtf8().constData(),
            zip_source_buffer(archive, data.last().constData(), zip_uint64_t(bytes.size()), 0), 0);
        SetCheck::RomFact rom;
        rom.name = name;
        rom.size = bytes.size();
        rom.crc = quint32(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
        rom.hasCrc = true;
        facts->roms.append(rom);
    }
    zip_close(archive);
    zip_source_open(target);
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    zip_source_read(target, bytes.data(), stat.size);
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

const Folder& folder(int count)
{
    static std::map<int, Folder> folders;
    Folder& made = folders[count];
    if (!made.directory) {
        made.directory = std::make_unique<QTemporaryDir>();
        made.path = made.directory->path() + QLatin1Char('/');
        const auto name = std::make_shared<const QString>(QStringLiteral("the benchmark's sets"));
        for (int index = 0; index < count; ++index) {
            const QString set = QStringLiteral("s%1").arg(index, 6, 10, QLatin1Char('0'));
            SetCheck::SetFacts facts;
            facts.name = set;
            facts.reference = name;
            QFile file(made.path + set + QStringLiteral(".zip"));
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write(archiveOf(set, &facts));
            made.archives.append(set + QStringLiteral(".zip"));
            made.reference.add(std::move(facts));
        }
        // The check keeps only archives whose times are two seconds old.
        ::sleep(2);
    }
    return made;
}

// What any reader of the directories must do: open each archive and read its last 64 KiB.
void openAndReadTails(benchmark::State& state)
{
    const Folder& roms = folder(int(state.range(0)));
    QByteArray buffer(65536 + 22, Qt::Uninitialized);
    for (auto _ : state) {
        for (const QString& archive : roms.archives) {
            const int fd =
                ::open(QFile::encodeName(roms.path + archive).constData(), O_RDONLY | O_CLOEXEC);
            struct stat status;
            ::fstat(fd, &status);
            const off_t size = qMin<off_t>(status.st_size, buffer.size());
            benchmark::DoNotOptimize(
                ::pread(fd, buffer.data(), size_t(size), status.st_size - size));
            ::close(fd);
        }
    }
}

// The central directories alone, read with libzip, without comparing anything.
void readDirectories(benchmark::State& state)
{
    const Folder& roms = folder(int(state.range(0)));
    for (auto _ : state) {
        for (const QString& archive : roms.archives)
            benchmark::DoNotOptimize(SetCheck::readDirectory(roms.path + archive).members.size());
    }
}

void checkArchives(benchmark::State& state)
{
    const Folder& roms = folder(int(state.range(0)));
    for (auto _ : state) {
        const SetCheck::CheckResult result =
            SetCheck::checkFolder(roms.reference, {roms.path, QString(), QString()}, roms.archives);
        if (result.reports.size() != roms.archives.size() ||
            result.reports.first().verdict != SetCheck::Verdict::Good)
            state.SkipWithError("a set is not good");
    }
}

void checkArchivesKept(benchmark::State& state)
{
    const Folder& roms = folder(int(state.range(0)));
    QTemporaryDir cache;
    const SetCheck::CheckOptions options{roms.path, QString(),
                                         cache.filePath(QStringLiteral("set-check"))};
    SetCheck::checkFolder(roms.reference, options, roms.archives);
    if (!QFile::exists(options.keptFile))
        state.SkipWithError("nothing was kept");
    for (auto _ : state) {
        const SetCheck::CheckResult result =
            SetCheck::checkFolder(roms.reference, options, roms.archives);
        benchmark::DoNotOptimize(result.reports.size());
    }
}

// The program in a folder of its own with a NEO.INI naming a ROM folder of 300 archives named
// after sets of the built-in table, each holding its set's ROM names (a few bytes each).
struct Installation
{
    QTemporaryDir root;
    QString program;
};

const Installation& installation()
{
    static Installation made = [] {
        Installation folder;
        const QString root = folder.root.path() + QLatin1Char('/');
        for (const char* name : {"app", "roms", "emu", "shots"})
            QDir().mkpath(root + QLatin1String(name));
        folder.program = root + QStringLiteral("app/vantrel");
        QFile::copy(QStringLiteral(VANTREL_PROGRAM), folder.program);
        QFile::setPermissions(folder.program,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(root + QStringLiteral("app/NEO.INI"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Path]\r\nNeoGeo=%1emu/\r\nRoms=%1roms/\r\nBmp=%1shots/\r\n")
                      .arg(root)
                      .toUtf8());
        ini.close();
        QList<SetCheck::SetFacts> sets = SetCheck::Reference::builtIn().sets();
        std::sort(sets.begin(), sets.end(),
                  [](const SetCheck::SetFacts& a, const SetCheck::SetFacts& b) {
                      return a.name < b.name;
                  });
        for (int index = 0; index < 300; ++index) {
            SetCheck::SetFacts facts;
            const QString set =
                index < sets.size() ? sets.at(index).name : QStringLiteral("extra%1").arg(index);
            QFile file(root + QStringLiteral("roms/") + set + QStringLiteral(".zip"));
            file.open(QIODevice::WriteOnly);
            file.write(archiveOf(set, &facts));
        }
        ::sleep(2);
        return folder;
    }();
    return made;
}

// Runs the program with arguments, its output thrown away, and waits for its end.
void runProgram(const QString& program, const std::vector<std::string>& arguments,
                const QString& cache)
{
    std::vector<std::string> words{QFile::encodeName(program).toStdString()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string cacheSetting = "XDG_CACHE_HOME=" + QFile::encodeName(cache).toStdString();
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "XDG_CACHE_HOME=", 15) != 0 &&
            std::strncmp(*variable, "DISPLAY=", 8) != 0)
            environment.push_back(*variable);
    }
    environment.push_back(const_cast<char*>(cacheSetting.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(child, &status, 0);
}

void programVersion(benchmark::State& state)
{
    const Installation& folder = installation();
    for (auto _ : state)
        runProgram(folder.program, {"--version"}, folder.root.filePath(QStringLiteral("cache")));
}

// The first check of the folder: nothing kept (a cache folder of its own each time).
void checkCommandFirst(benchmark::State& state)
{
    const Installation& folder = installation();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString cache = folder.root.filePath(QStringLiteral("first%1").arg(run++));
        state.ResumeTiming();
        runProgram(folder.program, {"--check"}, cache);
    }
}

// The check again, the folder unchanged: the directories kept from the last one.
void checkCommandKept(benchmark::State& state)
{
    const Installation& folder = installation();
    const QString cache = folder.root.filePath(QStringLiteral("kept"));
    runProgram(folder.program, {"--check"}, cache);
    for (auto _ : state)
        runProgram(folder.program, {"--check"}, cache);
}

} // namespace

VANTREL_BENCHMARK(openAndReadTails)->Arg(40000);
VANTREL_BENCHMARK(readDirectories)->Arg(40000);
VANTREL_BENCHMARK(checkArchives)->Arg(40000);
VANTREL_BENCHMARK(checkArchivesKept)->Arg(40000);
VANTREL_BENCHMARK(programVersion);
VANTREL_BENCHMARK(checkCommandFirst);
VANTREL_BENCHMARK(checkCommandKept);

int main(int argc, char** argv)
{
    // As the program's main does first.
    TimeZone::settleLookups();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
