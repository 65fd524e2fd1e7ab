// libFuzzer target over the emulator's option string: whatever the six values, even ones no
// control can hold, the string is option fragments one blank apart, at most one from each
// group and in the fixed order, with no blank at either end.
#include "fuzz/fuzz_check.h"
#include "games/emulator_options.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t values[6] = {};
    std::memcpy(values, data, qMin(size, sizeof values));
    EmulatorOptions options;
    options.videoMode = values[0];
    options.frameSkip = values[1];
    options.scanLines = values[2];
    options.vsync = values[3];
    options.forceJoy = values[4];
    options.skipAnalyse = values[5];

    const QString text = BuildEmulatorOptions(options);
    static const QRegularExpression shape(QStringLiteral(
        "^((-vga|-modex)( |$))?(-f[1-9][0-9]*( |$))?((-s|-s25|-s50|-s100)( |$))?(-v( |$))?"
        "(-j( |$))?(-noanalyse)?$"));
    FUZZ_REQUIRE(shape.match(text).hasMatch());
    FUZZ_REQUIRE(!text.endsWith(QLatin1Char(' ')));
    FUZZ_REQUIRE(text.contains(QStringLiteral("-f")) == (options.frameSkip > 0));
    return 0;
}
