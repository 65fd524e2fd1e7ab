#include "startup/ini_store.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The longest value a read gives, as the profile-file readers the callers were written
// against did.
constexpr qsizetype MaxValueLength = 254;
// No UTF-8 sequence yields more than one UTF-16 unit per byte, nor fewer than one per three
// bytes, so this many bytes always decode to at least MaxValueLength units.
constexpr qsizetype MaxValueBytes = 3 * MaxValueLength;

constexpr char Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype BomSize = 3;
constexpr char CrLf[] = "\r\n";

// Names and values on their way into a line; long enough that a NEO.INI never spills over.
using Bytes = QVarLengthArray<char, 256>;

QByteArrayView viewOf(const Bytes& bytes)
{
    return QByteArrayView(bytes.constData(), bytes.size());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Only spaces and tabs, as in the file: QString::trimmed would also take characters such as
// U+00A0 that the parser keeps as part of a name.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

void appendUtf8(QStringView text, Bytes& out)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), utf8.size());
            return;
        }
        out[start + i] = static_cast<char>(c);
    }
}

// QString::fromUtf8 drops a byte order mark at the start of the bytes; in a name or a value
// it is a character like any other, and dropping it would make the name or value read back
// as another one.
QString decodeUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith(Bom))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Names are compared by key: the UTF-8 of the case-folded name. A name in the file that is
// not valid UTF-8 has its own bytes with ASCII letters lowered for key, which no valid name
// can equal, and which keeps two different invalid names apart. A plain ASCII name stands
// for its key as it is: the comparisons and the hash ignore ASCII case.
void fileNameKey(QByteArrayView raw, Bytes& out)
{
    out.clear();
    if (!raw.isValidUtf8()) {
        for (const char c : raw)
            out.append(asciiLower(c));
        return;
    }
    const QByteArray folded = decodeUtf8(raw).toCaseFolded().toUtf8();
    out.append(folded.constData(), folded.size());
}

// A name's key, on the stack unless the name is very long.
class NameKey
{
public:
    char* resize(qsizetype size)
    {
        m_size = size;
        if (size <= InlineSize)
            return m_inline;
        m_heap.resize(size);
        return m_heap.data();
    }
    void assign(QByteArrayView bytes)
    {
        if (!bytes.isEmpty())
            std::memcpy(resize(bytes.size()), bytes.data(), static_cast<size_t>(bytes.size()));
        else
            resize(0);
    }
    QByteArrayView view() const
    {
        return QByteArrayView(m_size <= InlineSize ? m_inline : m_heap.constData(), m_size);
    }

private:
    static constexpr qsizetype InlineSize = 128;
    char m_inline[InlineSize];
    QByteArray m_heap;
    qsizetype m_size = 0;
};

// What in a name a caller gives would keep it from being stored as one line that reads back
// as that name.
enum NameTrait : unsigned
{
    Blank = 1,      // nothing but blanks
    BreaksLine = 2, // a CR, an LF or a NUL
    HoldsBracket = 4,
    HoldsEquals = 8,
    OpensHeaderOrComment = 16, // starts with "[" or ";"
};
constexpr unsigned SectionRefused = BreaksLine | HoldsBracket;
constexpr unsigned KeyRefused = Blank | BreaksLine | HoldsEquals | OpensHeaderOrComment;

// Per ASCII character: its traits, and the character lowered; a name is gone through with
// no branch per character.
struct AsciiTable
{
    std::array<unsigned char, 128> traits{};
    std::array<char, 128> lowered{};
};

constexpr AsciiTable asciiTable = [] {
    AsciiTable table;
    for (int c = 0; c < 128; ++c) {
        table.lowered[c] =
            c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        if (c == '\r' || c == '\n' || c == 0)
            table.traits[c] = BreaksLine;
        else if (c == ']')
            table.traits[c] = HoldsBracket;
        else if (c == '=')
            table.traits[c] = HoldsEquals;
    }
    return table;
}();

unsigned traitOf(char16_t c)
{
    return c < 128 ? asciiTable.traits[c] : 0u;
}

unsigned leadingTraits(QStringView trimmedName)
{
    if (trimmedName.isEmpty())
        return Blank;
    return trimmedName.front() == u'[' || trimmedName.front() == u';'
               ? unsigned(OpensHeaderOrComment)
               : 0u;
}

unsigned nameTraits(QStringView name)
{
    const QStringView text = trimmedBlanks(name);
    unsigned traits = leadingTraits(text);
    for (const QChar c : text)
        traits |= traitOf(c.unicode());
    return traits;
}

// The key of a name a caller gives, and its traits: one pass over a plain ASCII name, as
// an edit of every game folds two names per value.
unsigned queryNameKey(QStringView name, NameKey& out)
{
    const QStringView text = trimmedBlanks(name);
    unsigned traits = leadingTraits(text);
    char* to = out.resize(text.size());
    const char16_t* from = text.utf16();
    char16_t high = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = from[i];
        high |= c;
        const unsigned index = c & 0x7F;
        traits |= asciiTable.traits[index];
        to[i] = asciiTable.lowered[index];
    }
    if (high >= 0x80) {
        // Not plain ASCII: the traits of the other characters were taken from their low
        // bits, so both are worked out again.
        traits = leadingTraits(text);
        for (const QChar c : text)
            traits |= traitOf(c.unicode());
        out.assign(text.toString().toCaseFolded().toUtf8());
    }
    return traits;
}

bool sameKey(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// Whether a name as it stands in the file has key. The ASCII part of a name folds byte for
// byte, so a difference there settles it without folding the rest.
bool hasKey(QByteArrayView raw, QByteArrayView key)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            Bytes full;
            fileNameKey(raw, full);
            return viewOf(full) == key;
        }
        if (i >= key.size() || asciiLower(c) != asciiLower(key[i]))
            return false;
    }
    return raw.size() == key.size();
}

constexpr quint64 EveryByte = 0x0101010101010101ull;
constexpr quint64 HighBits = 0x8080808080808080ull;

// The eight bytes with ASCII capitals lowered, all at once; other bytes stay.
quint64 lowered(quint64 bytes)
{
    const quint64 low = bytes & ~HighBits;
    const quint64 fromA = low + (0x80 - 'A') * EveryByte;
    const quint64 pastZ = low + (0x80 - 'Z' - 1) * EveryByte;
    const quint64 capitals = fromA & ~pastZ & ~bytes & HighBits;
    return bytes | (capitals >> 2);
}

struct HashedName
{
    quint32 hash = 0;
    bool ascii = true;
};

quint64 mixed(quint64 hash, quint64 chunk)
{
    hash = (hash ^ lowered(chunk)) * 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 32);
}

// Ignores ASCII case, so that a plain ASCII name from the file and its key hash alike. Names
// are short: the first and the last eight bytes (overlapping when fewer than sixteen) are
// mixed side by side, so a parse of a large file, which hashes every section name, waits on
// few multiplications in a row.
inline HashedName hashName(QByteArrayView name)
{
    const char* at = name.data();
    const qsizetype size = name.size();
    quint64 hash = 0x9E3779B97F4A7C15ull ^ static_cast<quint64>(size);
    quint64 first = 0;
    quint64 last = 0;
    quint64 seen = 0;
    if (size >= 8) {
        qsizetype done = 0;
        for (; done + 16 < size; done += 8) {
            quint64 chunk;
            std::memcpy(&chunk, at + done, 8);
            seen |= chunk;
            hash = mixed(hash, chunk);
        }
        std::memcpy(&first, at + done, 8);
        std::memcpy(&last, at + size - 8, 8);
    } else {
        for (qsizetype i = 0; i < size; ++i)
            first |= static_cast<quint64>(static_cast<unsigned char>(at[i])) << (8 * i);
    }
    seen |= first | last;
    quint64 mix = ((lowered(first) ^ hash) * 0xFF51AFD7ED558CCDull) ^
                  std::rotl(lowered(last) * 0xC4CEB9FE1A85EC53ull, 31);
    // The table takes the low bits, which the multiplications leave poorly mixed.
    mix ^= mix >> 32;
    mix *= 0x9E3779B97F4A7C15ull;
    mix ^= mix >> 29;
    return {static_cast<quint32>(mix), (seen & HighBits) == 0};
}

// The first of the bytes A, B and C at or after from, or size. Eight bytes a step while
// they last: the parse of a large file goes through every header, and an edit through every
// line of the sections it changes.
template <char A, char B, char C>
qsizetype firstOf(const char* data, qsizetype from, qsizetype size)
{
    // The lowest byte flagged is the first match; bytes above it may be flagged falsely.
    const auto matches = [](quint64 chunk, char c) {
        const quint64 x = chunk ^ (static_cast<unsigned char>(c) * EveryByte);
        return (x - EveryByte) & ~x & HighBits;
    };
    qsizetype at = from;
    for (; at + 8 <= size; at += 8) {
        quint64 chunk;
        std::memcpy(&chunk, data + at, 8);
        if constexpr (std::endian::native == std::endian::big)
            chunk = __builtin_bswap64(chunk); // the first byte lowest, as the flags need
        const quint64 found = matches(chunk, A) | matches(chunk, B) | matches(chunk, C);
        if (found)
            return at + std::countr_zero(found) / 8;
    }
    while (at < size && data[at] != A && data[at] != B && data[at] != C)
        ++at;
    return at;
}

qsizetype lineEndFrom(const char* data, qsizetype from, qsizetype size)
{
    return firstOf<'\r', '\n', '\n'>(data, from, size);
}

// Where the line whose content ends at contentEnd ends, its line end included.
qsizetype afterLineEnd(const char* data, qsizetype contentEnd, qsizetype size)
{
    if (contentEnd == size)
        return size;
    return contentEnd +
           (data[contentEnd] == '\r' && contentEnd + 1 < size && data[contentEnd + 1] == '\n' ? 2
                                                                                              : 1);
}

struct Line
{
    qsizetype begin = 0;
    qsizetype contentEnd = 0; // where the line end starts, or the end of the text
    qsizetype end = 0;        // where the next line starts
};

Line lineAt(QByteArrayView text, qsizetype begin)
{
    Line line;
    line.begin = begin;
    line.contentEnd = lineEndFrom(text.data(), begin, text.size());
    line.end = afterLineEnd(text.data(), line.contentEnd, text.size());
    return line;
}

bool hasLineEnd(const Line& line)
{
    return line.end != line.contentEnd;
}

bool isBlankLine(QByteArrayView text, const Line& line)
{
    return trimmed(text.sliced(line.begin, line.contentEnd - line.begin)).isEmpty();
}

// The name of a section's header line: between "[" (with nothing but blanks before it) and
// the first "]", without blanks around it.
QByteArrayView headerName(QByteArrayView text)
{
    qsizetype bracket = 0;
    while (text[bracket] != '[')
        ++bracket;
    const qsizetype close = firstOf<']', '\n', '\r'>(text.data(), bracket + 1, text.size());
    return trimmed(text.sliced(bracket + 1, close - bracket - 1));
}

// Where the "=" after key is when the line starting at first (blanks skipped) names exactly
// key, a plain ASCII folded key; -1 when it does not, or may not. A key holds no "=" nor line
// end and has no blanks at either end, so a line whose bytes start with the key in any case
// and go on with blanks and "=" names that key and no other.
qsizetype plainKeyEnd(const char* data, qsizetype first, qsizetype size, QByteArrayView key)
{
    const qsizetype length = key.size();
    if (size - first <= length)
        return -1;
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 line;
        quint64 wanted;
        std::memcpy(&line, data + first + i, 8);
        std::memcpy(&wanted, key.data() + i, 8);
        if (lowered(line) != wanted)
            return -1;
    }
    for (; i < length; ++i) {
        if (asciiLower(data[first + i]) != key[i])
            return -1;
    }
    qsizetype at = first + length;
    while (at < size && isBlank(data[at]))
        ++at;
    return at < size && data[at] == '=' ? at : -1;
}

struct Entry
{
    qsizetype valueBegin = 0; // the trimmed value, as offsets into the section's text
    qsizetype valueEnd = 0;
};

// The first entry of the section text whose key is key. Most lines hold other keys, so a
// line is given up at its first byte that differs from the key; only a key that is not plain
// ASCII has to be folded.
bool findEntry(QByteArrayView text, QByteArrayView key, Entry* found)
{
    const char* data = text.data();
    const qsizetype size = text.size();
    for (qsizetype at = lineAt(text, 0).end; at < size;) {
        qsizetype first = at;
        while (first < size && isBlank(data[first]))
            ++first;
        qsizetype looked = first;
        qsizetype equals = -1;
        if (first < size && data[first] != ';') {
            qsizetype same = 0;
            while (same < key.size() && first + same < size) {
                const char c = data[first + same];
                // key is folded, so lower case already. The line's key ends at its first
                // "=", whatever the key looked for holds.
                if (static_cast<unsigned char>(c) >= 0x80 || isLineEnd(c) || c == '=' ||
                    asciiLower(c) != key[same])
                    break;
                ++same;
            }
            looked = first + same;
            if (looked < size && static_cast<unsigned char>(data[looked]) >= 0x80) {
                const qsizetype stop = firstOf<'=', '\r', '\n'>(data, looked, size);
                if (stop < size && data[stop] == '=' &&
                    hasKey(trimmed(text.sliced(first, stop - first)), key))
                    equals = stop;
                looked = stop;
            } else if (same == key.size()) {
                while (looked < size && isBlank(data[looked]))
                    ++looked;
                if (looked < size && data[looked] == '=')
                    equals = looked;
            }
        }
        const qsizetype contentEnd = lineEndFrom(data, looked, size);
        if (equals >= 0) {
            found->valueBegin = equals + 1;
            found->valueEnd = contentEnd;
            while (found->valueBegin < found->valueEnd && isBlank(data[found->valueBegin]))
                ++found->valueBegin;
            while (found->valueEnd > found->valueBegin && isBlank(data[found->valueEnd - 1]))
                --found->valueEnd;
            return true;
        }
        at = afterLineEnd(data, contentEnd, size);
    }
    return false;
}

// The line a new entry goes after: the section's last entry, or its header when it has none,
// so that comments and blank lines closing the section stay where they are.
Line lastEntryLine(QByteArrayView text)
{
    Line last = lineAt(text, 0);
    for (qsizetype at = last.end; at < text.size();) {
        const Line line = lineAt(text, at);
        const QByteArrayView content = trimmed(text.sliced(at, line.contentEnd - at));
        if (!content.isEmpty() && content.front() != ';' && content.contains('='))
            last = line;
        at = line.end;
    }
    return last;
}

QByteArrayView unquoted(QByteArrayView value)
{
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

QString readValue(QByteArrayView stored)
{
    const QByteArrayView bytes = unquoted(stored);
    QString value = decodeUtf8(bytes.first(qMin(bytes.size(), MaxValueBytes)));
    if (value.size() > MaxValueLength) {
        value.truncate(MaxValueLength);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

// Whether a read of stored, untruncated, gives value.
bool holdsValue(QByteArrayView stored, QStringView value)
{
    const QByteArrayView bytes = unquoted(stored);
    if (bytes.size() == value.size()) {
        qsizetype i = 0;
        for (; i < bytes.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            const char16_t unit = value[i].unicode();
            if (byte >= 0x80 || unit >= 0x80)
                break;
            if (byte != unit)
                return false;
        }
        if (i == bytes.size())
            return true;
    } else if (isAscii(bytes)) {
        return false;
    }
    return decodeUtf8(bytes) == value;
}

// What a read would strip (blanks at either end, one pair of quotes) is protected by a pair
// of double quotes, which the read then takes off again.
void appendStoredValue(QStringView value, Bytes& out)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto quote = [](QChar c) { return c == u'"' || c == u'\''; };
    const bool needsQuotes =
        !value.isEmpty() &&
        (blank(value.front()) || blank(value.back()) ||
         (value.size() >= 2 && quote(value.front()) && value.back() == value.front()));
    if (needsQuotes)
        out.append('"');
    appendUtf8(value, out);
    if (needsQuotes)
        out.append('"');
}

void appendEntryLine(QStringView key, QStringView value, QByteArray& out)
{
    Bytes line;
    appendUtf8(trimmedBlanks(key), line);
    line.append('=');
    appendStoredValue(value, line);
    line.append(CrLf, 2);
    out.append(line.constData(), line.size());
}

// Control characters shown as escapes, so a refusal message names the text readably.
QString printable(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QChar(u'\0'), QLatin1String("\\0"));
    return shown;
}

bool holdsLineBreakOrNul(QStringView text)
{
    for (const QChar c : text) {
        if (traitOf(c.unicode()) == BreaksLine)
            return true;
    }
    return false;
}

QString sectionRefusal(const QString& section)
{
    if (IniDocument::isStorableSectionName(section))
        return {};
    return QStringLiteral("The section name \"%1\" cannot be stored: a section name must not "
                          "hold \"]\", a line break or a NUL character.")
        .arg(printable(section));
}

QString entryRefusal(const QString& key, const QString& value)
{
    if (!IniDocument::isStorableKey(key)) {
        return QStringLiteral("The key \"%1\" cannot be stored: a key must not be blank, hold "
                              "\"=\", a line break or a NUL character, or start with \"[\" or "
                              "\";\".")
            .arg(printable(key));
    }
    if (!IniDocument::isStorableValue(value)) {
        return QStringLiteral("The value of \"%1\" cannot be stored: a value must not hold a "
                              "line break or a NUL character.")
            .arg(printable(key));
    }
    return {};
}

// At most two thirds full: a probe then ends after two or three buckets, mostly within one
// cache line.
size_t bucketCountFor(size_t sectionCount)
{
    return std::bit_ceil(qMax<size_t>(64, sectionCount + sectionCount / 2 + 1));
}

} // namespace

struct IniDocument::Data
{
    // Plain data, so that a file of 100,000 sections is parsed and copied without a
    // constructor per section; what few sections own goes in the vectors below.
    struct Section
    {
        // The section's bytes in source, from its header line up to the next header of any
        // name (a later section of the same name is not part of it).
        qsizetype begin = 0;
        qsizetype end = 0;
        // Into keys, for a name that is not plain ASCII; a plain one is its own key and is
        // taken from the header when needed.
        qint32 keyIndex = -1;
        qint32 textIndex = -1; // into texts, once the section was edited or added
        quint32 hash = 0;
        bool added = false; // not in source at all; goes at the end of the file
    };

    struct Bucket
    {
        quint32 hash = 0;
        qint32 section = -1; // -1: free
    };

    QByteArray source;
    // File order, the added sections last. Only the first section of each name has a place
    // here; the bytes between two places are kept as they are.
    std::vector<Section> sections;
    std::vector<QByteArray> keys;
    std::vector<QByteArray> texts;
    // Open addressing, linear probing. The hash is kept in the bucket, so a probe past a
    // section of another name does not reach into sections.
    std::vector<Bucket> buckets;
    // Headers are found as lookups need them: the first section of a name is the one that
    // counts, so a lookup can stop at the first match, and only a name that is missing needs
    // the whole file. scanFrom is where the search goes on, -1 once source is done; while
    // it goes on, the last section found may reach further than its tentative end (the end
    // of source) when lastOpen.
    static constexpr size_t ScanBatch = 512; // headers found per search step
    size_t expectedSections = 0;             // as many as the file's size suggests
    qsizetype contentStart = 0;              // after the BOM
    qsizetype scanFrom = -1;
    bool lastOpen = false;
    // The section a caller named last and its name's traits: saving a game's settings names
    // it six times in a row. Known again by the very same string data, which the copy kept
    // here keeps from changing.
    QString lastName;
    qsizetype lastIndex = -1;
    unsigned lastTraits = 0;
    QString refusal;
    bool modified = false;
    // What setValues works out from its keys and values alone, kept for the next call with
    // the same lists: saving every game's settings makes one call per game with the same
    // six keys and values. Known again by the very same list data, as lastName is.
    struct Batch
    {
        static constexpr qsizetype MaxKeys = 16;
        QStringList keyNames;
        QStringList values;
        bool storable = false;                // every key and value storable, no two keys the same
        std::array<QByteArray, MaxKeys> keys; // folded
        std::array<bool, MaxKeys> asciiKey{}; // plain ASCII, so lowered bytes compare
        std::array<QByteArray, MaxKeys> stored; // each value as it goes after "="
        std::array<QByteArray, MaxKeys> lines;  // each "key=value" line, line end included
    };
    std::shared_ptr<const Batch> batch;

    const Batch& batchFor(const QStringList& keyNames, const QStringList& values, qsizetype count);
    void startScan();
    bool scanMore();
    void rehash(size_t bucketCount, size_t indexedCount);
    QByteArrayView keyOf(const Section& section) const;
    QByteArrayView bytesOf(const Section& section) const;
    qsizetype find(QByteArrayView key, quint32 hash);
    qsizetype find(const QString& name, NameKey& key, quint32* hash, unsigned* traits,
                   unsigned refused = 0);
    bool hasKey(const Section& section, QByteArrayView key) const;
    QByteArray& editableText(qsizetype sectionIndex);
    void setText(qsizetype sectionIndex, QByteArray&& text);
    void addSection(QStringView name, QByteArrayView key, quint32 hash, const QByteArray& body);
    void refuse(const QString& why);
};

void IniDocument::Data::startScan()
{
    contentStart = source.startsWith(Bom) ? BomSize : 0;
    scanFrom = contentStart;
    // A section takes some 90 bytes in a NEO.INI: sized so, neither grows often. The room
    // reserved but not touched costs no memory.
    sections.reserve(static_cast<size_t>(source.size() / 64) + 16);
    // The table starts at the size of one batch of headers: a lookup near the top of a large
    // file reads no further. Once the search goes on, it takes the size the file suggests.
    expectedSections = static_cast<size_t>(source.size() / 96);
    buckets.assign(bucketCountFor(qMin<size_t>(expectedSections, ScanBatch)), Bucket());
}

// Finds the next few hundred headers, keeps the first section of each name (a later one's
// bytes stay, as part of the gap after the section before) and indexes them. Headers are
// gathered first and indexed after, a bucket fetched well before it is needed: the table
// of a large file is larger than the caches. Returns false when source was done already.
bool IniDocument::Data::scanMore()
{
    if (scanFrom < 0)
        return false;
    constexpr size_t Batch = ScanBatch;
    const char* data = source.constData();
    const qsizetype size = source.size();
    const size_t batchBegin = sections.size();
    Bytes folded;
    // Every header starts with "[", so the search jumps from one "[" to the next instead of
    // looking at each line: in a NEO.INI most lines are entries.
    qsizetype at = scanFrom;
    while (sections.size() - batchBegin < Batch) {
        const void* found =
            at < size ? std::memchr(data + at, '[', static_cast<size_t>(size - at)) : nullptr;
        if (!found) {
            at = -1;
            break;
        }
        const qsizetype bracket = static_cast<const char*>(found) - data;
        qsizetype lineBegin = bracket;
        while (lineBegin > contentStart && isBlank(data[lineBegin - 1]))
            --lineBegin;
        if (lineBegin > contentStart && !isLineEnd(data[lineBegin - 1])) {
            at = bracket + 1;
            continue;
        }
        const qsizetype close = firstOf<']', '\n', '\r'>(data, bracket + 1, size);
        if (close == size || data[close] != ']') {
            at = close;
            continue;
        }
        at = close + 1;

        if (sections.size() > batchBegin || lastOpen)
            sections.back().end = lineBegin;
        lastOpen = false;
        const QByteArrayView name =
            trimmed(QByteArrayView(data + bracket + 1, close - bracket - 1));
        const HashedName hashed = hashName(name);
        Section section;
        section.begin = lineBegin;
        section.end = size;
        section.hash = hashed.hash;
        if (!hashed.ascii) {
            fileNameKey(name, folded);
            section.hash = hashName(viewOf(folded)).hash;
            keys.emplace_back(folded.constData(), folded.size());
            section.keyIndex = static_cast<qint32>(keys.size() - 1);
        }
        sections.push_back(section);
    }
    scanFrom = at;
    lastOpen = false;

    const size_t count = sections.size();
    if (count + count / 2 >= buckets.size())
        rehash(bucketCountFor(qMax(2 * count, expectedSections)), batchBegin);
    const size_t mask = buckets.size() - 1;
    constexpr size_t Ahead = 16;
    size_t kept = batchBegin;
    for (size_t i = batchBegin; i < count; ++i) {
        if (i + Ahead < count)
            __builtin_prefetch(&buckets[sections[i + Ahead].hash & mask], 1);
        const Section section = sections[i];
        size_t bucket = section.hash & mask;
        bool duplicate = false;
        for (; buckets[bucket].section >= 0; bucket = (bucket + 1) & mask) {
            if (buckets[bucket].hash == section.hash &&
                sameKey(keyOf(sections[static_cast<size_t>(buckets[bucket].section)]),
                        keyOf(section))) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;
        if (kept != i)
            sections[kept] = section;
        buckets[bucket] = {section.hash, static_cast<qint32>(kept)};
        ++kept;
        lastOpen = scanFrom >= 0 && i + 1 == count;
    }
    sections.resize(kept);
    if (scanFrom < 0 && sections.capacity() > 2 * sections.size() + 1024)
        sections.shrink_to_fit();
    return true;
}

void IniDocument::Data::rehash(size_t bucketCount, size_t indexedCount)
{
    buckets.assign(bucketCount, Bucket());
    const size_t mask = buckets.size() - 1;
    for (size_t i = 0; i < indexedCount; ++i) {
        size_t bucket = sections[i].hash & mask;
        while (buckets[bucket].section >= 0)
            bucket = (bucket + 1) & mask;
        buckets[bucket] = {sections[i].hash, static_cast<qint32>(i)};
    }
}

QByteArrayView IniDocument::Data::keyOf(const Section& section) const
{
    if (section.keyIndex >= 0)
        return keys[static_cast<size_t>(section.keyIndex)];
    return headerName(QByteArrayView(source).sliced(section.begin, section.end - section.begin));
}

QByteArrayView IniDocument::Data::bytesOf(const Section& section) const
{
    if (section.textIndex >= 0)
        return texts[static_cast<size_t>(section.textIndex)];
    return QByteArrayView(source).sliced(section.begin, section.end - section.begin);
}

// The first section of that name, its end known; -1 only once all of source was searched.
qsizetype IniDocument::Data::find(QByteArrayView key, quint32 hash)
{
    for (;;) {
        const size_t mask = buckets.size() - 1;
        for (size_t bucket = hash & mask; !buckets.empty() && buckets[bucket].section >= 0;
             bucket = (bucket + 1) & mask) {
            const Bucket& candidate = buckets[bucket];
            if (candidate.hash != hash ||
                !hasKey(sections[static_cast<size_t>(candidate.section)], key))
                continue;
            const qsizetype found = candidate.section;
            if (lastOpen && found + 1 == static_cast<qsizetype>(sections.size()))
                scanMore();
            return found;
        }
        if (!scanMore())
            return -1;
    }
}

// Like the other find, for a name as a caller gives it; a name with refused traits is not
// searched for. key and hash are only filled in when the name is not the one found last.
qsizetype IniDocument::Data::find(const QString& name, NameKey& key, quint32* hash,
                                  unsigned* traits, unsigned refused)
{
    if (lastIndex >= 0 && name.constData() == lastName.constData() &&
        name.size() == lastName.size()) {
        *traits = lastTraits;
        return lastIndex;
    }
    *traits = queryNameKey(name, key);
    if (*traits & refused)
        return -1;
    *hash = hashName(key.view()).hash;
    const qsizetype found = find(key.view(), *hash);
    if (found >= 0) {
        lastName = name;
        lastIndex = found;
        lastTraits = *traits;
    }
    return found;
}

// Whether the section's name has key, which is folded: a plain ASCII header is compared in
// place, with no copy of its name.
bool IniDocument::Data::hasKey(const Section& section, QByteArrayView key) const
{
    if (section.keyIndex >= 0)
        return keys[static_cast<size_t>(section.keyIndex)] == key;
    const char* text = source.constData() + section.begin;
    const qsizetype size = section.end - section.begin;
    qsizetype at = 0;
    while (text[at] != '[')
        ++at;
    ++at;
    while (at < size && isBlank(text[at]))
        ++at;
    if (size - at < key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        // The name ends at the first "]", whatever the name looked for holds.
        if (text[at + i] == ']' || isLineEnd(text[at + i]) || asciiLower(text[at + i]) != key[i])
            return false;
    }
    at += key.size();
    while (at < size && isBlank(text[at]))
        ++at;
    return at < size && text[at] == ']';
}

QByteArray& IniDocument::Data::editableText(qsizetype sectionIndex)
{
    Section& section = sections[static_cast<size_t>(sectionIndex)];
    if (section.textIndex < 0) {
        texts.push_back(bytesOf(section).toByteArray());
        section.textIndex = static_cast<qint32>(texts.size() - 1);
    }
    return texts[static_cast<size_t>(section.textIndex)];
}

const IniDocument::Data::Batch&
IniDocument::Data::batchFor(const QStringList& keyNames, const QStringList& values, qsizetype count)
{
    if (batch && batch->keyNames.constData() == keyNames.constData() &&
        batch->keyNames.size() == keyNames.size() &&
        batch->values.constData() == values.constData() && batch->values.size() == values.size())
        return *batch;
    auto made = std::make_shared<Batch>();
    made->keyNames = keyNames;
    made->values = values;
    made->storable = true;
    for (qsizetype i = 0; i < count && made->storable; ++i) {
        NameKey key;
        if ((queryNameKey(keyNames.at(i), key) & KeyRefused) ||
            !IniDocument::isStorableValue(values.at(i))) {
            made->storable = false;
            break;
        }
        made->keys[i] = key.view().toByteArray();
        made->asciiKey[i] = isAscii(key.view());
        for (qsizetype j = 0; j < i; ++j) {
            if (made->keys[j] == made->keys[i])
                made->storable = false;
        }
        Bytes stored;
        appendStoredValue(values.at(i), stored);
        made->stored[i] = viewOf(stored).toByteArray();
        appendEntryLine(keyNames.at(i), values.at(i), made->lines[i]);
    }
    batch = std::move(made);
    return *batch;
}

void IniDocument::Data::setText(qsizetype sectionIndex, QByteArray&& text)
{
    Section& section = sections[static_cast<size_t>(sectionIndex)];
    if (section.textIndex >= 0) {
        texts[static_cast<size_t>(section.textIndex)] = std::move(text);
        return;
    }
    texts.push_back(std::move(text));
    section.textIndex = static_cast<qint32>(texts.size() - 1);
}

void IniDocument::Data::addSection(QStringView name, QByteArrayView key, quint32 hash,
                                   const QByteArray& body)
{
    Bytes header;
    header.append('[');
    appendUtf8(trimmedBlanks(name), header);
    header.append(']');
    header.append(CrLf, 2);
    QByteArray text;
    text.reserve(header.size() + body.size());
    text.append(header.constData(), header.size());
    text.append(body);
    texts.push_back(std::move(text));
    keys.push_back(key.toByteArray());

    Section section;
    section.begin = source.size();
    section.end = source.size();
    section.keyIndex = static_cast<qint32>(keys.size() - 1);
    section.textIndex = static_cast<qint32>(texts.size() - 1);
    section.hash = hash;
    section.added = true;
    // Only a name missing from all of source is added, so the scan is done and the added
    // sections stay after the ones found.
    Q_ASSERT(scanFrom < 0);
    sections.push_back(section);
    const size_t count = sections.size();
    if (count + count / 2 >= buckets.size())
        rehash(bucketCountFor(2 * count), count - 1);
    const size_t mask = buckets.size() - 1;
    size_t bucket = hash & mask;
    while (buckets[bucket].section >= 0)
        bucket = (bucket + 1) & mask;
    buckets[bucket] = {hash, static_cast<qint32>(count - 1)};
}

void IniDocument::Data::refuse(const QString& why)
{
    if (refusal.isEmpty())
        refusal = why;
}

IniDocument::IniDocument() : d(std::make_unique<Data>()) {}

IniDocument::IniDocument(const QByteArray& contents) : d(std::make_unique<Data>())
{
    d->source = contents;
    d->startScan();
}

IniDocument::~IniDocument() = default;

IniDocument::IniDocument(const IniDocument& other) : d(std::make_unique<Data>(*other.d)) {}

IniDocument& IniDocument::operator=(const IniDocument& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

// Leaves other empty but usable, as every IniDocument has its Data.
IniDocument::IniDocument(IniDocument&& other) : d(std::make_unique<Data>())
{
    std::swap(d, other.d);
}

IniDocument& IniDocument::operator=(IniDocument&& other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

QByteArray IniDocument::toBytes() const
{
    if (!d->modified)
        return d->source;
    const QByteArrayView source(d->source);
    qsizetype total = source.size();
    for (const Data::Section& section : d->sections) {
        if (section.textIndex >= 0)
            total += d->bytesOf(section).size() - (section.end - section.begin) + 2;
    }
    QByteArray out;
    out.reserve(total);
    qsizetype at = 0;
    for (const Data::Section& section : d->sections) {
        if (section.added) {
            out.append(source.sliced(at));
            at = source.size();
            // A file that ends in the middle of its last line gets that line ended before the
            // new section starts; an empty file (or one holding just the BOM) gets no line.
            if (!out.isEmpty() && out != Bom && !isLineEnd(out.back()))
                out.append(CrLf);
        } else {
            out.append(source.sliced(at, section.begin - at));
            at = section.end;
        }
        out.append(d->bytesOf(section));
    }
    out.append(source.sliced(at));
    return out;
}

QString IniDocument::value(const QString& section, const QString& key, bool* found) const
{
    if (found)
        *found = false;
    NameKey sectionKey;
    quint32 hash = 0;
    unsigned traits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &traits);
    if (index < 0)
        return {};
    const QByteArrayView text = d->bytesOf(d->sections[static_cast<size_t>(index)]);
    NameKey entryKey;
    Entry entry;
    if ((queryNameKey(key, entryKey) & BreaksLine) || !findEntry(text, entryKey.view(), &entry))
        return {};
    if (found)
        *found = true;
    return readValue(text.sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin));
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    NameKey sectionKey;
    NameKey entryKey;
    quint32 hash = 0;
    unsigned sectionTraits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &sectionTraits, SectionRefused);
    if ((sectionTraits & SectionRefused) || (queryNameKey(key, entryKey) & KeyRefused) ||
        !isStorableValue(value)) {
        const QString why = sectionRefusal(section);
        d->refuse(why.isEmpty() ? entryRefusal(key, value) : why);
        return false;
    }
    if (index < 0) {
        QByteArray line;
        appendEntryLine(key, value, line);
        d->addSection(section, sectionKey.view(), hash, line);
        d->modified = true;
        return true;
    }
    const QByteArrayView text = d->bytesOf(d->sections[static_cast<size_t>(index)]);
    Entry entry;
    if (findEntry(text, entryKey.view(), &entry)) {
        const qsizetype storedSize = entry.valueEnd - entry.valueBegin;
        if (holdsValue(text.sliced(entry.valueBegin, storedSize), value))
            return false;
        Bytes stored;
        appendStoredValue(value, stored);
        d->editableText(index).replace(entry.valueBegin, storedSize, viewOf(stored));
    } else {
        const Line insertAfter = lastEntryLine(text);
        QByteArray line;
        if (!hasLineEnd(insertAfter))
            line.append(CrLf);
        appendEntryLine(key, value, line);
        d->editableText(index).insert(insertAfter.end, line);
    }
    d->modified = true;
    return true;
}

bool IniDocument::setValues(const QString& section, const QStringList& keys,
                            const QStringList& values)
{
    Q_ASSERT(keys.size() == values.size());
    const qsizetype count = qMin(keys.size(), values.size());
    constexpr qsizetype MaxKeys = Data::Batch::MaxKeys;
    // What a single call refuses, and two keys that are one, are rare enough to be left to
    // the single calls, which then give the same result by definition.
    const auto oneByOne = [&] {
        bool changed = false;
        for (qsizetype i = 0; i < count; ++i)
            changed |= setValue(section, keys.at(i), values.at(i));
        return changed;
    };
    if (count == 0)
        return false;
    if (count > MaxKeys)
        return oneByOne();
    NameKey sectionKey;
    quint32 hash = 0;
    unsigned sectionTraits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &sectionTraits, SectionRefused);
    if (sectionTraits & SectionRefused)
        return oneByOne();
    const Data::Batch& batch = d->batchFor(keys, values, count);
    if (!batch.storable)
        return oneByOne();
    if (index < 0) {
        QByteArray body;
        for (qsizetype i = 0; i < count; ++i)
            body.append(batch.lines[i]);
        d->addSection(section, sectionKey.view(), hash, body);
        d->modified = true;
        return true;
    }

    // One pass over the section's lines: the first entry of each key, and the last entry,
    // after which single calls would add the missing keys one after the other.
    const QByteArrayView text = d->bytesOf(d->sections[static_cast<size_t>(index)]);
    const char* data = text.data();
    const qsizetype size = text.size();
    std::array<Entry, MaxKeys> entries;
    std::array<bool, MaxKeys> found{};
    qsizetype missing = count;
    Line last = lineAt(text, 0);
    // The keys mostly stand in the order they are given: each line is tried first against
    // the key after the one found last, in place, before its name is taken out and compared
    // with every key.
    qsizetype expected = 0;
    const auto record = [&](qsizetype i, qsizetype stop, qsizetype contentEnd) {
        Entry& entry = entries[i];
        entry.valueBegin = stop + 1;
        entry.valueEnd = contentEnd;
        while (entry.valueBegin < entry.valueEnd && isBlank(data[entry.valueBegin]))
            ++entry.valueBegin;
        while (entry.valueEnd > entry.valueBegin && isBlank(data[entry.valueEnd - 1]))
            --entry.valueEnd;
        found[i] = true;
        --missing;
        expected = i + 1 < count ? i + 1 : 0;
    };
    for (qsizetype at = last.end; at < size;) {
        qsizetype first = at;
        while (first < size && isBlank(data[first]))
            ++first;
        if (missing > 0 && !found[expected] && batch.asciiKey[expected]) {
            const qsizetype stop = plainKeyEnd(data, first, size, batch.keys[expected]);
            if (stop >= 0) {
                const qsizetype contentEnd = lineEndFrom(data, stop, size);
                const qsizetype next = afterLineEnd(data, contentEnd, size);
                last = {at, contentEnd, next};
                record(expected, stop, contentEnd);
                at = next;
                continue;
            }
        }
        const qsizetype stop = firstOf<'=', '\r', '\n'>(data, first, size);
        const bool isEntry = stop < size && data[stop] == '=' && data[first] != ';';
        const qsizetype contentEnd = isEntry ? lineEndFrom(data, stop, size) : stop;
        const qsizetype next = afterLineEnd(data, contentEnd, size);
        if (isEntry) {
            last = {at, contentEnd, next};
            const QByteArrayView name = trimmed(text.sliced(first, stop - first));
            const bool ascii = isAscii(name);
            for (qsizetype i = 0; missing > 0 && i < count; ++i) {
                const QByteArrayView key = batch.keys[i];
                if (!found[i] && (ascii ? sameKey(name, key) : hasKey(name, key))) {
                    record(i, stop, contentEnd);
                    break;
                }
            }
        }
        at = next;
    }

    std::array<qsizetype, MaxKeys> changed;
    qsizetype changedCount = 0;
    QByteArray added;
    for (qsizetype i = 0; i < count; ++i) {
        if (found[i]) {
            const Entry& entry = entries[i];
            if (!holdsValue(text.sliced(entry.valueBegin, entry.valueEnd - entry.valueBegin),
                            values.at(i)))
                changed[changedCount++] = i;
        } else {
            if (added.isEmpty() && !hasLineEnd(last))
                added.append(CrLf);
            added.append(batch.lines[i]);
        }
    }
    if (changedCount == 0 && added.isEmpty())
        return false;
    std::sort(changed.begin(), changed.begin() + changedCount, [&](qsizetype a, qsizetype b) {
        return entries[a].valueBegin < entries[b].valueBegin;
    });
    // Sized exactly and copied into: this runs once per game when every game is saved.
    qsizetype editedSize = size + added.size();
    for (qsizetype c = 0; c < changedCount; ++c) {
        const Entry& entry = entries[changed[c]];
        editedSize += batch.stored[changed[c]].size() - (entry.valueEnd - entry.valueBegin);
    }
    QByteArray edited(editedSize, Qt::Uninitialized);
    char* to = edited.data();
    const auto copy = [&to](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(to, bytes.data(), static_cast<size_t>(bytes.size()));
        to += bytes.size();
    };
    qsizetype at = 0;
    for (qsizetype c = 0; c < changedCount; ++c) {
        const Entry& entry = entries[changed[c]];
        copy(text.sliced(at, entry.valueBegin - at));
        copy(batch.stored[changed[c]]);
        at = entry.valueEnd;
    }
    copy(text.sliced(at, last.end - at));
    copy(added);
    copy(text.sliced(last.end));
    Q_ASSERT(to == edited.constData() + edited.size());
    d->setText(index, std::move(edited));
    d->modified = true;
    return true;
}

bool IniDocument::replaceSection(const QString& section, const QStringList& entries)
{
    QString why = sectionRefusal(section);
    QByteArray body;
    for (qsizetype i = 0; why.isEmpty() && i < entries.size(); ++i) {
        const QString& item = entries.at(i);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0) {
            why = QStringLiteral("\"%1\" cannot be stored as an entry: it has no \"=\".")
                      .arg(printable(item));
            break;
        }
        const QString key = item.left(equals);
        const QString value = item.mid(equals + 1);
        why = entryRefusal(key, value);
        if (why.isEmpty())
            appendEntryLine(key, value, body);
    }
    if (!why.isEmpty()) {
        d->refuse(why);
        return false;
    }
    NameKey sectionKey;
    quint32 hash = 0;
    unsigned traits = 0;
    const qsizetype index = d->find(section, sectionKey, &hash, &traits);
    if (index < 0) {
        d->addSection(section, sectionKey.view(), hash, body);
        d->modified = true;
        return true;
    }
    const QByteArrayView text = d->bytesOf(d->sections[static_cast<size_t>(index)]);
    const Line header = lineAt(text, 0);
    qsizetype blankTail = text.size();
    bool inBlankRun = false;
    for (qsizetype at = header.end; at < text.size();) {
        const Line line = lineAt(text, at);
        if (!isBlankLine(text, line))
            inBlankRun = false;
        else if (!inBlankRun) {
            inBlankRun = true;
            blankTail = line.begin;
        }
        at = line.end;
    }
    if (!inBlankRun)
        blankTail = text.size();
    QByteArray replaced = text.first(header.end).toByteArray();
    if (!body.isEmpty() && !hasLineEnd(header))
        replaced += CrLf;
    replaced += body;
    // With no entries, a header ended by a lone CR would take an LF-only blank line after it
    // for the rest of its own line end, and the blank line would be gone.
    if (replaced.endsWith('\r') && text.sliced(blankTail).startsWith('\n'))
        replaced += '\n';
    replaced += text.sliced(blankTail);
    if (replaced == text)
        return false;
    d->editableText(index) = replaced;
    d->modified = true;
    return true;
}

QString IniDocument::refusal() const
{
    return d->refusal;
}

bool IniDocument::isModified() const
{
    return d->modified;
}

bool IniDocument::hasSectionEnded(const QString& section) const
{
    NameKey key;
    quint32 hash = 0;
    unsigned traits = 0;
    const qsizetype index = d->find(section, key, &hash, &traits);
    if (index < 0)
        return false;
    const Data::Section& found = d->sections[static_cast<size_t>(index)];
    return !found.added && found.textIndex < 0 && found.end < d->source.size();
}

bool IniDocument::isStorableSectionName(const QString& section)
{
    return !(nameTraits(section) & SectionRefused);
}

bool IniDocument::isSameSectionName(const QString& name, const QString& other)
{
    NameKey key;
    NameKey otherKey;
    queryNameKey(name, key);
    queryNameKey(other, otherKey);
    return key.view() == otherKey.view();
}

bool IniDocument::isStorableKey(const QString& key)
{
    return !(nameTraits(key) & KeyRefused);
}

bool IniDocument::isStorableValue(const QString& value)
{
    return !holdsLineBreakOrNul(value);
}

namespace {

// What tells one version of a file from the next without reading it.
struct Signature
{
    int error = ENOENT; // 0 when the file could be looked at
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;

    bool operator==(const Signature& other) const = default;
};

qint64 nanoseconds(const timespec& time)
{
    return static_cast<qint64>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Signature signatureOf(const struct stat& info)
{
    Signature signature;
    signature.error = 0;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.mode = info.st_mode;
    signature.size = info.st_size;
    signature.modified = nanoseconds(info.st_mtim);
    signature.changed = nanoseconds(info.st_ctim);
    return signature;
}

Signature statSignature(const QByteArray& path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0) {
        Signature missing;
        missing.error = errno;
        return missing;
    }
    return signatureOf(info);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// File times advance in ticks of the kernel's clock, not in nanoseconds, so a file rewritten
// in place with as many bytes within one tick of our read keeps its signature. A signature
// this young is not trusted: the bytes are read again and compared. 50 ms is well above the
// coarsest tick of the local Linux file systems.
constexpr qint64 UntrustedAgeNs = 50'000'000;

bool isTooYoungToTrust(const Signature& signature)
{
    if (signature.error != 0)
        return false;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - qMax(signature.modified, signature.changed) < UntrustedAgeNs;
}

ssize_t readSome(int fd, char* into, size_t room)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, room);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads a regular file whole, or its first limit bytes when it is larger (whole then tells
// which); the signature comes from the open file, so it describes the bytes read even when the
// path is replaced meanwhile.
bool readRegularFile(const QByteArray& path, QByteArray* bytes, Signature* signature, int* error,
                     qsizetype limit = -1, bool* whole = nullptr)
{
    // O_NONBLOCK: a FIFO in the file's place must not hang the program; it is refused below.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    const bool head = limit >= 0 && info.st_size > limit;
    if (whole)
        *whole = !head;
    QByteArray data(head ? limit : static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (head && have == data.size())
            break;
        ssize_t got = 0;
        if (have < data.size()) {
            got = readSome(fd, data.data() + have, static_cast<size_t>(data.size() - have));
        } else {
            // The size fstat gave has been read: this read finds the end, or what the file
            // has grown by since.
            char more[4096];
            got = readSome(fd, more, sizeof more);
            if (got > 0)
                data.append(more, got);
        }
        if (got < 0) {
            *error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        have += got;
    }
    data.truncate(have);
    ::close(fd);
    *bytes = std::move(data);
    *signature = signatureOf(info);
    return true;
}

struct CachedFile
{
    QByteArray nativePath;
    bool loaded = false;
    Signature signature;
    bool trusted = false; // the signature is old enough to stand for the bytes
    QByteArray bytes;
    IniDocument document;
    bool partial = false; // bytes and document hold only the file's first bytes
    QString error;        // why the file cannot be read; empty when it was read or is missing
};

// How much of a large file a read looks at first; NEO.INI starts with the directories.
constexpr qsizetype HeadBytes = 64 * 1024;

} // namespace

struct IniStore::Cache
{
    std::unordered_map<QString, CachedFile> files;

    CachedFile& entry(const QString& file);
    // The file as it is now, whole: for writes.
    CachedFile& fresh(const QString& file);
    // The file as it is now, or as much of its beginning as holds section.
    CachedFile& freshFor(const QString& file, const QString& section);
    void load(CachedFile& cached, const Signature& seen, qsizetype limit = -1);
    void stored(CachedFile& cached, const QByteArray& bytes);
};

CachedFile& IniStore::Cache::entry(const QString& file)
{
    auto found = files.find(file);
    if (found == files.end()) {
        found = files.emplace(file, CachedFile()).first;
        found->second.nativePath = QFile::encodeName(file);
    }
    return found->second;
}

CachedFile& IniStore::Cache::fresh(const QString& file)
{
    CachedFile& cached = entry(file);
    const Signature seen = statSignature(cached.nativePath);
    if (!cached.loaded || seen != cached.signature || !cached.trusted || cached.partial)
        load(cached, seen);
    return cached;
}

CachedFile& IniStore::Cache::freshFor(const QString& file, const QString& section)
{
    CachedFile& cached = entry(file);
    const Signature seen = statSignature(cached.nativePath);
    if (!cached.loaded || seen != cached.signature || !cached.trusted)
        load(cached, seen, HeadBytes);
    if (cached.partial && !cached.document.hasSectionEnded(section))
        load(cached, seen);
    return cached;
}

void IniStore::Cache::load(CachedFile& cached, const Signature& seen, qsizetype limit)
{
    // Read again only because its times were too young to trust: parsed again only if it
    // did change.
    const bool confirming = cached.loaded && seen == cached.signature;
    cached.loaded = true;
    cached.signature = seen;
    cached.trusted = !isTooYoungToTrust(seen);
    cached.error.clear();
    cached.partial = false;
    QByteArray bytes;
    int error = seen.error;
    if (error == 0) {
        Signature read;
        bool whole = true;
        if (readRegularFile(cached.nativePath, &bytes, &read, &error, limit, &whole)) {
            cached.signature = read;
            cached.trusted = !isTooYoungToTrust(read);
            cached.partial = !whole;
        }
    }
    if (error != 0) {
        // A missing file is an empty document that a write creates; any other failure keeps
        // writes away from a file whose contents are unknown.
        if (error != ENOENT)
            cached.error = systemError(error);
        cached.bytes.clear();
        cached.document = IniDocument();
        return;
    }
    if (!confirming || bytes != cached.bytes)
        cached.document = IniDocument(bytes);
    cached.bytes = bytes;
}

void IniStore::Cache::stored(CachedFile& cached, const QByteArray& bytes)
{
    const Signature now = statSignature(cached.nativePath);
    if (now.error != 0) {
        cached.loaded = false;
        return;
    }
    cached.signature = now;
    cached.trusted = !isTooYoungToTrust(now);
    cached.bytes = bytes;
    cached.document = IniDocument(bytes);
    cached.partial = false;
    cached.error.clear();
}

IniStore::IniStore() : m_cache(std::make_unique<Cache>()) {}

IniStore::~IniStore() = default;

QString IniStore::ReadIniValue(const QString& section, const QString& key, const QString& file)
{
    return m_cache->freshFor(file, section).document.value(section, key);
}

QStringList IniStore::ReadIniValues(const QString& section, const QStringList& keys,
                                    const QString& file)
{
    const IniDocument& document = m_cache->freshFor(file, section).document;
    QStringList values;
    values.reserve(keys.size());
    for (const QString& key : keys)
        values.append(document.value(section, key));
    return values;
}

IniStore::WriteResult IniStore::WriteIniValue(const QString& section, const QString& key,
                                              const QString& value, const QString& file)
{
    return edit(file, [&](IniDocument& document, QString&) {
        document.setValue(section, key, value);
        return true;
    });
}

IniStore::WriteResult IniStore::WriteIniSection(const QString& section, const QStringList& entries,
                                                const QString& file)
{
    return edit(file, [&](IniDocument& document, QString&) {
        document.replaceSection(section, entries);
        return true;
    });
}

IniStore::WriteResult
IniStore::edit(const QString& file,
               const std::function<bool(IniDocument& document, QString& error)>& change)
{
    WriteResult result;
    // The map's nodes stay put, so this reference survives a change that reads other files.
    CachedFile& cached = m_cache->fresh(file);
    if (!cached.error.isEmpty()) {
        result.error = cached.error;
        return result;
    }
    IniDocument document = cached.document;
    QString error;
    if (!change(document, error)) {
        result.error = error.isEmpty() ? QStringLiteral("The change was refused.") : error;
        return result;
    }
    if (!document.refusal().isEmpty()) {
        result.error = document.refusal();
        return result;
    }
    if (!document.isModified()) {
        result.written = true;
        return result;
    }
    // The replacing rename would go through on a file marked read-only, as only the
    // directory's permission counts for it; the user's marking is respected instead.
    if (cached.signature.error == 0 && ::access(cached.nativePath.constData(), W_OK) != 0) {
        result.error = systemError(errno);
        return result;
    }
    const QByteArray bytes = document.toBytes();
    const AtomicFile::Result written = AtomicFile::write(file, bytes);
    if (!written.written) {
        result.error = written.error;
        return result;
    }
    m_cache->stored(cached, bytes);
    result.written = true;
    return result;
}
