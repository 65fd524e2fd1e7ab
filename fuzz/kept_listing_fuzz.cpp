// libFuzzer target over the reader of the kept listing. The input is the file's body (all that
// follows its header), sealed with a checksum that holds, since anyone can make one: whatever
// the body says, reading it ends, stays within the file, and takes only a listing that a
// directory could have given, which is kept and read back unchanged.
#include "fuzz/fuzz_check.h"
#include "games/game_list_cache.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const QString directory = QStringLiteral("/roms/");
const QString pattern = QStringLiteral("*.zip");

// Where the archives' units begin in body, as its counts tell: the rest is its head. The
// whole body when the counts cannot be reached.
qsizetype unitsStart(const QByteArray& body)
{
    qsizetype at = 52; // the stamp and the moment of listing
    const auto number = [&](quint32* value) {
        if (at < 0 || body.size() - at < 4)
            return false;
        std::memcpy(value, body.constData() + at, 4);
        at += 4;
        return true;
    };
    quint32 units = 0;
    for (int text = 0; text < 2; ++text) {
        if (!number(&units))
            return body.size();
        at += qsizetype(units) * 2;
    }
    quint32 count = 0;
    if (!number(&count) || !number(&units))
        return body.size();
    const qint64 start = qint64(body.size()) - qint64(units) * 2;
    return start >= at ? qsizetype(start) : body.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    FUZZ_REQUIRE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("game-list"));
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = unitsStart(body);
    {
        QFile kept(file);
        FUZZ_REQUIRE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = GameListCache::sealedFile(body.left(split), body.mid(split));
        FUZZ_REQUIRE(kept.write(bytes) == bytes.size());
    }
    const GameListCache cache(file);
    const std::optional<StringBlock> listing = cache.readEarlier(directory, pattern);
    if (!listing)
        return 0;
    for (qsizetype i = 0; i < listing->size(); ++i) {
        const QStringView name = listing->view(i);
        FUZZ_REQUIRE(name.endsWith(u".zip", Qt::CaseInsensitive));
        FUZZ_REQUIRE(!name.contains(u'/') && name != u"." && name != u"..");
    }
    // What was taken is a listing like any other: kept again, it reads back the same.
    FileStamp stamp;
    stamp.error = 0;
    FUZZ_REQUIRE(cache.write(directory, pattern, stamp, FileStamp::TrustedAfterNs, *listing));
    FUZZ_REQUIRE(cache.readEarlier(directory, pattern) == listing);
    return 0;
}
