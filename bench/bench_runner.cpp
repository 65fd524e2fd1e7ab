// The main of the Google Benchmark executables, kept apart from the fixtures so that the
// whole-program probe, which uses the fixtures, starts without the benchmark library.
#include "bench/bench_fixtures.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace BenchFixtures {

int runBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    releaseSharedInstallations();
    return 0;
}

} // namespace BenchFixtures
