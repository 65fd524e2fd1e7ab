/*
 * Lists the members of a ZIP archive and decompresses chosen ones, taking the archive's bytes
 * either from an open file or from memory. Both ways in wrap those bytes in a Bytes, let
 * claimsTooMuch look at the raw tail, and only then open an OpenArchive, through which libzip
 * calls sourceCallback for what it reads. Listing stops at the first member it refuses and returns
 * no members at all, while reading members keeps a separate result for each name. The Bytes and
 * its descriptor must outlive the OpenArchive, which holds only a pointer to them.
 */
#include "games/archive_directory.h"

#include "platform/file_stamp.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <unistd.h>

namespace SetCheck {
namespace {

// The end of central directory record, with the longest comment it may carry, and the Zip64
// locator and record before it: all that libzip looks at to find the directory.
constexpr qint64 EndRecordSize = 22;
// The last 20 bytes are the Zip64 locator, which ends where the end record starts. Without them a
// comment of full length would push the locator out of the tail.
constexpr qint64 TailSize = EndRecordSize + 65535 + 20;
constexpr qint64 Zip64RecordSize = 56;
constexpr qint64 DirectoryEntrySize = 46;

// The quint8 casts matter where char is signed: a byte of 0xFF would otherwise spread ones over
// the upper half. The bytes 34 12 give 0x1234.
quint16 le16(const char* at)
{
    return quint16(quint8(at[0]) | quint8(at[1]) << 8);
}
// The upper half is widened before the shift, since a quint16 shifted as an int could overflow it.
quint32 le32(const char* at)
{
    return quint32(le16(at)) | quint32(le16(at + 2)) << 16;
}
quint64 le64(const char* at)
{
    return quint64(le32(at)) | quint64(le32(at + 4)) << 32;
}

// Where the archive's bytes come from: a file read with pread, or memory.
struct Bytes
{
    // A negative descriptor means that memory is read instead.
    int fd = -1;
    QByteArrayView memory;
    qint64 size = 0;

    // Reads length bytes at offset; false when they are not all there.
    bool readAt(qint64 offset, qint64 length, char* into) const
    {
        // Comparing length with what is left avoids the sum offset + length, which could overflow.
        // With a size of 100 and an offset of 90, a length of 20 is refused because only 10 bytes
        // remain.
        if (offset < 0 || length < 0 || offset > size || length > size - offset)
            return false;
        if (fd < 0) {
            std::memcpy(into, memory.data() + offset, size_t(length));
            return true;
        }
        return readFromFileAt(fd, offset, into, length) == length;
    }
};

// Why the members the archive claims cannot be taken, before libzip builds a table of them:
// every end record in its tail is looked at, as libzip tries each, with its Zip64 record.
QString claimsTooMuch(const Bytes& bytes)
{
    const qint64 tailSize = qMin(bytes.size, TailSize);
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (!bytes.readAt(bytes.size - tailSize, tailSize, tail.data()))
        return QStringLiteral("it cannot be read");
    // An archive of 4600 bytes can hold at most 100 members. One of 22 bytes, a bare end record,
    // gets 0 and still passes as long as it claims none.
    const qint64 mostMembers = qMin(MaximumMembers, bytes.size / DirectoryEntrySize);
    // The search goes backwards from the end. A match at 0 has to end it by hand, because
    // lastIndexOf takes a start of -1 as the last byte and would begin again.
    for (qsizetype at = tail.lastIndexOf("PK\x05\x06"); at >= 0;
         at = at == 0 ? -1 : tail.lastIndexOf("PK\x05\x06", at - 1)) {
        if (at + EndRecordSize > tail.size())
            continue;
        // The record counts the members on this disk and in all; the larger one is held against
        // the limit. Both have 16 bits, so by themselves they reach 65535 at most and can only
        // break the limit set by the archive's size.
        quint64 claimed = qMax(le16(tail.constData() + at + 8), le16(tail.constData() + at + 10));
        // The locator stands directly before the end record and holds the offset of the Zip64
        // record at its byte 8. Its counts have 64 bits and can raise the claim; when the record
        // is not where the locator says, the 16-bit claim stands.
        if (at >= 20 && std::memcmp(tail.constData() + at - 20, "PK\x06\x07", 4) == 0) {
            const quint64 recordAt = le64(tail.constData() + at - 20 + 8);
            char record[Zip64RecordSize];
            // Compared unsigned first, so that an offset above the signed range cannot turn
            // negative in the cast.
            if (recordAt <= quint64(bytes.size) &&
                bytes.readAt(qint64(recordAt), Zip64RecordSize, record) &&
                std::memcmp(record, "PK\x06\x06", 4) == 0)
                claimed = qMax(claimed, qMax(le64(record + 24), le64(record + 32)));
        }
        if (claimed > quint64(mostMembers)) {
            // A claim of 70000 gets the first message whatever the size; 500 members in 4600 bytes
            // get the second.
            if (claimed > quint64(MaximumMembers))
                return QStringLiteral("it claims %1 members, more than %2")
                    .arg(claimed)
                    .arg(MaximumMembers);
            return QStringLiteral("it claims %1 members, more than its %2 bytes can hold")
                .arg(claimed)
                .arg(bytes.size);
        }
    }
    return {};
}

// libzip's view of Bytes: a seekable source that reads through pread or from memory.
struct Source
{
    const Bytes* bytes = nullptr;
    // Kept here because readAt takes an explicit offset and leaves no position behind.
    qint64 position = 0;
    // Holds the last failure until libzip asks for it with ZIP_SOURCE_ERROR.
    zip_error_t error;
};

// Answers libzip's commands with 0, a count or a bit mask on success. A failure is -1, with the
// reason left in source.error.
zip_int64_t sourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    Source& source = *static_cast<Source*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source.position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 room = qMax<qint64>(0, source.bytes->size - source.position);
        // The length is capped at 1 GiB while still unsigned, so the cast cannot go negative.
        // libzip accepts fewer bytes than it asked for, and asks again.
        const qint64 count = qMin<qint64>(room, qint64(qMin<zip_uint64_t>(length, 1 << 30)));
        if (!source.bytes->readAt(source.position, count, static_cast<char*>(data))) {
            zip_error_set(&source.error, ZIP_ER_READ, EIO);
            return -1;
        }
        source.position += count;
        return count;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // The macro checks that data has room for the structure, and otherwise sets the error and
        // gives null.
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = zip_uint64_t(source.bytes->size);
        // Only the fields marked valid are used by libzip; the size is the one it needs to find
        // the end of the archive.
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
        // The state is a member of OpenArchive, not an allocation of its own, so there is nothing
        // to free.
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Reads offset and origin from data, and gives -1 for a target before the start or past
        // the end, so position stays within 0 to size.
        const zip_int64_t to = zip_source_seek_compute_offset(zip_uint64_t(source.position),
                                                              zip_uint64_t(source.bytes->size),
                                                              data, length, &source.error);
        if (to < 0)
            return -1;
        source.position = to;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return source.position;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString libzipError(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("it is no ZIP archive, or its central directory is cut short");
    case ZIP_ER_INCONS:
        return QStringLiteral("its central directory is inconsistent");
    case ZIP_ER_MEMORY:
        return QStringLiteral("its central directory does not fit in memory");
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("it is split over several disks");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("it cannot be read");
    default: {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text belongs to the zip_error_t, so it is copied before zip_error_fini frees it.
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    }
}

// A member name that reaches outside the archive's folder, or that no archive writer makes.
bool nameIsUnsafe(const QString& name)
{
    // The colon in second place catches drive letters, as in "C:x". Backslashes count as
    // separators here and below, whatever the platform.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return true;
    }
    // A ".." between separators ("/" or "\\"), at either end or alone.
    qsizetype start = 0;
    // Runs one step past the last character so that the final part is tested too. In "a/../b" the
    // part from 2 to 4 is two dots and is refused; "a..b" is one part of four characters and
    // passes.
    for (qsizetype at = 0; at <= name.size(); ++at) {
        if (at == name.size() || name.at(at) == QLatin1Char('/') ||
            name.at(at) == QLatin1Char('\\')) {
            if (at - start == 2 && name.at(start) == QLatin1Char('.') &&
                name.at(start + 1) == QLatin1Char('.'))
                return true;
            start = at + 1;
        }
    }
    return false;
}

// An archive opened through libzip, closed at the end of its scope.
class OpenArchive
{
public:
    // libzip keeps the address of m_source, so the object may not move or be copied, and bytes
    // must outlive it.
    explicit OpenArchive(const Bytes& bytes)
    {
        m_source.bytes = &bytes;
        zip_error_init(&m_source.error);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(sourceCallback, &m_source, &error);
        if (source)
            m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_archive) {
            // A successful open takes over the source; after a failed one it is still ours to
            // free.
            if (source)
                zip_source_free(source);
            m_error = libzipError(zip_error_code_zip(&error));
        }
        zip_error_fini(&error);
    }
    ~OpenArchive()
    {
        if (m_archive)
            zip_discard(m_archive);
        zip_error_fini(&m_source.error);
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    zip_t* archive() const { return m_archive; }
    QString error() const { return m_error; }

private:
    Source m_source;
    zip_t* m_archive = nullptr;
    QString m_error;
};

// fileSize is set even when the archive is refused. Every refusal after members were appended
// clears them, so a list is never handed out half filled together with an error.
Directory readFrom(const Bytes& bytes)
{
    Directory directory;
    directory.fileSize = bytes.size;
    directory.error = claimsTooMuch(bytes);
    if (!directory.error.isEmpty())
        return directory;
    const OpenArchive open(bytes);
    if (!open.archive()) {
        directory.error = open.error();
        return directory;
    }
    const zip_int64_t count = zip_get_num_entries(open.archive(), 0);
    // The count libzip arrived at is checked again before memory is reserved for it.
    if (count < 0 || count > MaximumMembers) {
        directory.error =
            QStringLiteral("it claims %1 members, more than %2").arg(count).arg(MaximumMembers);
        return directory;
    }
    directory.members.reserve(count);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        // ZIP_FL_ENC_GUESS gives names as UTF-8 whatever their stored encoding. readMembers looks
        // names up with the same flag, so those listed here match there.
        if (zip_stat_index(open.archive(), zip_uint64_t(index), ZIP_FL_ENC_GUESS, &stat) != 0) {
            directory.error = libzipError(zip_error_code_zip(zip_get_error(open.archive())));
            directory.members.clear();
            return directory;
        }
        Member member;
        // A missing name becomes an empty one, which nameIsUnsafe refuses.
        member.name = QString::fromUtf8(stat.name ? stat.name : "");
        const QString shown = member.name.left(80);
        if (nameIsUnsafe(member.name)) {
            directory.error =
                QStringLiteral("a member is named \"%1\", outside the archive").arg(shown);
            directory.members.clear();
            return directory;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            directory.error = QStringLiteral("its member %1 is encrypted").arg(shown);
            directory.members.clear();
            return directory;
        }
        // Compressed data cannot be larger than the archive that holds them. Past this test the
        // size is at most 1 GiB, so the cast to qint64 below loses nothing.
        if (stat.size > zip_uint64_t(MaximumMemberSize) ||
            stat.comp_size > zip_uint64_t(bytes.size)) {
            directory.error =
                QStringLiteral("its member %1 claims %2 bytes").arg(shown).arg(stat.size);
            directory.members.clear();
            return directory;
        }
        // Skipped only after the tests above, so a folder named "../" still refuses the archive.
        // The list can therefore be shorter than count.
        if (member.name.endsWith(QLatin1Char('/')) && stat.size == 0)
            continue; // a folder
        member.size = qint64(stat.size);
        member.crc = stat.crc;
        directory.members.append(std::move(member));
    }
    return directory;
}

} // namespace

// fd stays -1, which selects memory, and modifiedNs stays 0. The view is needed only until the
// call returns.
Directory readDirectory(QByteArrayView memory)
{
    Bytes bytes;
    bytes.memory = memory;
    bytes.size = memory.size();
    return readFrom(bytes);
}

Directory readDirectory(const QString& path)
{
    FileStamp stamp;
    int error = 0;
    Bytes bytes;
    bytes.fd = openRegularFile(QFile::encodeName(path), &stamp, &error);
    if (bytes.fd < 0) {
        Directory directory;
        directory.error = QStringLiteral("it cannot be opened: %1").arg(systemErrorText(error));
        return directory;
    }
    bytes.size = stamp.size;
    // readFrom closes its OpenArchive before it returns, so libzip is done with the descriptor
    // when it is closed below.
    Directory directory = readFrom(bytes);
    directory.modifiedNs = stamp.modified;
    ::close(bytes.fd);
    return directory;
}

// Gives one result for each name, in the same order, even when the archive as a whole fails and
// only error tells why. error must not be null.
QList<MemberData> readMembers(const QString& path, const QStringList& names,
                              const QList<qint64>& limits, const std::function<void(qint64)>& read,
                              const std::atomic<bool>* cancel, QString* error)
{
    QList<MemberData> results(names.size());
    FileStamp stamp;
    int openError = 0;
    Bytes bytes;
    bytes.fd = openRegularFile(QFile::encodeName(path), &stamp, &openError);
    if (bytes.fd < 0) {
        *error = QStringLiteral("it cannot be opened: %1").arg(systemErrorText(openError));
        return results;
    }
    bytes.size = stamp.size;
    // Declared before the OpenArchive and so run after its destructor: the descriptor stays open
    // as long as libzip may read from it.
    const auto closeFile = qScopeGuard([&] { ::close(bytes.fd); });
    *error = claimsTooMuch(bytes);
    if (!error->isEmpty())
        return results;
    const OpenArchive open(bytes);
    if (!open.archive()) {
        *error = open.error();
        return results;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < names.size(); ++i) {
        MemberData& result = results[i];
        const zip_int64_t index =
            zip_name_locate(open.archive(), names.at(i).toUtf8().constData(), ZIP_FL_ENC_GUESS);
        zip_file_t* file =
            index < 0 ? nullptr : zip_fopen_index(open.archive(), zip_uint64_t(index), 0);
        if (!file) {
            result.error = index < 0
                               ? QStringLiteral("it is not in the archive")
                               : libzipError(zip_error_code_zip(zip_get_error(open.archive())));
            continue;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        // A name without a limit gets 0, so a single byte makes its member longer.
        const qint64 limit = limits.value(i, 0);
        while (true) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                result.cancelled = true;
                break;
            }
            // One byte past the limit tells a member that is longer than it should be.
            const qint64 want = qMin<qint64>(buffer.size(), limit + 1 - result.size);
            if (want <= 0) {
                result.longer = true;
                break;
            }
            const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(want));
            if (got < 0) {
                const int code = zip_error_code_zip(zip_file_get_error(file));
                // libzip checks the CRC at the member's end: the data are damaged, which
                // the CRC of what was read tells all the same.
                if (code != ZIP_ER_CRC)
                    result.error = libzipError(code);
                break;
            }
            if (got == 0)
                break;
            // The byte past the limit enters neither the size nor the CRC, so the two always
            // describe the same bytes.
            const qint64 keep = qMin<qint64>(got, limit - result.size);
            if (keep > 0)
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(keep));
            if (got > keep) {
                result.size += keep;
                result.longer = true;
                break;
            }
            result.size += got;
            if (read)
                read(got);
        }
        result.crc = quint32(crc);
        zip_fclose(file);
        // The members not reached are marked as well, since an untouched result would look like an
        // empty member.
        if (result.cancelled) {
            for (qsizetype rest = i + 1; rest < names.size(); ++rest)
                results[rest].cancelled = true;
            break;
        }
    }
    return results;
}

} // namespace SetCheck
