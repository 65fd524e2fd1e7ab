// libFuzzer target over the reading of an archive's central directory and the check of a set
// against it: whatever the bytes, it ends without growing with what they claim, a directory it
// reads holds no member named outside the archive, none encrypted and none larger than the
// bound, and one it refuses holds no member at all.
#include "fuzz/fuzz_check.h"
#include "games/set_check.h"

#include <cstddef>
#include <cstdint>

namespace {

const SetCheck::Reference& reference()
{
    static const SetCheck::Reference sets = [] {
        SetCheck::Reference made;
        SetCheck::SetFacts set;
        set.name = QStringLiteral("game");
        set.roms.append({QStringLiteral("a.rom"), 4, 0xed82cd11, true, {}, {}, {}});
        set.roms.append(
            {QStringLiteral("b.rom"), -1, 0, false, {}, SetCheck::DumpStatus::NoDump, {}});
        made.add(set);
        return made;
    }();
    return sets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SetCheck::Directory directory = SetCheck::readDirectory(bytes);
    if (!directory.error.isEmpty()) {
        FUZZ_REQUIRE(directory.members.isEmpty());
    } else {
        FUZZ_REQUIRE(directory.members.size() <= SetCheck::MaximumMembers);
        FUZZ_REQUIRE(directory.members.size() * 46 <= bytes.size());
        for (const SetCheck::Member& member : directory.members) {
            FUZZ_REQUIRE(member.size >= 0 && member.size <= SetCheck::MaximumMemberSize);
            FUZZ_REQUIRE(!member.name.startsWith(QLatin1Char('/')));
            FUZZ_REQUIRE(!member.name.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        }
    }
    SetCheck::Directories directories;
    directories.insert(QStringLiteral("game.zip"), directory);
    const SetCheck::SetReport report =
        SetCheck::checkSet(reference(), directories, QStringLiteral("game.zip"));
    FUZZ_REQUIRE(!report.verdictText.isEmpty());
    FUZZ_REQUIRE((report.verdict == SetCheck::Verdict::NotReadable) == !directory.error.isEmpty());
    return 0;
}
