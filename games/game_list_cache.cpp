#include "games/game_list_cache.h"

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The layout: the magic with its version, a checksum of everything after it, the stamp and
// the moment of listing, then the directory, the pattern and each archive, every text as its
// length in UTF-16 units (32 bits) followed by the units. Integers in the machine's order:
// the file never leaves the machine.
constexpr char Magic[8] = {'V', 'T', 'G', 'L', 'I', 'S', 'T', '2'};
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

// The kept file's bytes, read as keptFileToRead allows; false when it does not.
bool readKeptFile(const QString& file, QByteArray* bytes)
{
    const QByteArray path = keptFileToRead(file);
    if (path.isEmpty())
        return false;
    // Looked at again as it is opened, without waiting, should it have been replaced since.
    FileStamp stamp;
    int error = 0;
    bool whole = false;
    return readRegularFile(path, bytes, &stamp, &error, MaximumFileBytes, &whole) && whole;
}

// A 64-bit checksum of bytes: damage anywhere changes it, with overwhelming likelihood.
quint64 checksum(const char* bytes, size_t size)
{
    quint64 hash = 0x9E3779B97F4A7C15ULL ^ size;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, bytes + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    }
    quint64 tail = 0;
    std::memcpy(&tail, bytes + at, size - at);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return hash ^ (hash >> 29);
}

// checksum() of bytes fed a piece at a time, their total size known beforehand.
class StreamChecksum
{
public:
    explicit StreamChecksum(size_t size) : m_hash(0x9E3779B97F4A7C15ULL ^ size) {}

    void add(const char* bytes, size_t size)
    {
        while (size > 0) {
            if (m_filled == 0 && size >= 8) {
                quint64 word;
                std::memcpy(&word, bytes, 8);
                mix(word);
                bytes += 8;
                size -= 8;
                continue;
            }
            const size_t take = std::min(8 - m_filled, size);
            std::memcpy(m_word + m_filled, bytes, take);
            m_filled += take;
            bytes += take;
            size -= take;
            if (m_filled == 8) {
                quint64 word;
                std::memcpy(&word, m_word, 8);
                mix(word);
                m_filled = 0;
            }
        }
    }
    quint64 value() const
    {
        quint64 tail = 0;
        std::memcpy(&tail, m_word, m_filled);
        const quint64 hash = (m_hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
        return hash ^ (hash >> 29);
    }

private:
    void mix(quint64 word)
    {
        m_hash = (m_hash ^ word) * 0xFF51AFD7ED558CCDULL;
        m_hash ^= m_hash >> 32;
    }
    quint64 m_hash;
    char m_word[8] = {};
    size_t m_filled = 0;
};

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

// Reads what Writer wrote; any read past the end fails the whole reader.
class Reader
{
public:
    Reader(const char* bytes, size_t size) : m_at(bytes), m_end(bytes + size) {}

    template <typename Number> Number number()
    {
        Number value{};
        if (!take(sizeof value))
            return value;
        std::memcpy(&value, m_at - sizeof value, sizeof value);
        return value;
    }
    QString text()
    {
        const quint32 units = number<quint32>();
        if (!m_ok || size_t(m_end - m_at) / sizeof(QChar) < units) {
            m_ok = false;
            return {};
        }
        QString value(qsizetype(units), Qt::Uninitialized);
        std::memcpy(value.data(), m_at, units * sizeof(QChar));
        m_at += units * sizeof(QChar);
        return value;
    }
    void skipUnits(quint32 units)
    {
        if (size_t(m_end - m_at) / sizeof(QChar) < units)
            m_ok = false;
        else
            m_at += units * sizeof(QChar);
    }
    size_t remaining() const { return size_t(m_end - m_at); }
    bool ok() const { return m_ok; }

private:
    bool take(size_t size)
    {
        if (!m_ok || remaining() < size) {
            m_ok = false;
            return false;
        }
        m_at += size;
        return true;
    }
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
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

FileStamp readStamp(Reader& in)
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
    QByteArray bytes;
    if (!readKeptFile(m_file, &bytes) || size_t(bytes.size()) < HeaderSize ||
        std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return std::nullopt;
    quint64 expected;
    std::memcpy(&expected, bytes.constData() + sizeof Magic, sizeof expected);
    const char* body = bytes.constData() + HeaderSize;
    const size_t bodySize = size_t(bytes.size()) - HeaderSize;
    if (checksum(body, bodySize) != expected)
        return std::nullopt;

    Reader in(body, bodySize);
    const FileStamp stamp = readStamp(in);
    const qint64 listedAt = in.number<qint64>();
    if (!in.ok() || (now && (!(stamp == *now) || !settled(stamp, listedAt))) ||
        in.text() != directory || in.text() != pattern)
        return std::nullopt;
    const quint32 count = in.number<quint32>();
    // Every archive takes at least its length: a count beyond that is damage, not a size.
    if (!in.ok() || count > in.remaining() / sizeof(quint32))
        return std::nullopt;
    // The archives' units are copied into one block, each checked on the way.
    const size_t units = (in.remaining() - size_t(count) * sizeof(quint32)) / sizeof(QChar);
    StringBlock archives;
    archives.reserve(count, qsizetype(units));
    for (quint32 i = 0; i < count; ++i) {
        const quint32 length = in.number<quint32>();
        const char* const start = body + (bodySize - in.remaining());
        in.skipUnits(length);
        if (!in.ok())
            return std::nullopt;
        archives.append(QStringView(reinterpret_cast<const QChar*>(start), qsizetype(length)));
    }
    // The checksum is no secret: what the file says is taken only when a listing of the
    // directory could have said it, so that the launch is only ever handed a bare name of a
    // file the pattern takes ("..", "." or "a/b" never), and the list shows in its order.
    if (in.remaining() != 0 || !FileSystem::couldBeListing(archives, pattern))
        return std::nullopt;
    return archives;
}

bool GameListCache::write(const QString& directory, const QString& pattern,
                          const FileStamp& stamp, qint64 listedAtNs,
                          const StringBlock& archives) const
{
    if (m_file.isEmpty() || !settled(stamp, listedAtNs))
        return false;
    // The body is made a megabyte at a time, twice: once for its checksum, which the header
    // holds, then for the file. A listing of a million archives is some 35 MB, which would
    // otherwise be held all at once beside the list itself.
    constexpr qsizetype Piece = 1 << 20;
    const auto body = [&](const std::function<void(const QByteArray&)>& take) {
        Writer out;
        out.bytes().reserve(Piece + 64 + (directory.size() + pattern.size()) * 2);
        writeStamp(out, stamp);
        out.number(listedAtNs);
        out.text(directory);
        out.text(pattern);
        out.number(static_cast<quint32>(archives.size()));
        for (qsizetype i = 0; i < archives.size(); ++i) {
            out.text(archives.view(i));
            if (out.bytes().size() >= Piece) {
                take(out.bytes());
                out.bytes().resize(0);
            }
        }
        take(out.bytes());
    };
    size_t bodySize = 0;
    body([&](const QByteArray& piece) { bodySize += size_t(piece.size()); });
    if (HeaderSize + bodySize > size_t(MaximumFileBytes))
        return false;
    StreamChecksum sum(bodySize);
    body([&](const QByteArray& piece) { sum.add(piece.constData(), size_t(piece.size())); });
    QByteArray header(Magic, sizeof Magic);
    const quint64 value = sum.value();
    header.append(reinterpret_cast<const char*>(&value), sizeof value);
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
                   body([&](const QByteArray& piece) { ok = ok && put(piece); });
               },
               AtomicFile::Access::Private)
        .written;
}
