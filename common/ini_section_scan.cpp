#include "common/ini_section_scan.h"

#include "common/ini_lines.h"
#include "common/ini_names.h"

#include <cstring>

namespace IniText {
namespace {

enum class Likeness
{
    Other,    // were it a header, it would name another section
    Possible, // the line is to be looked at whole
    Unknown   // the bytes end too soon to tell
};

// What the bytes after a "[" say of the name a header there would have, compared with key
// in place: in a NEO.INI every game's name starts alike, and nearly every header differs
// from the key a few bytes in. The ASCII part of a name folds byte for byte, so an ASCII
// byte that differs settles it, as does an ASCII byte that goes on past the key's end
// (other than the blank or "]" after a name).
Likeness headerLikeness(const char* data, qsizetype from, qsizetype size, QByteArrayView key)
{
    qsizetype at = from;
    while (at < size && isBlank(data[at]))
        ++at;
    for (qsizetype i = 0; i < key.size(); ++i, ++at) {
        if (at == size)
            return Likeness::Unknown;
        if (static_cast<unsigned char>(data[at]) >= 0x80)
            return Likeness::Possible;
        if (asciiLower(data[at]) != asciiLower(key[i]))
            return Likeness::Other;
    }
    if (at == size)
        return Likeness::Unknown;
    const char next = data[at];
    return isBlank(next) || next == ']' || isLineEnd(next) ||
                   static_cast<unsigned char>(next) >= 0x80
               ? Likeness::Possible
               : Likeness::Other;
}

} // namespace

SectionSearch findSection(QByteArrayView key, const ReadSome& read, QByteArray* text,
                          qsizetype pieceSize)
{
    text->clear();
    QByteArray buffer(qMax<qsizetype>(pieceSize, 2 * BomSize), Qt::Uninitialized);
    qsizetype have = 0;
    bool atEnd = false;
    const auto fill = [&] {
        while (!atEnd && have < buffer.size()) {
            const qsizetype got = read(buffer.data() + have, buffer.size() - have);
            if (got < 0)
                return false;
            atEnd = got == 0;
            have += got;
        }
        return true;
    };
    if (!fill())
        return SectionSearch::Failed;

    // The buffer starts where a line does; the text's first line starts after the BOM.
    qsizetype lineFloor = QByteArrayView(buffer.constData(), have).startsWith(Bom) ? BomSize : 0;
    qsizetype at = lineFloor;
    bool found = false;
    qsizetype collectFrom = 0; // once found: the section's bytes in the buffer not yet in text
    for (;;) {
        const char* data = buffer.constData();
        // Where the search stopped for want of bytes: the "[" to look at again, or have.
        qsizetype pending = have;
        for (;;) {
            const void* hit =
                at < have ? std::memchr(data + at, '[', static_cast<size_t>(have - at)) : nullptr;
            if (!hit)
                break;
            const qsizetype bracket = static_cast<const char*>(hit) - data;
            if (!found) {
                const Likeness likeness = headerLikeness(data, bracket + 1, have, key);
                if (likeness == Likeness::Unknown && !atEnd) {
                    pending = bracket;
                    break;
                }
                if (likeness == Likeness::Other) {
                    at = bracket + 1;
                    continue;
                }
            }
            qsizetype lineBegin = bracket;
            while (lineBegin > lineFloor && isBlank(data[lineBegin - 1]))
                --lineBegin;
            if (lineBegin > lineFloor && !isLineEnd(data[lineBegin - 1])) {
                at = bracket + 1;
                continue;
            }
            const qsizetype contentEnd = lineEndFrom(data, bracket + 1, have);
            if (contentEnd == have && !atEnd) {
                pending = bracket;
                break;
            }
            at = contentEnd;
            const qsizetype close = lastCloseBracket(data, bracket + 1, contentEnd);
            if (close < 0)
                continue;
            if (found) {
                text->append(data + collectFrom, lineBegin - collectFrom);
                return SectionSearch::Found;
            }
            if (hasKey(trimmed(QByteArrayView(data + bracket + 1, close - bracket - 1)), key)) {
                found = true;
                collectFrom = lineBegin;
            }
        }
        if (atEnd) {
            if (!found)
                return SectionSearch::Missing;
            text->append(data + collectFrom, have - collectFrom);
            return SectionSearch::Found;
        }
        // The unfinished line goes to the buffer's start, and the next piece after it.
        qsizetype keep = pending;
        while (keep > lineFloor && !isLineEnd(data[keep - 1]))
            --keep;
        if (found) {
            Q_ASSERT(keep >= collectFrom);
            text->append(data + collectFrom, keep - collectFrom);
            collectFrom = 0;
        }
        std::memmove(buffer.data(), buffer.constData() + keep, static_cast<size_t>(have - keep));
        have -= keep;
        at = pending - keep;
        lineFloor = 0;
        if (have == buffer.size())
            buffer.resize(2 * buffer.size());
        if (!fill())
            return SectionSearch::Failed;
    }
}

} // namespace IniText
