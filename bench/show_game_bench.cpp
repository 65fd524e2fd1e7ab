// Showing a game with a 640 x 480 screenshot (BMP, JPEG) on a NEO.INI of 10,000 sections,
// against decoding that picture and scaling it to the picture area; and looking up a game
// that has no screenshot in a screenshot directory of 10,000 files (the game's BMP, then the
// pack's other formats, and for a clone its parent's), against one stat().
// Build in Release.

#include "bench/bench_fixtures.h"
#include "controls/gui/controls.h"
#include "games/game_titles.h"
#include "games/screenshot_lookup.h"
#include "platform/file_system.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace {

using BenchFixtures::Installation;
using BenchFixtures::PictureFormat;

Installation& installation()
{
    return BenchFixtures::sharedInstallation("pictures", {.games = 10000, .screenshots = true});
}

// Two games whose screenshots have the format, so that every round shows another game.
std::pair<int, int> rowsWith(PictureFormat format)
{
    return format == PictureFormat::Bmp ? std::pair{20, 40} : std::pair{10, 30};
}

PictureFormat formatOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? PictureFormat::Bmp : PictureFormat::Jpeg;
}

// The selection moves with the list's signals held back, then the list's Click runs alone:
// the measured part is what the window does for a selection, not the list view's own work.
void BM_ShowGameWithScreenshot(benchmark::State& state)
{
    Installation& fixture = installation();
    ListBox& list = fixture.list();
    const auto [first, second] = rowsWith(formatOf(state));
    int row = first;
    for (auto _ : state) {
        state.PauseTiming();
        row = row == first ? second : first;
        {
            const QSignalBlocker blocker(list);
            list.setCurrentRow(row);
        }
        state.ResumeTiming();
        emit list.Click();
    }
    QApplication::processEvents();
}

void BM_DecodeAndScaleBaseline(benchmark::State& state)
{
    Installation& fixture = installation();
    auto* picture = fixture.control<ImageBox>("ImageRoms");
    const QSize area = picture->size() * picture->devicePixelRatioF();
    const auto [first, second] = rowsWith(formatOf(state));
    const QString paths[] = {
        fixture.state.ScreenshotDir + BenchFixtures::gameName(first) + QStringLiteral(".bmp"),
        fixture.state.ScreenshotDir + BenchFixtures::gameName(second) + QStringLiteral(".bmp")};
    int round = 0;
    for (auto _ : state) {
        QImage image(paths[++round % 2]);
        const QImage scaled = image.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            state.SkipWithError("the picture did not decode");
        benchmark::DoNotOptimize(scaled.constBits());
    }
}

const QString& screenshotDirectory()
{
    static QTemporaryDir directory;
    static const QString path = [] {
        const QString base = directory.path() + QLatin1Char('/');
        for (int i = 0; i < 10000; ++i) {
            QFile file(base + BenchFixtures::gameName(i * 10) + QStringLiteral(".bmp"));
            file.open(QIODevice::WriteOnly);
        }
        return base;
    }();
    return path;
}

// Argument 0: a game the title table does not know; 1: a clone, whose parent's names are
// looked up too.
void BM_FindMissingScreenshot(benchmark::State& state)
{
    const QString& directory = screenshotDirectory();
    const QString game =
        state.range(0) == 0 ? BenchFixtures::gameName(12345) : QStringLiteral("KOF98A");
    const GameTitles& titles = GameTitles::builtIn();
    for (auto _ : state) {
        const QString found = findScreenshot(directory, game, titles);
        if (!found.isEmpty())
            state.SkipWithError("a screenshot was found that does not exist");
    }
}

void BM_StatBaseline(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(
        screenshotDirectory() + BenchFixtures::gameName(12345) + QStringLiteral(".bmp"));
    struct stat info;
    for (auto _ : state)
        benchmark::DoNotOptimize(::stat(path.constData(), &info));
}

// Argument 0: BMP, 1: JPEG.
VANTREL_BENCHMARK(BM_DecodeAndScaleBaseline)->Arg(0)->Arg(1);
VANTREL_BENCHMARK(BM_ShowGameWithScreenshot)->Arg(0)->Arg(1);
VANTREL_BENCHMARK(BM_StatBaseline);
VANTREL_BENCHMARK(BM_FindMissingScreenshot)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    return BenchFixtures::runBenchmarks(argc, argv);
}
