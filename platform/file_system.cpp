#include "platform/file_system.h"

#include "platform/ascii_case.h"
#include "platform/ascii_name_set.h"
#include "platform/file_stamp.h"
#include "platform/parallel.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace FileSystem {
namespace {

// A file name as text. Most names are plain ASCII, which needs no decoder at all; the rest
// go through the system's encoding as usual.
QString decodedName(const char* rawName)
{
    const char* end = rawName;
    bool ascii = true;
    for (; *end; ++end)
        ascii &= static_cast<unsigned char>(*end) < 0x80;
    if (ascii)
        return QString::fromLatin1(rawName, end - rawName);
    return QFile::decodeName(rawName);
}

bool isAsciiBytes(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name folded for comparisons ignoring case: ASCII letters by hand, anything else by
// Unicode case folding.
QString foldedName(const QString& name)
{
    QString folded(name.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80)
            return name.toCaseFolded();
        *out++ = QChar(AsciiCase::lower(unit));
    }
    return folded;
}

// The one order of names ignoring case, which every sort, check and merge of names keeps:
// the names folded (ASCII letters lowered, anything else by Unicode case folding) compared
// unit by unit, the shorter first where one starts the other; names equal so are then
// ordered exactly, so that the order is total and fixed. SortKeys and AsciiListing keep it
// with keys made of the same folded units.
//
// foldedOrder is its first half for plain ASCII units from index from on: negative, zero or
// positive as the lowered units compare. Asked to check them (for text not known to be
// plain ASCII), it gives NotAscii on meeting another unit in either.
constexpr int NotAscii = 2;

template <bool CheckAscii = false, typename Unit>
int foldedOrder(const Unit* a, size_t sizeA, const Unit* b, size_t sizeB, size_t from = 0)
{
    const size_t common = std::min(sizeA, sizeB);
    for (size_t i = from; i < common; ++i) {
        if constexpr (CheckAscii) {
            if ((a[i] | b[i]) >= 0x80)
                return NotAscii;
        }
        const auto x = AsciiCase::lower(a[i]);
        const auto y = AsciiCase::lower(b[i]);
        // What follows cannot change the order of folded texts that differ here.
        if (x != y)
            return x < y ? -1 : 1;
    }
    if constexpr (CheckAscii) {
        const Unit* rest = sizeA > common ? a : b;
        if (!std::all_of(rest + common, rest + std::max(sizeA, sizeB),
                         [](Unit u) { return u < 0x80; }))
            return NotAscii;
    }
    return sizeA == sizeB ? 0 : sizeA < sizeB ? -1 : 1;
}

bool isAsciiText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Without a copy when both are plain ASCII, as nearly every archive is.
bool lessIgnoringCaseView(QStringView a, QStringView b)
{
    const int order = foldedOrder<true>(a.utf16(), size_t(a.size()), b.utf16(), size_t(b.size()));
    if (order == NotAscii) {
        const QString foldedA = foldedName(a.toString());
        const QString foldedB = foldedName(b.toString());
        return foldedA != foldedB ? foldedA < foldedB : a < b;
    }
    return order != 0 ? order < 0 : a < b;
}

enum class EntryKind
{
    File,
    Directory
};

thread_local const std::atomic<bool>* stopReading = nullptr;

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// A directory open for reading, closed when it goes.
class OpenDirectory
{
public:
    explicit OpenDirectory(int fd) : m_fd(fd) {}
    ~OpenDirectory()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    static OpenDirectory at(const QString& directory)
    {
        const QByteArray encoded =
            QFile::encodeName(directory.isEmpty() ? QStringLiteral("/") : directory);
        return OpenDirectory(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // The same directory once more, with a reading position of its own.
    OpenDirectory again() const
    {
        return OpenDirectory(::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Entries are read with getdents64 a quarter of a megabyte at a time (readdir reads 32 KB).
constexpr size_t ReadBufferBytes = 256 * 1024;

// Calls take(entry) for each entry of the open directory from its reading position on, until
// take returns false. False when the directory could not be read or the reading was stopped.
template <typename Take> bool readEntries(int fd, const std::atomic<bool>* stop, Take take)
{
    const std::unique_ptr<char[]> buffer(new char[ReadBufferBytes]);
    for (;;) {
        if (stopped(stop))
            return false;
        const ssize_t got = ::getdents64(fd, buffer.get(), ReadBufferBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += entry->d_reclen;
            if (!take(*entry))
                return !stopped(stop);
        }
    }
}

// Calls visit(kind, name) for an entry that is a file or a directory, "." and ".." left out.
template <typename Visit> void visitEntry(int directoryFd, const dirent64& entry, Visit& visit)
{
    const char* name = entry.d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
        return;
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
        // Follow symbolic links: a link to a file counts as that file.
        struct stat info;
        if (::fstatat(directoryFd, name, &info, 0) != 0)
            return;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_REG)
        visit(EntryKind::File, name);
    else if (type == DT_DIR)
        visit(EntryKind::Directory, name);
}

// readdir's work without its copies, several times faster than QDir on directories of tens
// of thousands of entries.
template <typename Visit> bool forEachEntry(const QString& directory, Visit visit)
{
    const OpenDirectory handle = OpenDirectory::at(directory);
    if (!handle)
        return false;
    return readEntries(handle.fd(), stopReading, [&](const dirent64& entry) {
        visitEntry(handle.fd(), entry, visit);
        return true;
    });
}

// An indexed ext4 directory gives each entry a position made of the hash of its name, in
// [0, 2^63), and read from a position on gives the entries from that hash on, in hash
// order: its position space can be cut into parts that threads read at once, each from a
// descriptor of its own. A directory of other positions (any other file system, or ext4's
// unindexed directories, whose positions are offsets far below the first cut) is read whole.
bool hasHashPositions(int fd)
{
    struct statfs fileSystem;
    if (::fstatfs(fd, &fileSystem) != 0 || fileSystem.f_type != EXT4_SUPER_MAGIC)
        return false;
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
}

// About the bytes an ext4 directory takes for each entry of an archive's name.
constexpr qint64 DirectoryBytesPerEntry = 32;

int readPartsOf(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !hasHashPositions(fd))
        return 1;
    return int(
        Parallel::threadsFor(size_t(std::max<qint64>(info.st_size, 0) / DirectoryBytesPerEntry)));
}

enum class PartRead
{
    Done,
    Failed,   // the directory could not be read, or the reading was stopped
    Uncertain // the positions were not as expected: the directory is read whole instead
};

// Reads the entries whose positions are in [begin, end) (end 0: no end) from fd, which is
// at begin. An entry's position is the offset the entry before it gives for what follows
// it; the first one's is only known to lie between begin and its own offset of what follows.
template <typename Visit>
PartRead readPart(int fd, off64_t begin, off64_t end, const std::atomic<bool>* stop, Visit& visit)
{
    bool first = true;
    off64_t position = begin;
    bool uncertain = false;
    const bool read = readEntries(fd, stop, [&](const dirent64& entry) {
        const off64_t next = entry.d_off;
        // Positions that go back, or a first entry that may lie past the part's end (the
        // part then holds at most that entry), are not what this reading relies on.
        if (next < position || (first && end != 0 && next >= end)) {
            uncertain = true;
            return false;
        }
        visitEntry(fd, entry, visit);
        first = false;
        position = next;
        return end == 0 || position < end;
    });
    if (!read)
        return PartRead::Failed;
    return uncertain ? PartRead::Uncertain : PartRead::Done;
}

// Reads the entries of directory into parts made by makePart: visit(part, kind, name) for
// each file and directory. A large directory whose positions allow it is read in several
// parts at once; the parts together hold every entry once. Nothing when the directory could
// not be read.
template <typename Part, typename MakePart, typename Visit>
std::optional<std::vector<Part>> readInParts(const QString& directory, MakePart makePart,
                                             Visit visit)
{
    const OpenDirectory handle = OpenDirectory::at(directory);
    if (!handle)
        return std::nullopt;
    const std::atomic<bool>* const stop = stopReading;
    const int parts = readPartsOf(handle.fd());
    if (parts > 1) {
        std::vector<Part> read;
        for (int part = 0; part < parts; ++part)
            read.push_back(makePart());
        std::vector<PartRead> outcomes(size_t(parts), PartRead::Uncertain);
        const off64_t width = off64_t((quint64(1) << 63) / quint64(parts));
        Parallel::forEachOnItsThread(size_t(parts), [&](size_t part) {
            const OpenDirectory own = handle.again();
            const off64_t begin = off64_t(part) * width;
            if (!own || ::lseek64(own.fd(), begin, SEEK_SET) != begin)
                return;
            auto into = [&visit, &read, part](EntryKind kind, const char* name) {
                visit(read[part], kind, name);
            };
            outcomes[part] =
                readPart(own.fd(), begin, part + 1 < size_t(parts) ? begin + width : 0, stop, into);
        });
        const auto outcome = [&outcomes](PartRead wanted) {
            return std::find(outcomes.begin(), outcomes.end(), wanted) != outcomes.end();
        };
        if (outcome(PartRead::Failed))
            return std::nullopt;
        if (!outcome(PartRead::Uncertain))
            return read;
    }
    std::vector<Part> whole;
    whole.push_back(makePart());
    Part& only = whole.front();
    const auto into = [&visit, &only](EntryKind kind, const char* name) {
        visit(only, kind, name);
    };
    if (::lseek64(handle.fd(), 0, SEEK_SET) != 0 ||
        !readEntries(handle.fd(), stop, [&](const dirent64& entry) {
            visitEntry(handle.fd(), entry, into);
            return true;
        }))
        return std::nullopt;
    return whole;
}

// The ";"-separated wildcard patterns of a file list, matched ignoring case. The usual forms
// ("*.zip", "Neo*.exe") have at most one "*" and are matched by comparing their two ends,
// which on a directory of a hundred thousand archives is far quicker than an expression.
class PatternMatcher
{
public:
    explicit PatternMatcher(const QString& patterns)
    {
        QStringList general;
        for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (trimmed.isEmpty())
                continue;
            const qsizetype star = trimmed.indexOf(QLatin1Char('*'));
            const bool simple = !trimmed.contains(QLatin1Char('?')) &&
                                !trimmed.contains(QLatin1Char('[')) &&
                                trimmed.indexOf(QLatin1Char('*'), star + 1) < 0;
            if (simple && star >= 0)
                m_ends.append({trimmed.left(star), trimmed.mid(star + 1)});
            else if (simple)
                m_exact.append(trimmed);
            else
                general.append(QRegularExpression::wildcardToRegularExpression(
                    trimmed, QRegularExpression::UnanchoredWildcardConversion));
        }
        if (!general.isEmpty())
            m_expression = QRegularExpression(
                QStringLiteral("\\A(?:") + general.join(QLatin1Char('|')) + QStringLiteral(")\\z"),
                QRegularExpression::CaseInsensitiveOption |
                    QRegularExpression::DotMatchesEverythingOption);
        // Compiled now: the threads reading a folder in parts then only use it.
        m_expression.optimize();
    }

    // The same for a name as the directory gives it: a plain ASCII name is matched on its
    // bytes, without making a QString of it, unless a general expression has to see it.
    bool matchesRaw(std::string_view rawName) const
    {
        if (!isAsciiBytes(rawName) || !m_exact.isEmpty() || !m_expression.pattern().isEmpty())
            return matches(decodedName(std::string(rawName).c_str()));
        for (const Ends& ends : m_ends) {
            const size_t prefix = size_t(ends.prefix.size());
            const size_t suffix = size_t(ends.suffix.size());
            if (rawName.size() >= prefix + suffix &&
                sameIgnoringCase(rawName.substr(rawName.size() - suffix), ends.suffix) &&
                sameIgnoringCase(rawName.substr(0, prefix), ends.prefix))
                return true;
        }
        return false;
    }

    bool matches(QStringView name) const
    {
        for (const Ends& ends : m_ends) {
            if (name.size() >= ends.prefix.size() + ends.suffix.size() &&
                sameIgnoringCase(QStringView(name).right(ends.suffix.size()), ends.suffix) &&
                sameIgnoringCase(QStringView(name).left(ends.prefix.size()), ends.prefix))
                return true;
        }
        for (const QString& exact : m_exact) {
            if (name.compare(exact, Qt::CaseInsensitive) == 0)
                return true;
        }
        return m_expression.isValid() && !m_expression.pattern().isEmpty() &&
               m_expression.match(name).hasMatch();
    }

private:
    struct Ends
    {
        QString prefix;
        QString suffix;
    };

    // Plain ASCII compared by hand; anything else as Qt folds it (a Kelvin sign is a "k").
    static bool sameIgnoringCase(QStringView text, const QString& pattern)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t a = text[i].unicode();
            const char16_t b = pattern[i].unicode();
            if (a >= 0x80 || b >= 0x80)
                return text.compare(pattern, Qt::CaseInsensitive) == 0;
            if (AsciiCase::lower(a) != AsciiCase::lower(b))
                return false;
        }
        return true;
    }
    // ASCII bytes against a pattern, by hand; a pattern with other characters as Qt folds it.
    static bool sameIgnoringCase(std::string_view bytes, const QString& pattern)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char16_t b = pattern[qsizetype(i)].unicode();
            if (b >= 0x80)
                return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))
                           .compare(pattern, Qt::CaseInsensitive) == 0;
            if (AsciiCase::lower(char16_t(static_cast<unsigned char>(bytes[i]))) !=
                AsciiCase::lower(b))
                return false;
        }
        return true;
    }
    QList<Ends> m_ends;
    QStringList m_exact;
    QRegularExpression m_expression{QString()};
};

} // namespace

StopReadingWhen::StopReadingWhen(const std::atomic<bool>& stop)
    : m_previous(std::exchange(stopReading, &stop))
{
}

StopReadingWhen::~StopReadingWhen()
{
    stopReading = m_previous;
}

bool matchesPatterns(const QString& name, const QString& patterns)
{
    return PatternMatcher(patterns).matches(name);
}

bool lessIgnoringCase(const QString& a, const QString& b)
{
    return lessIgnoringCaseView(a, b);
}

bool couldBeListing(const StringBlock& names, const QString& patterns)
{
    // A million names are looked at on several threads, each slice with a matcher of its own
    // and each name against the one before it, across the slices' borders too.
    std::atomic<bool> could{true};
    Parallel::forSlices(size_t(names.size()), [&](size_t begin, size_t end) {
        const PatternMatcher matcher(patterns);
        for (size_t i = begin; i < end && could.load(std::memory_order_relaxed); ++i) {
            const QStringView name = names.view(qsizetype(i));
            if (name.isEmpty() || name == u"." || name == u".." ||
                name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
                !matcher.matches(name) ||
                (i > 0 && !lessIgnoringCaseView(names.view(qsizetype(i) - 1), name)))
                could = false;
        }
    });
    return could;
}

namespace {

// The folded names of a list as one block of bytes that compare as the folded texts do: a
// byte each for a list of plain ASCII names, else two bytes (most significant first) per
// UTF-16 unit. Sorting compares bytes, not QStrings: a hundred thousand names take some two
// million comparisons.
class SortKeys
{
public:
    struct Key
    {
        quint64 head = 0; // the first eight bytes, most significant first; zeros past the end
        quint32 offset = 0;
        quint32 size = 0;
        qsizetype index = 0;
    };

    explicit SortKeys(const QStringList& names)
    {
        m_keys.reserve(static_cast<size_t>(names.size()));
        if (!build(names, 1)) {
            m_keys.clear();
            m_bytes.clear();
            build(names, 2);
        }
    }

    std::vector<Key>& keys() { return m_keys; }

    // Negative, zero or positive as the folded names of a and b compare.
    int compare(const Key& a, const Key& b) const
    {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        if (a.size > HeadBytes && b.size > HeadBytes) {
            const int order = std::memcmp(m_bytes.data() + a.offset + HeadBytes,
                                          m_bytes.data() + b.offset + HeadBytes,
                                          std::min(a.size, b.size) - HeadBytes);
            if (order != 0)
                return order;
        }
        return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
    }

private:
    static constexpr quint32 HeadBytes = 8;

    // False when a byte per unit does not do: a name is not plain ASCII.
    bool build(const QStringList& names, int width)
    {
        qsizetype total = 0;
        for (const QString& name : names)
            total += name.size();
        m_bytes.resize(static_cast<size_t>(total * width));
        char* out = m_bytes.data();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& name = names.at(i);
            Key key;
            key.offset = static_cast<quint32>(out - m_bytes.data());
            key.index = i;
            if (width == 1) {
                for (const QChar c : name) {
                    const char16_t unit = c.unicode();
                    if (unit >= 0x80)
                        return false;
                    *out++ = static_cast<char>(AsciiCase::lower(unit));
                }
            } else {
                const QString folded = foldedName(name);
                // Folding can lengthen a name (U+0130 gains a combining dot).
                const size_t used = static_cast<size_t>(out - m_bytes.data());
                if (used + static_cast<size_t>(folded.size()) * 2 > m_bytes.size()) {
                    m_bytes.resize(used + static_cast<size_t>(folded.size()) * 2 +
                                   m_bytes.size() / 2);
                    out = m_bytes.data() + used;
                }
                for (const QChar c : folded) {
                    *out++ = static_cast<char>(c.unicode() >> 8);
                    *out++ = static_cast<char>(c.unicode() & 0xFF);
                }
            }
            key.size = static_cast<quint32>(out - m_bytes.data()) - key.offset;
            const unsigned char* bytes =
                reinterpret_cast<const unsigned char*>(m_bytes.data()) + key.offset;
            for (quint32 b = 0; b < HeadBytes; ++b)
                key.head = key.head << 8 | (b < key.size ? bytes[b] : 0);
            m_keys.push_back(key);
        }
        return true;
    }

    std::vector<Key> m_keys;
    std::vector<char> m_bytes;
};

} // namespace

namespace {

// The ordinary files of directory that match patterns, read into parts made by makePart
// (several at once on a large directory): ascii(part, bytes) for each whose name is plain
// ASCII, other(part, text) for each other one. Nothing when the directory cannot be read.
template <typename MakePart, typename Ascii, typename Other>
auto matchingFilesInParts(const QString& directory, const QString& patterns, MakePart makePart,
                          Ascii ascii, Other other)
{
    using Part = decltype(makePart());
    const PatternMatcher matcher(patterns);
    return readInParts<Part>(directory, makePart,
                             [&](Part& part, EntryKind kind, const char* rawName) {
                                 if (kind != EntryKind::File)
                                     return;
                                 const std::string_view name(rawName);
                                 if (!matcher.matchesRaw(name))
                                     return;
                                 if (isAsciiBytes(name))
                                     ascii(part, name);
                                 else
                                     other(part, decodedName(rawName));
                             });
}

// Sorts keys with less: a large list in slices on several threads, which are then merged
// pairwise.
template <typename Key, typename Less> void sortInSlices(std::vector<Key>& keys, Less less)
{
    Parallel::forSlices(keys.size(), [&](size_t begin, size_t end) {
        std::sort(keys.begin() + std::ptrdiff_t(begin), keys.begin() + std::ptrdiff_t(end), less);
    });
    const size_t slices = Parallel::threadsFor(keys.size());
    const size_t slice = (keys.size() + slices - 1) / std::max<size_t>(slices, 1);
    for (size_t width = slice; width < keys.size(); width *= 2) {
        const auto at = [&keys](size_t index) {
            return keys.begin() + std::ptrdiff_t(std::min(index, keys.size()));
        };
        for (size_t begin = 0; begin + width < keys.size(); begin += 2 * width)
            std::inplace_merge(at(begin), at(begin + width), at(begin + 2 * width), less);
    }
}

// The files of a listing while every name is plain ASCII, kept as their bytes one after
// another: no QString, and no allocation, per entry.
class AsciiListing
{
public:
    void append(std::string_view name)
    {
        Entry entry{0, 0, quint32(m_bytes.size()), quint32(name.size())};
        for (size_t b = 0; b < HeadBytes; ++b)
            entry.head = entry.head << 8 | (b < name.size() ? lowered(name[b]) : 0);
        for (size_t b = HeadBytes; b < 2 * HeadBytes; ++b)
            entry.tail = entry.tail << 8 | (b < name.size() ? lowered(name[b]) : 0);
        m_bytes.append(name);
        m_entries.push_back(entry);
    }

    // The names of listings together, in listFiles' order: ASCII letters lowered, the
    // shorter first, then exactly. Each listing read in parts is sorted on a thread of its
    // own, a listing read whole in slices, and each run's names laid out in their new
    // order; the runs are then merged straight into the block, reading each run in turn.
    static StringBlock sorted(std::vector<AsciiListing>& listings)
    {
        struct Slice
        {
            AsciiListing* listing;
            size_t begin;
            size_t end;
        };
        std::vector<Slice> slices;
        size_t entries = 0;
        size_t bytes = 0;
        for (AsciiListing& listing : listings) {
            entries += listing.m_entries.size();
            bytes += listing.m_bytes.size();
        }
        if (listings.size() == 1) {
            const size_t count = listings.front().m_entries.size();
            const size_t parts = Parallel::threadsFor(count);
            const size_t slice = (count + parts - 1) / parts;
            for (size_t begin = 0; begin < count; begin += slice)
                slices.push_back({&listings.front(), begin, std::min(count, begin + slice)});
        } else {
            for (AsciiListing& listing : listings)
                slices.push_back({&listing, 0, listing.m_entries.size()});
        }
        std::vector<Run> runs(slices.size());
        Parallel::forEachOnItsThread(slices.size(), [&](size_t index) {
            const Slice& slice = slices[index];
            Entry* const first = slice.listing->m_entries.data() + slice.begin;
            Entry* const last = slice.listing->m_entries.data() + slice.end;
            const char* const from = slice.listing->m_bytes.data();
            std::sort(first, last,
                      [from](const Entry& a, const Entry& b) { return less(from, a, from, b); });
            Run& run = runs[index];
            size_t size = 0;
            for (const Entry* entry = first; entry != last; ++entry)
                size += entry->size;
            run.bytes.resize(size);
            char* out = run.bytes.data();
            for (Entry* entry = first; entry != last; ++entry) {
                std::memcpy(out, from + entry->offset, entry->size);
                entry->offset = quint32(out - run.bytes.data());
                out += entry->size;
            }
            run.at = first;
            run.end = last;
        });
        for (AsciiListing& listing : listings)
            std::string().swap(listing.m_bytes);
        StringBlock names;
        names.reserve(qsizetype(entries), qsizetype(bytes));
        for (;;) {
            Run* next = nullptr;
            for (Run& run : runs) {
                if (run.at != run.end &&
                    (!next || less(run.bytes.data(), *run.at, next->bytes.data(), *next->at)))
                    next = &run;
            }
            if (!next)
                break;
            names.append(
                QLatin1String(next->bytes.data() + next->at->offset, qsizetype(next->at->size)));
            ++next->at;
        }
        return names;
    }

    // The names as they came, for the general way.
    void appendTo(QStringList& names) const
    {
        for (const Entry& entry : m_entries)
            names.append(QString::fromLatin1(m_bytes.data() + entry.offset, entry.size));
    }

private:
    static constexpr size_t HeadBytes = 8;
    struct Entry
    {
        // The first eight bytes lowered, most significant first, and the eight after them;
        // zeros past the end. The names of a large folder often share their first eight.
        quint64 head;
        quint64 tail;
        quint32 offset;
        quint32 size;
    };
    // Sorted entries, [at, end), and their names' bytes in that order.
    struct Run
    {
        std::string bytes;
        const Entry* at = nullptr;
        const Entry* end = nullptr;
    };

    static unsigned char lowered(char c) { return AsciiCase::lower(static_cast<unsigned char>(c)); }
    // Whether the name of a (of the bytes x) comes before that of b (of the bytes y).
    Q_ALWAYS_INLINE static bool less(const char* x, const Entry& a, const char* y, const Entry& b)
    {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.tail != b.tail)
            return a.tail < b.tail;
        // The heads are the names' first bytes lowered: the rest compares the same way.
        const char* nameA = x + a.offset;
        const char* nameB = y + b.offset;
        const int order = foldedOrder(nameA, a.size, nameB, b.size, 2 * HeadBytes);
        if (order != 0)
            return order < 0;
        return std::memcmp(nameA, nameB, a.size) < 0;
    }

    std::string m_bytes;
    std::vector<Entry> m_entries;
};

} // namespace

void sortIgnoringCase(QStringList& names)
{
    // Each name is folded once, not at every one of the n log n comparisons; names equal
    // but for case keep a fixed order.
    SortKeys sortKeys(names);
    std::vector<SortKeys::Key>& keys = sortKeys.keys();
    const auto less = [&names, &sortKeys](const SortKeys::Key& a, const SortKeys::Key& b) {
        const int order = sortKeys.compare(a, b);
        if (order != 0)
            return order < 0;
        return names.at(a.index) < names.at(b.index);
    };
    sortInSlices(keys, less);
    QStringList sorted;
    sorted.reserve(names.size());
    for (const SortKeys::Key& key : keys)
        sorted.append(names.at(key.index));
    names = std::move(sorted);
}

StringBlock listFilesInBlock(const QString& directory, const QString& patterns, bool* ok)
{
    struct Part
    {
        AsciiListing ascii;
        QStringList others; // names with other characters
    };
    std::optional<std::vector<Part>> parts = matchingFilesInParts(
        directory, patterns, [] { return Part(); },
        [](Part& part, std::string_view name) { part.ascii.append(name); },
        [](Part& part, const QString& name) { part.others.append(name); });
    if (ok)
        *ok = parts.has_value();
    if (!parts)
        return StringBlock();
    std::vector<AsciiListing> ascii;
    QStringList others;
    for (Part& part : *parts) {
        ascii.push_back(std::move(part.ascii));
        others.append(std::move(part.others));
    }
    parts.reset();
    if (others.isEmpty())
        return AsciiListing::sorted(ascii);
    // Rare enough to be sorted the general way.
    for (const AsciiListing& listing : ascii)
        listing.appendTo(others);
    sortIgnoringCase(others);
    return StringBlock(others);
}

QStringList listFiles(const QString& directory, const QString& patterns, bool* ok)
{
    return listFilesInBlock(directory, patterns, ok).toList();
}

namespace {

// An order-free digest of a set of names: their number and two sums of 64-bit hashes of
// their UTF-16 units, four units to a 64-bit word (a plain ASCII name on disk hashes its
// bytes widened alike), seeded afresh for each comparison. Adding a name costs a pass over
// its words and no memory, so that checking a listing of a million names against its
// directory costs little more than reading it.
class NameDigest
{
public:
    explicit NameDigest(quint64 seed) : m_seed(seed) {}

    void add(QStringView name)
    {
        const char16_t* units = name.utf16();
        const size_t size = size_t(name.size());
        add(size, [units, size](size_t word) {
            if (word * 4 + 4 <= size)
                return qFromLittleEndian<quint64>(units + word * 4);
            quint64 value = 0;
            for (size_t unit = word * 4; unit < size; ++unit)
                value |= quint64(units[unit]) << (16 * (unit - word * 4));
            return value;
        });
    }
    // Bytes below 0x80 only, as a plain ASCII name's.
    void add(std::string_view bytes)
    {
        const char* data = bytes.data();
        const size_t size = bytes.size();
        add(size, [data, size](size_t word) {
            quint32 four = 0;
            if (word * 4 + 4 <= size) {
                four = qFromLittleEndian<quint32>(data + word * 4);
            } else {
                for (size_t unit = word * 4; unit < size; ++unit)
                    four |= quint32(static_cast<unsigned char>(data[unit]))
                            << (8 * (unit - word * 4));
            }
            // Each byte to a 16-bit unit of its own, the first lowest.
            quint64 value = (quint64(four) | quint64(four) << 16) & 0x0000FFFF0000FFFFULL;
            return (value | value << 8) & 0x00FF00FF00FF00FFULL;
        });
    }

    // The digest of both sets of names together.
    NameDigest& operator+=(const NameDigest& other)
    {
        m_first += other.m_first;
        m_second += other.m_second;
        m_count += other.m_count;
        return *this;
    }

    friend bool operator==(const NameDigest& a, const NameDigest& b)
    {
        return a.m_count == b.m_count && a.m_first == b.m_first && a.m_second == b.m_second;
    }

private:
    // Adds the name of size units whose words, four units each, word(index) gives.
    template <typename Word> void add(size_t size, Word word)
    {
        quint64 first = m_seed ^ size;
        quint64 second = ~m_seed + size;
        for (size_t index = 0; index * 4 < size; ++index) {
            const quint64 value = word(index);
            first = (first ^ value) * 0x9E3779B97F4A7C15ULL;
            first ^= first >> 32;
            second = (second + value) * 0xC2B2AE3D27D4EB4FULL;
            second ^= second >> 29;
        }
        m_first += mixed(first);
        m_second += mixed(second ^ 0xD6E8FEB86659FD93ULL);
        ++m_count;
    }

    static quint64 mixed(quint64 value)
    {
        value = (value ^ (value >> 33)) * 0xFF51AFD7ED558CCDULL;
        value = (value ^ (value >> 33)) * 0xC4CEB9FE1A85EC53ULL;
        return value ^ (value >> 33);
    }

    quint64 m_seed;
    quint64 m_first = 0;
    quint64 m_second = 0;
    quint64 m_count = 0;
};

} // namespace

bool holdsExactly(const QString& directory, const QString& patterns, const StringBlock& names)
{
    const quint64 seed = QRandomGenerator::global()->generate64();
    NameDigest expected(seed);
    for (qsizetype i = 0; i < names.size(); ++i)
        expected.add(names.view(i));
    const std::optional<std::vector<NameDigest>> found = matchingFilesInParts(
        directory, patterns, [seed] { return NameDigest(seed); },
        [](NameDigest& digest, std::string_view name) { digest.add(name); },
        [](NameDigest& digest, const QString& name) { digest.add(name); });
    if (!found)
        return false;
    NameDigest all(seed);
    for (const NameDigest& part : *found)
        all += part;
    return all == expected;
}

int readPartsFor(const QString& directory)
{
    const OpenDirectory handle = OpenDirectory::at(directory);
    return handle ? readPartsOf(handle.fd()) : 1;
}

FileStamp directoryStamp(const QString& directory)
{
    FileStamp stamp =
        FileStamp::ofPath(QFile::encodeName(directory.isEmpty() ? QStringLiteral("/") : directory));
    if (stamp.error == 0 && !S_ISDIR(stamp.mode)) {
        stamp = FileStamp();
        stamp.error = ENOTDIR;
    }
    return stamp;
}

QStringList listDirectories(const QString& directory, bool* ok)
{
    QStringList names;
    const bool listed = forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
        if (kind == EntryKind::Directory)
            names.append(decodedName(rawName));
    });
    sortIgnoringCase(names);
    if (ok)
        *ok = listed;
    return names;
}

namespace {

// The ordinary files of one directory, kept so that looking up a missing screenshot does not
// read a directory of 10,000 pictures for every game shown. A directory's modification and
// change times move whenever an entry is added, removed or renamed; a listing younger than
// the file system's time stamps can tell apart is not kept.
struct FileListing
{
    FileStamp stamp;         // of the directory when it was read
    AsciiNameSet asciiNames; // found by the name with ASCII letters lowered
    QStringList otherNames;  // names with other characters, compared in full
};

constexpr int CachedDirectories = 16;

// The files of directory that equal each of names ignoring case, by name, read afresh.
QList<QStringList> scanNamedIgnoringCase(const QString& directory, const QStringList& names)
{
    QList<QStringList> candidates(names.size());
    forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
        if (kind != EntryKind::File)
            return;
        const QString entry = decodedName(rawName);
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (entry.compare(names.at(i), Qt::CaseInsensitive) == 0)
                candidates[i].append(entry);
        }
    });
    return candidates;
}

// The files of directory that equal each of names ignoring case, by name, from the kept
// listing when the directory has not changed since it was read: one look at the directory
// answers all of them.
QList<QStringList> filesNamedIgnoringCase(const QString& directory, const QStringList& names)
{
    const FileStamp stamp = directoryStamp(directory);
    if (stamp.error != 0)
        return QList<QStringList>(names.size());
    if (stamp.isTooYoungToTrust())
        return scanNamedIgnoringCase(directory, names);

    static QMutex mutex;
    static QHash<QString, FileListing> listings;
    const QMutexLocker locker(&mutex);
    FileListing& listing = listings[directory];
    if (listing.stamp != stamp) {
        if (listings.size() > CachedDirectories) {
            listings.clear();
            return scanNamedIgnoringCase(directory, names);
        }
        FileListing fresh;
        fresh.stamp = stamp;
        const bool listed = forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
            if (kind != EntryKind::File)
                return;
            const std::string_view raw(rawName);
            if (isAsciiBytes(raw))
                fresh.asciiNames.add(QByteArrayView(raw.data(), qsizetype(raw.size())));
            else
                fresh.otherNames.append(decodedName(rawName));
        });
        // A read stopped half way lists only some of the files: it is not kept.
        if (!listed) {
            listings.remove(directory);
            return QList<QStringList>(names.size());
        }
        listing = std::move(fresh);
    }

    QList<QStringList> candidates(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const auto consider = [&](const QStringList& entries) {
            for (const QString& entry : entries) {
                if (entry.compare(name, Qt::CaseInsensitive) == 0)
                    candidates[i].append(entry);
            }
        };
        QStringList plain;
        const auto gather = [&](QByteArrayView entry) { plain.append(QString::fromLatin1(entry)); };
        if (isAsciiText(name)) {
            listing.asciiNames.forEachIgnoringCase(name.toLatin1(), gather);
        } else {
            // A name outside ASCII may still equal a plain one (the Kelvin sign folds to "k").
            listing.asciiNames.forEach(gather);
        }
        consider(plain);
        consider(listing.otherNames); // and the other way round
    }
    return candidates;
}

// The first of names that has candidates: the one of exactly that name, otherwise the first
// in name order. Empty when none has.
QString firstCandidate(const QStringList& names, QList<QStringList> candidates)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        QStringList& found = candidates[i];
        if (found.isEmpty())
            continue;
        if (found.contains(names.at(i)))
            return names.at(i);
        sortIgnoringCase(found);
        return found.first();
    }
    return {};
}

bool isRegularFile(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

QString findFileIgnoringCase(const QString& directory, const QString& name)
{
    return findFirstFileIgnoringCase(directory, {name});
}

QString findFirstFileIgnoringCase(const QString& directory, const QStringList& names)
{
    const auto lookedFor = [](const QString& name) {
        return !name.isEmpty() && !name.contains(QLatin1Char('/'));
    };
    QStringList wanted;
    if (std::all_of(names.cbegin(), names.cend(), lookedFor)) {
        wanted = names;
    } else {
        std::copy_if(names.cbegin(), names.cend(), std::back_inserter(wanted), lookedFor);
    }
    if (wanted.isEmpty())
        return {};
    // The first name as it is, the usual case, takes one stat.
    if (isRegularFile(directory + wanted.first()))
        return directory + wanted.first();
    const QString found = firstCandidate(wanted, filesNamedIgnoringCase(directory, wanted));
    if (found.isEmpty())
        return {};
    // A link kept in the listing may point elsewhere by now; only a fresh read settles it.
    if (isRegularFile(directory + found))
        return directory + found;
    const QString fresh = firstCandidate(wanted, scanNamedIgnoringCase(directory, wanted));
    return fresh.isEmpty() ? QString() : directory + fresh;
}

void keepFileListing(const QString& directory)
{
    filesNamedIgnoringCase(directory, {});
}

QStringList entriesNamedIgnoringCase(const QString& directory, const QString& name)
{
    QStringList found;
    forEachEntry(directory, [&](EntryKind, const char* rawName) {
        const QString entry = decodedName(rawName);
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found.append(entry);
    });
    sortIgnoringCase(found);
    return found;
}

bool isFaithfulPath(const QString& path)
{
    const QStringList components = path.split(QLatin1Char('/'));
    QString parent = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& component : components) {
        if (component.isEmpty())
            continue;
        if (component.contains(QChar::ReplacementCharacter)) {
            const QByteArray encoded = QFile::encodeName(component);
            int decodingAlike = 0;
            bool exact = false;
            forEachEntry(parent.isEmpty() ? QStringLiteral(".") : parent,
                         [&](EntryKind, const char* rawName) {
                             if (decodedName(rawName) != component)
                                 return;
                             ++decodingAlike;
                             exact = exact || encoded == rawName;
                         });
            if (decodingAlike != 1 || !exact)
                return false;
        }
        parent += component + QLatin1Char('/');
    }
    return true;
}

bool changeDirectory(const QString& directory)
{
    return ::chdir(QFile::encodeName(directory).constData()) == 0;
}

QString withTrailingSeparator(const QString& directory)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory;
    return directory + QLatin1Char('/');
}

} // namespace FileSystem
