#include "platform/file_system.h"

#include "platform/file_stamp.h"
#include "platform/parallel.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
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
    QList<Ends> m_ends;
    QStringList m_exact;
    QRegularExpression m_expression{QString()};
};

} // namespace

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
    const PatternMatcher matcher(patterns);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QStringView name = names.view(i);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')) ||
            name.contains(QChar(0)) || !matcher.matches(name))
            return false;
        if (i > 0 && !lessIgnoringCaseView(names.view(i - 1), name))
            return false;
    }
    return true;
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
    // A large list is sorted in slices on several threads, which are then merged pairwise.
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
    QStringList sorted;
    sorted.reserve(names.size());
    for (const SortKeys::Key& key : keys)
        sorted.append(names.at(key.index));
    names = std::move(sorted);
}

QStringList listFiles(const QString& directory, const QString& patterns, bool* ok)
{
    const PatternMatcher matcher(patterns);
    QStringList names;
    const bool listed = forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
        if (kind != EntryKind::File)
            return;
        const QString name = decodedName(rawName);
        if (matcher.matches(name))
            names.append(name);
    });
    sortIgnoringCase(names);
    if (ok)
        *ok = listed;
    return names;
}

namespace {

bool isAsciiName(QStringView name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Orders an ASCII name against bytes as QString orders them: unit by unit, the shorter first.
int compareAscii(QStringView name, std::string_view bytes)
{
    const size_t common = std::min(static_cast<size_t>(name.size()), bytes.size());
    for (size_t i = 0; i < common; ++i) {
        const int unit = name.at(static_cast<qsizetype>(i)).unicode();
        const int byte = static_cast<unsigned char>(bytes[i]);
        if (unit != byte)
            return unit < byte ? -1 : 1;
    }
    const size_t size = static_cast<size_t>(name.size());
    return size == bytes.size() ? 0 : size < bytes.size() ? -1 : 1;
}

} // namespace

bool holdsExactly(const QString& directory, const QString& patterns, const StringBlock& names)
{
    bool ascii = true;
    for (qsizetype i = 0; i < names.size() && ascii; ++i)
        ascii = isAsciiName(names.view(i));
    if (!ascii) {
        // Rare enough to be compared the plain way: as the listing reads them.
        bool listed = false;
        QStringList expected = names.toList();
        sortIgnoringCase(expected);
        return listFiles(directory, patterns, &listed) == expected && listed;
    }
    // The names in byte order, which for ASCII names is the order of their QStrings. Each
    // entry of the directory is looked up there and ticked off: no string, and no copy of the
    // directory's names, per entry.
    std::vector<quint32> order(static_cast<size_t>(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<quint32>(i);
    std::sort(order.begin(), order.end(),
              [&names](quint32 a, quint32 b) { return names.view(a) < names.view(b); });
    std::vector<bool> ticked(order.size());
    size_t found = 0;
    bool differs = false;
    const PatternMatcher matcher(patterns);
    const bool listed = forEachEntry(directory, [&](EntryKind kind, const char* rawName) {
        if (differs || kind != EntryKind::File || !matcher.matches(decodedName(rawName)))
            return;
        const std::string_view bytes(rawName);
        const auto at = std::lower_bound(
            order.begin(), order.end(), bytes, [&names](quint32 index, std::string_view name) {
                return compareAscii(names.view(index), name) < 0;
            });
        if (at == order.end() || compareAscii(names.view(*at), bytes) != 0 || ticked[*at]) {
            differs = true;
            return;
        }
        ticked[*at] = true;
        ++found;
    });
    return listed && !differs && found == order.size();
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
    FileStamp stamp; // of the directory when it was read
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

QString currentDirectory()
{
    return QDir::currentPath();
}

QString withTrailingSeparator(const QString& directory)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory;
    return directory + QLatin1Char('/');
}

} // namespace FileSystem
