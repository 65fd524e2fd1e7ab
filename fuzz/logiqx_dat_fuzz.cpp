// libFuzzer target over the reader of players' Logiqx DATs: whatever the bytes, it ends, takes
// the sets of a DAT it reads within its bounds, and a refused DAT gives no set at all.
#include "fuzz/fuzz_check.h"
#include "games/logiqx_dat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Telling a DAT by its head must not depend on anything past the head.
    (void)LogiqxDat::looksLikeDat(bytes.first(qMin(bytes.size(), LogiqxDat::HeadSize)));

    const LogiqxDat::Parsed parsed = LogiqxDat::parse(bytes);
    if (!parsed.error.isEmpty()) {
        FUZZ_REQUIRE(parsed.titles.size() == 0);
        FUZZ_REQUIRE(parsed.sets.size() == 0);
        return 0;
    }
    FUZZ_REQUIRE(parsed.titles.size() <= LogiqxDat::MaximumSets);
    // Every set with a title has its ROM facts, each within the bounds.
    FUZZ_REQUIRE(parsed.sets.size() == parsed.titles.size());
    for (const SetCheck::SetFacts& set : parsed.sets.sets()) {
        FUZZ_REQUIRE(parsed.titles.find(set.name) != nullptr);
        FUZZ_REQUIRE(set.roms.size() + set.biosSets.size() <= LogiqxDat::MaximumRomsPerSet);
        for (const SetCheck::RomFact& rom : set.roms)
            FUZZ_REQUIRE(rom.name.size() <= LogiqxDat::MaximumText && rom.size >= -1);
    }
    // Each set is found by its name, in any case, with its facts cut to the bound.
    for (const GameTitle& set : parsed.titles.sets()) {
        FUZZ_REQUIRE(!set.name.isEmpty());
        FUZZ_REQUIRE(parsed.titles.find(set.name.toUpper()) != nullptr);
        for (const QString* fact : {&set.name, &set.parent, &set.title, &set.year, &set.maker})
            FUZZ_REQUIRE(fact->size() <= LogiqxDat::MaximumText);
        // Facts are kept on one line, with no space at either end.
        for (const QString* fact : {&set.title, &set.year, &set.maker})
            FUZZ_REQUIRE(*fact == fact->simplified());
    }
    return 0;
}
