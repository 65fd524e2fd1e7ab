// The INI store against the file operations it cannot do without: a cached read against
// one stat(), a read after a change against reading the bytes, and a batch edit of every game
// against reading and atomically writing the file once. Build in Release.

#include "common/ini_store.h"
#include "platform/atomic_file.h"
#include "platform/file_stamp.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int GameCount = 10000;

const QStringList& keyNames()
{
    static const QStringList keys{QStringLiteral("VideoMode"), QStringLiteral("VSync"),
                                  QStringLiteral("ScanLines"), QStringLiteral("FrameSkip"),
                                  QStringLiteral("ForceJoy"),  QStringLiteral("SkipAnalyse")};
    return keys;
}

QStringList gameNames(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("GAME%1").arg(i, 5, 10, QLatin1Char('0')));
    return names;
}

// A NEO.INI as the program leaves it: the directories first, then six keys per game.
QByteArray generatedIni(int games)
{
    QByteArray bytes = QByteArrayLiteral("[Path]\r\nNeoGeo=/home/player/neorage/\r\n"
                                         "Roms=/home/player/roms/\r\nBmp=/home/player/bmp/\r\n");
    const QStringList names = gameNames(games);
    for (int i = 0; i < games; ++i) {
        bytes += '[' + names.at(i).toUtf8() + "]\r\n";
        for (qsizetype k = 0; k < keyNames().size(); ++k)
            bytes += keyNames().at(k).toUtf8() + '=' + QByteArray::number((i + k) % 3) + "\r\n";
    }
    return bytes;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

class IniFile
{
public:
    explicit IniFile(const QByteArray& contents)
        : m_path(m_directory.filePath(QStringLiteral("NEO.INI"))),
          m_native(QFile::encodeName(m_path)), m_size(contents.size())
    {
        AtomicFile::write(m_path, contents);
    }

    const QString& path() const { return m_path; }
    const char* native() const { return m_native.constData(); }

    // Rewrites the last byte in place, keeping size and inode: a hand edit that only the
    // times (or, within one clock tick, only the contents) give away.
    void changeInPlace()
    {
        const int fd = ::open(native(), O_WRONLY | O_CLOEXEC);
        m_flip = m_flip == '0' ? '1' : '0';
        if (fd < 0 || ::pwrite(fd, &m_flip, 1, m_size - 3) != 1)
            std::abort();
        ::close(fd);
    }

    // The store does not trust the times of a file changed within the file systems' coarsest
    // clock tick and reads it again; a benchmark of the steady state waits that out.
    static void letSettle()
    {
        std::this_thread::sleep_for(std::chrono::nanoseconds(FileStamp::TrustedAfterNs) +
                                    std::chrono::milliseconds(100));
    }

private:
    QTemporaryDir m_directory;
    QString m_path;
    QByteArray m_native;
    qsizetype m_size;
    char m_flip = '1';
};

// (a) A read of an unchanged file.
void BM_StatBaseline(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    for (auto _ : state) {
        struct stat info;
        benchmark::DoNotOptimize(::stat(file.native(), &info));
    }
}

void BM_ReadUnchanged(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    const QStringList names = gameNames(GameCount);
    const QString key = QStringLiteral("FrameSkip");
    IniStore store;
    IniFile::letSettle();
    store.ReadIniValue(names.first(), key, file.path());
    int game = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.ReadIniValue(names.at(game), key, file.path()));
        game = (game + 7919) % GameCount;
    }
}

// (b) The first read after a change.
void BM_ReadBytesBaseline(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    for (auto _ : state) {
        state.PauseTiming();
        file.changeInPlace();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AtomicFile::read(file.path()));
    }
}

// A lookup searches the file only as far as the first section of the name, so the game read
// moves through the file: on average half of it is searched.
void BM_ReadAfterChange(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    const QStringList names = gameNames(GameCount);
    const QString key = QStringLiteral("FrameSkip");
    IniStore store;
    store.ReadIniValue(names.first(), key, file.path());
    int game = 0;
    for (auto _ : state) {
        state.PauseTiming();
        file.changeInPlace();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.ReadIniValue(names.at(game), key, file.path()));
        game = (game + 7919) % GameCount;
    }
}

// The worst case: a name that is not there, so every header is found and indexed.
void BM_ReadMissingAfterChange(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    const QString missing = QStringLiteral("NOSUCHGAME");
    const QString key = QStringLiteral("FrameSkip");
    IniStore store;
    store.ReadIniValue(missing, key, file.path());
    for (auto _ : state) {
        state.PauseTiming();
        file.changeInPlace();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.ReadIniValue(missing, key, file.path()));
    }
}

// (c) Six keys of every game set in one edit, written once.
void BM_ReadWriteBaseline(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    for (auto _ : state) {
        const QByteArray bytes = AtomicFile::read(file.path());
        benchmark::DoNotOptimize(AtomicFile::write(file.path(), bytes));
    }
}

void BM_EditAllGames(benchmark::State& state)
{
    IniFile file(generatedIni(GameCount));
    const QStringList names = gameNames(GameCount);
    const QString values[2] = {QStringLiteral("0"), QStringLiteral("1")};
    IniStore store;
    store.ReadIniValue(names.first(), keyNames().first(), file.path());
    int round = 0;
    for (auto _ : state) {
        const QString& value = values[round++ % 2];
        const IniStore::WriteResult result =
            store.edit(file.path(), [&](IniDocument& document, QString&) {
                for (const QString& game : names) {
                    for (const QString& key : keyNames())
                        document.setValue(game, key, value);
                }
                return true;
            });
        if (!result.written)
            state.SkipWithError("the edit was not written");
    }
}

// Scaling: one setValue per game and the bytes put together, without the disk, for files of
// growing size; the time per game should not grow with the file.
void BM_DocumentSetValuePerGame(benchmark::State& state)
{
    const int games = static_cast<int>(state.range(0));
    const IniDocument parsed(generatedIni(games));
    const QStringList names = gameNames(games);
    const QString key = QStringLiteral("VSync");
    for (auto _ : state) {
        IniDocument document = parsed;
        for (const QString& game : names)
            document.setValue(game, key, QStringLiteral("7"));
        benchmark::DoNotOptimize(document.toBytes());
    }
    state.SetItemsProcessed(state.iterations() * games);
}

// Every header found and indexed: what a lookup of a missing name costs on a fresh document.
void BM_DocumentParse(benchmark::State& state)
{
    const QByteArray bytes = generatedIni(static_cast<int>(state.range(0)));
    const QString missing = QStringLiteral("NOSUCHGAME");
    for (auto _ : state) {
        const IniDocument document(bytes);
        benchmark::DoNotOptimize(document.value(missing, missing));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Files that are not INI files at all must not stall the program.
void BM_ParseRandom50MB(benchmark::State& state)
{
    const QByteArray bytes = randomBytes(50 * 1024 * 1024);
    const QString missing = QStringLiteral("NOSUCHGAME");
    for (auto _ : state) {
        const IniDocument document(bytes);
        benchmark::DoNotOptimize(document.value(missing, missing));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ParseOneLine1MB(benchmark::State& state)
{
    const QByteArray bytes = "[a]\r\nk=" + QByteArray(1024 * 1024, 'v');
    for (auto _ : state) {
        const IniDocument document(bytes);
        benchmark::DoNotOptimize(document.value(QStringLiteral("a"), QStringLiteral("k")));
    }
}

} // namespace

#define VANTREL_BENCHMARK(function)                                                                \
    BENCHMARK(function)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)

VANTREL_BENCHMARK(BM_StatBaseline);
VANTREL_BENCHMARK(BM_ReadUnchanged);
VANTREL_BENCHMARK(BM_ReadBytesBaseline);
VANTREL_BENCHMARK(BM_ReadAfterChange);
VANTREL_BENCHMARK(BM_ReadMissingAfterChange);
VANTREL_BENCHMARK(BM_ReadWriteBaseline);
VANTREL_BENCHMARK(BM_EditAllGames);
VANTREL_BENCHMARK(BM_DocumentSetValuePerGame)->Arg(10000)->Arg(100000);
VANTREL_BENCHMARK(BM_DocumentParse)->Arg(10000)->Arg(100000);
VANTREL_BENCHMARK(BM_ParseRandom50MB)->Unit(benchmark::kMillisecond);
VANTREL_BENCHMARK(BM_ParseOneLine1MB);

BENCHMARK_MAIN();
