#pragma once

#include "common/ini_names.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

// The lines of a NEO.INI section's text: where lines and entries are, how a stored value
// reads and how a value is written so that it reads back exactly. The searches an edit makes
// for every line are inline.
namespace IniText {

// The longest value a read gives, as the profile-file readers the callers were written
// against did.
inline constexpr qsizetype MaxValueLength = 254;
// No UTF-8 sequence yields more than one UTF-16 unit per byte, nor fewer than one per three
// bytes, so this many bytes always decode to at least MaxValueLength units.
inline constexpr qsizetype MaxValueBytes = 3 * MaxValueLength;

// The first of the bytes A, B and C at or after from, or size. Eight bytes a step while
// they last: the parse of a large file goes through every header, and an edit through every
// line of the sections it changes.
template <char A, char B, char C>
inline qsizetype firstOf(const char* data, qsizetype from, qsizetype size)
{
    // The lowest byte flagged is the first match; bytes above it may be flagged falsely.
    const auto matches = [](quint64 chunk, char c) {
        const quint64 x = chunk ^ (static_cast<unsigned char>(c) * EveryByte);
        return (x - EveryByte) & ~x & HighBits;
    };
    qsizetype at = from;
    // The last chunk's start worked out once: the loop then compares against a constant.
    const qsizetype lastChunk = size - 8;
    for (; at <= lastChunk; at += 8) {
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

inline qsizetype lineEndFrom(const char* data, qsizetype from, qsizetype size)
{
    return firstOf<'\r', '\n', '\n'>(data, from, size);
}

// Where the line whose content ends at contentEnd ends, its line end included.
inline qsizetype afterLineEnd(const char* data, qsizetype contentEnd, qsizetype size)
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

inline Line lineAt(QByteArrayView text, qsizetype begin)
{
    Line line;
    line.begin = begin;
    line.contentEnd = lineEndFrom(text.data(), begin, text.size());
    line.end = afterLineEnd(text.data(), line.contentEnd, text.size());
    return line;
}

inline bool hasLineEnd(const Line& line)
{
    return line.end != line.contentEnd;
}

inline bool isBlankLine(QByteArrayView text, const Line& line)
{
    return trimmed(text.sliced(line.begin, line.contentEnd - line.begin)).isEmpty();
}

// The last "]" of the line's bytes from from to contentEnd (where its line end starts), or
// -1. A header's name ends there, as the profile functions read a header: whatever follows
// on the line (blanks, a comment, any text) is no part of the name, and a "]" before it is.
inline qsizetype lastCloseBracket(const char* data, qsizetype from, qsizetype contentEnd)
{
    for (qsizetype at = contentEnd; at > from; --at) {
        if (data[at - 1] == ']')
            return at - 1;
    }
    return -1;
}

// Where the line of the "[" at bracket starts when only blanks come before it on its line,
// which no earlier than floor (the text's first line start) starts; -1 when other bytes do,
// and the "[" opens no header.
inline qsizetype headerLineBegin(const char* data, qsizetype bracket, qsizetype floor)
{
    qsizetype lineBegin = bracket;
    while (lineBegin > floor && isBlank(data[lineBegin - 1]))
        --lineBegin;
    return lineBegin > floor && !isLineEnd(data[lineBegin - 1]) ? -1 : lineBegin;
}

// What a look at the "[" at bracket says before its line is looked at.
enum class BracketCheck
{
    Look, // the line is looked at
    Pass, // not a header that is wanted: the search goes on after the "["
    Wait  // the bytes end too soon to tell: the search stops at the "[" until more come
};

enum class HeaderScan
{
    Found,
    None,      // no header up to size
    Unfinished // the bytes end within a line that may be a header; more may come
};

// Where a header line is: its start, its "[", the end of its content and its last "]".
struct HeaderLine
{
    qsizetype lineBegin = 0;
    qsizetype bracket = 0;
    qsizetype contentEnd = 0;
    qsizetype close = 0;
};

// The one scanner of NEO.INI headers, which every way of finding a section goes through: the
// next header line of data[at, size), a "[" with only blanks before it on its line (no line
// starting before floor, the text's first line start) and a "]" later on that line. Every
// header starts with "[", so the search jumps from one "[" to the next instead of looking at
// each line: in a NEO.INI most lines are entries. check(bracket) may pass over a "[" before
// its line is looked at. When complete is false the bytes may go on past size, and a line
// that reaches size is Unfinished. at moves past what was looked at: after the header's
// content when Found, to size when None, to the "[" to look at again when Unfinished.
template <typename Check>
HeaderScan nextHeader(const char* data, qsizetype& at, qsizetype size, qsizetype floor,
                      bool complete, Check check, HeaderLine* header)
{
    for (;;) {
        const void* hit =
            at < size ? std::memchr(data + at, '[', static_cast<size_t>(size - at)) : nullptr;
        if (!hit) {
            at = size;
            return HeaderScan::None;
        }
        const qsizetype bracket = static_cast<const char*>(hit) - data;
        const BracketCheck look = check(bracket);
        if (look == BracketCheck::Wait) {
            at = bracket;
            return HeaderScan::Unfinished;
        }
        const qsizetype lineBegin =
            look == BracketCheck::Look ? headerLineBegin(data, bracket, floor) : -1;
        if (lineBegin < 0) {
            at = bracket + 1;
            continue;
        }
        const qsizetype contentEnd = lineEndFrom(data, bracket + 1, size);
        if (contentEnd == size && !complete) {
            at = bracket;
            return HeaderScan::Unfinished;
        }
        at = contentEnd;
        const qsizetype close = lastCloseBracket(data, bracket + 1, contentEnd);
        if (close < 0)
            continue;
        *header = {lineBegin, bracket, contentEnd, close};
        return HeaderScan::Found;
    }
}

// nextHeader's check for a search that wants every header.
inline BracketCheck anyHeader(qsizetype)
{
    return BracketCheck::Look;
}

// The name of a section's header line: between "[" (with nothing but blanks before it) and
// the line's last "]", without blanks around it.
inline QByteArrayView headerName(QByteArrayView text)
{
    qsizetype bracket = 0;
    while (text[bracket] != '[')
        ++bracket;
    const qsizetype contentEnd = lineEndFrom(text.data(), bracket + 1, text.size());
    const qsizetype close = lastCloseBracket(text.data(), bracket + 1, contentEnd);
    return trimmed(text.sliced(bracket + 1, close - bracket - 1));
}

// Where the "=" after key is when the line starting at first (blanks skipped) names exactly
// key, a plain ASCII folded key; -1 when it does not, or may not. A key holds no "=" nor line
// end and has no blanks at either end, so a line whose bytes start with the key in any case
// and go on with blanks and "=" names that key and no other.
inline qsizetype plainKeyEnd(const char* data, qsizetype first, qsizetype size, QByteArrayView key)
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
inline bool findEntry(QByteArrayView text, QByteArrayView key, Entry* found)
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
Line lastEntryLine(QByteArrayView text);

QByteArrayView unquoted(QByteArrayView value);
// A stored value as the profile functions give it: up to its first NUL, if it holds one, then
// one pair of quotes removed, at most MaxValueLength characters.
QString readValue(QByteArrayView stored);
// Whether a read of stored, untruncated, gives value.
bool holdsValue(QByteArrayView stored, QStringView value);

// What a read would strip (blanks at either end, one pair of quotes) is protected by a pair
// of double quotes, which the read then takes off again.
void appendStoredValue(QStringView value, Bytes& out);
void appendEntryLine(QStringView key, QStringView value, QByteArray& out);

} // namespace IniText
