// libFuzzer target over the reading of a per-game setting's stored text: any text, as UTF-8
// or as raw UTF-16 units (lone surrogates included), gives a number in the 16-bit range, or 0
// with inRange false, and never undefined behaviour on the way.
#include "fuzz/fuzz_check.h"
#include "games/game_settings.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = static_cast<qsizetype>(size - 1);
    const QString text = data[0] & 1 ? QString(reinterpret_cast<const QChar*>(bytes), length / 2)
                                     : QString::fromUtf8(bytes, length);

    bool inRange = false;
    const int value = GameSettings::valueFromText(text, &inRange);
    FUZZ_REQUIRE(value >= std::numeric_limits<qint16>::min() &&
                 value <= std::numeric_limits<qint16>::max());
    FUZZ_REQUIRE(inRange || value == 0);

    // Leading blanks are skipped, and the number read is read again from its own digits.
    bool blankInRange = false;
    FUZZ_REQUIRE(GameSettings::valueFromText(QStringLiteral(" \t") + text, &blankInRange) ==
                     value &&
                 blankInRange == inRange);
    bool againInRange = false;
    FUZZ_REQUIRE(GameSettings::valueFromText(QString::number(value), &againInRange) == value &&
                 againInRange);
    return 0;
}
