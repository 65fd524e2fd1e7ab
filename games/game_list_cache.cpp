#include "games/game_list_cache.h"

#include "games/game_list.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/parallel.h"
#include "platform/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The layout: the magic with its version, a checksum of everything after it, the stamp and
// the moment of listing, the directory and the pattern (each as its length in UTF-16 units,
// 32 bits, followed by the units), then the archives as a block: their count and their units'
// count (32 bits each), the end of each archive in the units (32 bits each) and the units.
// The block is read straight into the list. Integers in the machine's order: the file never
// leaves the machine. The file of the version before (VTGLIST2) reads as no listing, and the
// start that reads it keeps its listing in this layout.
constexpr char Magic[8] = {'V', 'T', 'G', 'L', 'I', 'S', 'T', '3'};
constexpr size_t HeaderSize = sizeof Magic + sizeof(quint64);

// The kept file is only ever ours, yet anything may stand in its place. The listing of a
// directory of a million archives of 28 letters on average fits; a larger one is not kept,
// and its directory is listed at every start.
constexpr qsizetype MaximumFileBytes = qsizetype(64) * 1024 * 1024;

// The file that path names, every link resolved, when that is in path's own folder; empty when
// it is elsewhere or names nothing.
QString targetInFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    const QString target = info.canonicalFilePath();
    if (folder.isEmpty() || target.isEmpty() || QFileInfo(target).absolutePath() != folder)
        return {};
    return target;
}

// The kept file's path with every link resolved, when it is a regular file of at most
// MaximumFileBytes in the kept file's own folder; empty otherwise (a FIFO, a device, a link
// out of the folder, one grown too large). Nothing here opens it: a FIFO is never waited on.
QByteArray keptFileToRead(const QString& file)
{
    const QString target = targetInFolder(file);
    if (target.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(target);
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > MaximumFileBytes)
        return {};
    return path;
}

// A 64-bit checksum of bytes fed a piece at a time, their total size known beforehand: damage
// anywhere changes it, with overwhelming likelihood (any one changed word, always). Four
// lanes of eight bytes each, so that a 30 MB listing is summed at the speed of memory.
class Checksum
{
public:
    explicit Checksum(size_t size)
    {
        for (size_t lane = 0; lane < Lanes; ++lane)
            m_lanes[lane] = (0x9E3779B97F4A7C15ULL * (lane + 1)) ^ size;
    }

    void add(const char* bytes, size_t size)
    {
        if (size == 0)
            return;
        if (m_filled > 0) {
            const size_t take = std::min(BlockBytes - m_filled, size);
            std::memcpy(m_block + m_filled, bytes, take);
            m_filled += take;
            bytes += take;
            size -= take;
            if (m_filled < BlockBytes)
                return;
            mixBlock(m_block);
            m_filled = 0;
        }
        for (; size >= BlockBytes; bytes += BlockBytes, size -= BlockBytes)
            mixBlock(bytes);
        if (size > 0)
            std::memcpy(m_block, bytes, size);
        m_filled = size;
    }

    quint64 value() const
    {
        quint64 lanes[Lanes];
        std::copy(std::begin(m_lanes), std::end(m_lanes), lanes);
        if (m_filled > 0) {
            char tail[BlockBytes] = {};
            std::memcpy(tail, m_block, m_filled);
            mix(lanes, tail);
        }
        quint64 hash = 0xC4CEB9FE1A85EC53ULL;
        for (const quint64 lane : lanes) {
            hash = (hash ^ lane) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 29;
        }
        return hash;
    }

private:
    static constexpr size_t Lanes = 4;
    static constexpr size_t BlockBytes = Lanes * sizeof(quint64);

    static void mix(quint64* lanes, const char* block)
    {
        for (size_t lane = 0; lane < Lanes; ++lane) {
            quint64 word;
            std::memcpy(&word, block + lane * sizeof word, sizeof word);
            lanes[lane] = (lanes[lane] ^ word) * 0xFF51AFD7ED558CCDULL;
            lanes[lane] ^= lanes[lane] >> 32;
        }
    }
    void mixBlock(const char* block) { mix(m_lanes, block); }

    quint64 m_lanes[Lanes];
    char m_block[BlockBytes] = {};
    size_t m_filled = 0;
};

// The archives' units are summed a megabyte at a time, from the first of them, each
// megabyte's own checksum taking its place in the file's: so that a large listing is read
// and summed on several threads at once.
constexpr size_t UnitBlockBytes = size_t(1) << 20;

quint64 unitBlockSum(const char* bytes, size_t size)
{
    Checksum sum(size);
    sum.add(bytes, size);
    return sum.value();
}

// Adds a piece of the file's body to its checksum: units says it is a block of the archives'
// units, which counts by its own sum.
void addToChecksum(Checksum& sum, const QByteArray& piece, bool units)
{
    if (!units) {
        sum.add(piece.constData(), size_t(piece.size()));
        return;
    }
    const quint64 blockSum = unitBlockSum(piece.constData(), size_t(piece.size()));
    sum.add(reinterpret_cast<const char*>(&blockSum), sizeof blockSum);
}

QByteArray headerFor(quint64 sum)
{
    QByteArray header(Magic, sizeof Magic);
    header.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return header;
}

class Writer
{
public:
    template <typename Number> void number(Number value)
    {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(QStringView value)
    {
        number(static_cast<quint32>(value.size()));
        m_bytes.append(reinterpret_cast<const char*>(value.constData()),
                       value.size() * qsizetype(sizeof(QChar)));
    }
    QByteArray& bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The kept file, opened as keptFileToRead allows and read in pieces straight into where they
// go, each added to the checksum but the header's; any read past the end, or a file of another
// size than it had when opened, fails the whole reader.
class KeptFile
{
public:
    explicit KeptFile(const QString& file)
    {
        const QByteArray path = keptFileToRead(file);
        if (path.isEmpty())
            return;
        // Looked at again as it is opened, without waiting, should it have been replaced since.
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat status;
        if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_size > MaximumFileBytes || size_t(status.st_size) < HeaderSize)
            return;
        m_left = size_t(status.st_size);
        char header[HeaderSize];
        if (!readInto(header, sizeof header) || std::memcmp(header, Magic, sizeof Magic) != 0)
            return;
        std::memcpy(&m_expected, header + sizeof Magic, sizeof m_expected);
        m_sum.emplace(m_left);
        m_ok = true;
    }
    ~KeptFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    bool ok() const { return m_ok; }
    // The bytes not read yet, as the file's size when opened tells.
    size_t left() const { return m_left; }

    bool take(void* into, size_t size)
    {
        if (!m_ok || !readInto(static_cast<char*>(into), size))
            return m_ok = false;
        m_sum->add(static_cast<const char*>(into), size);
        return true;
    }
    template <typename Number> Number number()
    {
        Number value{};
        take(&value, sizeof value);
        return value;
    }
    QString text()
    {
        const quint32 units = number<quint32>();
        if (!m_ok || m_left / sizeof(QChar) < units) {
            m_ok = false;
            return {};
        }
        QString value(qsizetype(units), Qt::Uninitialized);
        take(value.data(), units * sizeof(QChar));
        return value;
    }
    // The archives' units, read and summed a block at a time on several threads.
    bool takeUnits(char* into, size_t size)
    {
        if (!m_ok || size > m_left)
            return m_ok = false;
        const size_t blocks = (size + UnitBlockBytes - 1) / UnitBlockBytes;
        std::vector<quint64> sums(blocks);
        std::atomic<bool> read{true};
        // Sliced by the units' bytes, so that a few dozen blocks still go to several threads;
        // each slice takes the blocks that begin in it.
        Parallel::forSlices(size, [&](size_t begin, size_t end) {
            for (size_t block = (begin + UnitBlockBytes - 1) / UnitBlockBytes;
                 block * UnitBlockBytes < end && read.load(std::memory_order_relaxed); ++block) {
                const size_t at = block * UnitBlockBytes;
                const size_t bytes = std::min(UnitBlockBytes, size - at);
                if (!readAt(into + at, bytes, m_at + at))
                    read = false;
                else
                    sums[block] = unitBlockSum(into + at, bytes);
            }
        });
        m_at += size;
        m_left -= size;
        if (!read)
            return m_ok = false;
        m_sum->add(reinterpret_cast<const char*>(sums.data()), sums.size() * sizeof(quint64));
        return true;
    }
    // Whether everything was read, the file has not grown since it was opened, and its
    // checksum holds.
    bool whole()
    {
        char more;
        return m_ok && m_left == 0 && readSome(&more, 1, m_at) == 0 && m_sum->value() == m_expected;
    }

private:
    ssize_t readSome(char* into, size_t room, size_t at) const
    {
        for (;;) {
            const ssize_t got = ::pread(m_fd, into, room, off_t(at));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }
    bool readAt(char* into, size_t size, size_t at) const
    {
        while (size > 0) {
            const ssize_t got = readSome(into, size, at);
            if (got <= 0)
                return false;
            into += got;
            size -= size_t(got);
            at += size_t(got);
        }
        return true;
    }
    bool readInto(char* into, size_t size)
    {
        if (size > m_left || !readAt(into, size, m_at))
            return false;
        m_at += size;
        m_left -= size;
        return true;
    }

    int m_fd = -1;
    size_t m_at = 0;
    size_t m_left = 0;
    quint64 m_expected = 0;
    std::optional<Checksum> m_sum;
    bool m_ok = false;
};

void writeStamp(Writer& out, const FileStamp& stamp)
{
    out.number(quint64(stamp.device));
    out.number(quint64(stamp.inode));
    out.number(quint32(stamp.mode));
    out.number(qint64(stamp.size));
    out.number(stamp.modified);
    out.number(stamp.changed);
}

FileStamp readStamp(KeptFile& in)
{
    FileStamp stamp;
    stamp.device = dev_t(in.number<quint64>());
    stamp.inode = ino_t(in.number<quint64>());
    stamp.mode = mode_t(in.number<quint32>());
    stamp.size = off_t(in.number<qint64>());
    stamp.modified = in.number<qint64>();
    stamp.changed = in.number<qint64>();
    stamp.error = in.ok() ? 0 : EINVAL;
    return stamp;
}

} // namespace

QString GameListCache::defaultFile()
{
    const QString folder = SettingsFolder::cacheFolder(SettingsFolder::UserEnvironment::current());
    return folder.isEmpty() ? QString() : folder + QStringLiteral("game-list");
}

bool GameListCache::settled(const FileStamp& stamp, qint64 listedAtNs)
{
    return stamp.isSettledAt(listedAtNs);
}

std::optional<StringBlock> GameListCache::read(const QString& directory, const QString& pattern,
                                               const FileStamp& now) const
{
    if (now.error != 0)
        return std::nullopt;
    return readListing(directory, pattern, &now);
}

std::optional<StringBlock> GameListCache::readEarlier(const QString& directory,
                                                      const QString& pattern) const
{
    return readListing(directory, pattern, nullptr);
}

std::optional<StringBlock> GameListCache::readListing(const QString& directory,
                                                      const QString& pattern,
                                                      const FileStamp* now) const
{
    if (m_file.isEmpty())
        return std::nullopt;
    KeptFile in(m_file);
    const FileStamp stamp = readStamp(in);
    const qint64 listedAt = in.number<qint64>();
    // A listing of another directory, or one it no longer stands for, is not read further.
    if (!in.ok() || (now && (!(stamp == *now) || !settled(stamp, listedAt))) ||
        in.text() != directory || in.text() != pattern)
        return std::nullopt;
    const quint32 count = in.number<quint32>();
    const quint32 units = in.number<quint32>();
    // The file is the size its counts say, exactly: they are damage, not sizes, otherwise.
    if (!in.ok() || in.left() != size_t(count) * sizeof(quint32) + size_t(units) * sizeof(QChar))
        return std::nullopt;
    // Only a large listing is read and checked on several threads: for a smaller one they
    // would buy a few milliseconds and take the machine from the window's first frame.
    std::optional<Parallel::OneThread> alone;
    if (qsizetype(count) < GameList::ManyGames)
        alone.emplace();
    QList<qsizetype> ends;
    {
        std::vector<quint32> keptEnds(count);
        if (!in.take(keptEnds.data(), keptEnds.size() * sizeof(quint32)))
            return std::nullopt;
        ends.resize(qsizetype(count));
        std::copy(keptEnds.begin(), keptEnds.end(), ends.begin());
    }
    QString text(qsizetype(units), Qt::Uninitialized);
    if (!in.takeUnits(reinterpret_cast<char*>(text.data()), size_t(units) * sizeof(QChar)) ||
        !in.whole())
        return std::nullopt;
    std::optional<StringBlock> archives = StringBlock::fromParts(std::move(text), std::move(ends));
    // The checksum is no secret: what the file says is taken only when a listing of the
    // directory could have said it, so that the launch is only ever handed a bare name of a
    // file the pattern takes ("..", "." or "a/b" never), and the list shows in its order.
    if (!archives || !FileSystem::couldBeListing(*archives, pattern))
        return std::nullopt;
    return archives;
}

QByteArray GameListCache::sealedFile(const QByteArray& head, const QByteArray& units)
{
    Checksum sum(size_t(head.size() + units.size()));
    addToChecksum(sum, head, false);
    for (qsizetype at = 0; at < units.size(); at += qsizetype(UnitBlockBytes))
        addToChecksum(sum, units.mid(at, qsizetype(UnitBlockBytes)), true);
    return headerFor(sum.value()) + head + units;
}

bool GameListCache::write(const QString& directory, const QString& pattern, const FileStamp& stamp,
                          qint64 listedAtNs, const StringBlock& archives) const
{
    if (m_file.isEmpty() || !settled(stamp, listedAtNs))
        return false;
    // The body is handed out a megabyte at a time, twice: once for its checksum, which the
    // header holds, then for the file. A listing of a million archives is some 32 MB, which
    // would otherwise be held all at once beside the list itself; its units are handed out
    // from the list's own block.
    if (archives.size() > qsizetype(std::numeric_limits<quint32>::max()) ||
        archives.units() > qsizetype(MaximumFileBytes))
        return false;
    constexpr qsizetype Piece = 1 << 20;
    // take(piece, units): units tells a block of the archives' units from the rest.
    const auto body = [&](const std::function<void(const QByteArray&, bool)>& take) {
        Writer out;
        out.bytes().reserve(Piece + 64 + (directory.size() + pattern.size()) * 2);
        writeStamp(out, stamp);
        out.number(listedAtNs);
        out.text(directory);
        out.text(pattern);
        out.number(static_cast<quint32>(archives.size()));
        out.number(static_cast<quint32>(archives.units()));
        for (qsizetype i = 0; i < archives.size(); ++i) {
            out.number(static_cast<quint32>(archives.end(i)));
            if (out.bytes().size() >= Piece) {
                take(out.bytes(), false);
                out.bytes().resize(0);
            }
        }
        take(out.bytes(), false);
        const QStringView units = archives.allUnits();
        const auto* bytes = reinterpret_cast<const char*>(units.data());
        const size_t size = size_t(units.size()) * sizeof(QChar);
        for (size_t at = 0; at < size; at += UnitBlockBytes)
            take(
                QByteArray::fromRawData(bytes + at, qsizetype(std::min(UnitBlockBytes, size - at))),
                true);
    };
    size_t bodySize = 0;
    body([&](const QByteArray& piece, bool) { bodySize += size_t(piece.size()); });
    if (HeaderSize + bodySize > size_t(MaximumFileBytes))
        return false;
    Checksum sum(bodySize);
    body([&](const QByteArray& piece, bool units) { addToChecksum(sum, piece, units); });
    const QByteArray header = headerFor(sum.value());
    // The listing names the ROM folder and every game: it is as private as the settings.
    const QString folder = QFileInfo(m_file).absolutePath();
    if (!SettingsFolder::makeFolder(folder).isEmpty())
        return false;
    // A folder made open to all by an earlier version is closed; another owner's stays as it is.
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The write follows a link, which must not lead it out of the folder: such a link is
    // replaced by the file itself.
    if (QFileInfo(m_file).isSymLink() && targetInFolder(m_file).isEmpty() &&
        ::unlink(QFile::encodeName(m_file).constData()) != 0)
        return false;
    return AtomicFile::write(
               m_file,
               [&](const AtomicFile::Put& put) {
                   if (!put(header))
                       return;
                   bool ok = true;
                   body([&](const QByteArray& piece, bool) { ok = ok && put(piece); });
               },
               AtomicFile::Access::Private)
        .written;
}
