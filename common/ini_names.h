#pragma once

#include "platform/ascii_case.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <array>
#include <bit>
#include <cstring>

// Section and key names of a NEO.INI byte by byte: blanks, ASCII case, the key a name is
// compared by, what keeps a name from being stored, and the hash the section index uses.
// The small pieces are inline: a parse of a large file goes through them for every header.
namespace IniText {

inline constexpr char Bom[] = "\xEF\xBB\xBF";
inline constexpr qsizetype BomSize = 3;
inline constexpr char CrLf[] = "\r\n";

// Names and values on their way into a line; long enough that a NEO.INI never spills over.
using Bytes = QVarLengthArray<char, 256>;

inline QByteArrayView viewOf(const Bytes& bytes)
{
    return QByteArrayView(bytes.constData(), bytes.size());
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

inline bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

inline char asciiLower(char c)
{
    return AsciiCase::lower(c);
}

inline bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

inline QByteArrayView trimmed(QByteArrayView text)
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
QStringView trimmedBlanks(QStringView text);

void appendUtf8(QStringView text, Bytes& out);

// QString::fromUtf8 drops a byte order mark at the start of the bytes; in a name or a value
// it is a character like any other, and dropping it would make the name or value read back
// as another one.
QString decodeUtf8(QByteArrayView bytes);

// Names are compared by key: the UTF-8 of the case-folded name. A name in the file that is
// not valid UTF-8 has its own bytes with ASCII letters lowered for key, which no valid name
// can equal, and which keeps two different invalid names apart. A plain ASCII name stands
// for its key as it is: the comparisons and the hash ignore ASCII case.
void fileNameKey(QByteArrayView raw, Bytes& out);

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
    HoldsEquals = 4,
    OpensHeaderOrComment = 8, // starts with "[" or ";"
};
// A header's name ends at the line's last "]", so a name holding "]" reads back as itself
// between the "[" and the "]" written around it.
inline constexpr unsigned SectionRefused = BreaksLine;
inline constexpr unsigned KeyRefused = Blank | BreaksLine | HoldsEquals | OpensHeaderOrComment;

// Per ASCII character: its traits, and the character lowered; a name is gone through with
// no branch per character.
struct AsciiTable
{
    std::array<unsigned char, 128> traits{};
    std::array<char, 128> lowered{};
};

inline constexpr AsciiTable asciiTable = [] {
    AsciiTable table;
    for (int c = 0; c < 128; ++c) {
        table.lowered[c] = AsciiCase::lower(static_cast<char>(c));
        if (c == '\r' || c == '\n' || c == 0)
            table.traits[c] = BreaksLine;
        else if (c == '=')
            table.traits[c] = HoldsEquals;
    }
    return table;
}();

inline unsigned traitOf(char16_t c)
{
    return c < 128 ? asciiTable.traits[c] : 0u;
}

unsigned nameTraits(QStringView name);

// The key of a name a caller gives, and its traits: one pass over a plain ASCII name, as
// an edit of every game folds two names per value.
unsigned queryNameKey(QStringView name, NameKey& out);

inline bool sameKey(QByteArrayView a, QByteArrayView b)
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
bool hasKey(QByteArrayView raw, QByteArrayView key);

inline constexpr quint64 EveryByte = 0x0101010101010101ull;
inline constexpr quint64 HighBits = 0x8080808080808080ull;

// The eight bytes with ASCII capitals lowered, all at once; other bytes stay.
inline quint64 lowered(quint64 bytes)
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

inline quint64 mixed(quint64 hash, quint64 chunk)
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

} // namespace IniText
