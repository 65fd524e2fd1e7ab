#include "platform/file_system.h"

#include "platform/file_stamp.h"
#include "platform/parallel.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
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
        *out++ = QChar(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
    }
    return folded;
}

enum class EntryKind
{
    File,
    Directory
};

thread_local const std::atomic<bool>* stopReading = nullptr;

// readdir is several times faster than QDir on directories of tens of thousands of entries.
template <typename Visit> bool forEachEntry(const QString& directory, Visit visit)
{
    const QByteArray encoded =
        QFile::encodeName(directory.isEmpty() ? QStringLiteral("/") : directory);
    DIR* handle = ::opendir(encoded.constData());
    if (!handle)
        return false;
    const int directoryFd = ::dirfd(handle);
    while (const dirent* entry = ::readdir(handle)) {
        if (stopReading && stopReading->load(std::memory_order_relaxed)) {
            ::closedir(handle);
            return false;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // Follow symbolic links: a link to a file counts as that file.
            struct stat info;
            if (::fstatat(directoryFd, name, &info, 0) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_REG)
            visit(EntryKind::File, name);
        else if (type == DT_DIR)
            visit(EntryKind::Directory, name);
    }
    ::closedir(handle);
    return true;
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
        const auto lowered = [](char16_t unit) {
            return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t a = text[i].unicode();
            const char16_t b = pattern[i].unicode();
            if (a >= 0x80 || b >= 0x80)
                return text.compare(pattern, Qt::CaseInsensitive) == 0;
            if (lowered(a) != lowered(b))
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
            const auto lowered = [](char16_t unit) {
                return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
            };
            if (lowered(char16_t(static_cast<unsigned char>(bytes[i]))) != lowered(b))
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
    const QString foldedA = foldedName(a);
    const QString foldedB = foldedName(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

namespace {

// lessIgnoringCase without a copy when both are plain ASCII, as nearly every archive is.
bool lessIgnoringCaseView(QStringView a, QStringView b)
{
    const auto lowered = [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return lessIgnoringCase(a.toString(), b.toString());
        if (lowered(x) != lowered(y))
            return lowered(x) < lowered(y);
    }
    for (QStringView rest : {a.mid(common), b.mid(common)}) {
        for (const QChar c : rest) {
            if (c.unicode() >= 0x80)
                return lessIgnoringCase(a.toString(), b.toString());
        }
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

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
                    *out++ = static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit);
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

// Calls ascii with the bytes of each ordinary file of directory that matches patterns and
// whose name is plain ASCII, other with the text of each other one; false when the directory
// cannot be read.
template <typename Ascii, typename Other>
bool forEachMatchingFile(const QString& directory, const QString& patterns, Ascii ascii,
                         Other other)
{
    const PatternMatcher matcher(patterns);
    return forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
        if (kind != EntryKind::File)
            return;
        const std::string_view name(rawName);
        if (!matcher.matchesRaw(name))
            return;
        if (isAsciiBytes(name))
            ascii(name);
        else
            other(decodedName(rawName));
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
        Entry entry{0, quint32(m_bytes.size()), quint32(name.size())};
        for (size_t b = 0; b < HeadBytes; ++b)
            entry.head = entry.head << 8 | (b < name.size() ? lowered(name[b]) : 0);
        m_bytes.append(name);
        m_entries.push_back(entry);
    }

    // The names in listFiles' order: ASCII letters lowered, the shorter first, then exactly.
    StringBlock sorted()
    {
        const char* const bytes = m_bytes.data();
        sortInSlices(m_entries, [bytes](const Entry& a, const Entry& b) {
            if (a.head != b.head)
                return a.head < b.head;
            const char* x = bytes + a.offset;
            const char* y = bytes + b.offset;
            const quint32 common = std::min(a.size, b.size);
            for (quint32 i = HeadBytes; i < common; ++i) {
                if (lowered(x[i]) != lowered(y[i]))
                    return lowered(x[i]) < lowered(y[i]);
            }
            if (a.size != b.size)
                return a.size < b.size;
            return std::memcmp(x, y, a.size) < 0;
        });
        StringBlock names;
        names.reserve(qsizetype(m_entries.size()), qsizetype(m_bytes.size()));
        for (const Entry& entry : m_entries)
            names.append(QLatin1String(bytes + entry.offset, qsizetype(entry.size)));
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
        quint64 head; // the first eight bytes lowered, most significant first; zeros past the end
        quint32 offset;
        quint32 size;
    };
    static unsigned char lowered(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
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
    AsciiListing ascii;
    QStringList others; // names with other characters
    const bool listed = forEachMatchingFile(
        directory, patterns, [&](std::string_view name) { ascii.append(name); },
        [&](const QString& name) { others.append(name); });
    if (ok)
        *ok = listed;
    if (others.isEmpty())
        return ascii.sorted();
    // Rare enough to be sorted the general way.
    ascii.appendTo(others);
    sortIgnoringCase(others);
    return StringBlock(others);
}

QStringList listFiles(const QString& directory, const QString& patterns, bool* ok)
{
    return listFilesInBlock(directory, patterns, ok).toList();
}

namespace {

// An order-free digest of a set of names: their number and two sums of 64-bit hashes of
// their UTF-16 units (a plain ASCII name on disk hashes its bytes alike), seeded afresh for
// each comparison. Adding a name costs a pass over its units and no memory, so that checking
// a listing of a million names against its directory costs little more than reading it.
class NameDigest
{
public:
    explicit NameDigest(quint64 seed) : m_seed(seed) {}

    template <typename Iterator, typename Unit> void add(Iterator begin, Iterator end, Unit unit)
    {
        quint64 first = m_seed;
        quint64 second = ~m_seed;
        for (Iterator at = begin; at != end; ++at) {
            const quint64 value = unit(*at);
            first = (first ^ value) * 0x100000001B3ULL;
            second = (second + value) * 0x9E3779B97F4A7C15ULL;
            second ^= second >> 31;
        }
        m_first += mixed(first);
        m_second += mixed(second ^ 0xD6E8FEB86659FD93ULL);
        ++m_count;
    }
    void add(QStringView name)
    {
        add(name.begin(), name.end(), [](QChar c) { return c.unicode(); });
    }
    void add(std::string_view bytes)
    {
        add(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c); });
    }

    friend bool operator==(const NameDigest& a, const NameDigest& b)
    {
        return a.m_count == b.m_count && a.m_first == b.m_first && a.m_second == b.m_second;
    }

private:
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
    NameDigest found(seed);
    const bool listed = forEachMatchingFile(
        directory, patterns, [&](std::string_view name) { found.add(name); },
        [&](const QString& name) { found.add(name); });
    return listed && found == expected;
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
    FileStamp stamp;                           // of the directory when it was read
    QHash<QByteArray, QStringList> asciiNames; // by the name with ASCII letters lowered
    QStringList otherNames;                    // names with other characters, compared in full
};

constexpr int CachedDirectories = 16;

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

QByteArray asciiLowered(const QString& text)
{
    return text.toLatin1().toLower();
}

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
        forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
            if (kind != EntryKind::File)
                return;
            const QString entry = decodedName(rawName);
            if (isAscii(entry))
                fresh.asciiNames[asciiLowered(entry)].append(entry);
            else
                fresh.otherNames.append(entry);
        });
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
        if (isAscii(name)) {
            consider(listing.asciiNames.value(asciiLowered(name)));
        } else {
            // A name outside ASCII may still equal a plain one (the Kelvin sign folds to "k").
            for (const QStringList& entries : std::as_const(listing.asciiNames))
                consider(entries);
        }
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
