#include "common/ini_section_scan.h"

#include "common/ini_lines.h"
#include "common/ini_names.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// findSection over a text from one of its line starts (textStart: the text's start, where a
// BOM may be), looking only for a header whose line starts before matchBefore (-1: anywhere).
SectionSearch searchPart(QByteArrayView key, const ReadSome& read, QByteArray* text,
                         qsizetype pieceSize, bool textStart, qint64 matchBefore)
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
    qsizetype lineFloor =
        textStart && QByteArrayView(buffer.constData(), have).startsWith(Bom) ? BomSize : 0;
    qsizetype at = lineFloor;
    qint64 consumed = 0; // the bytes of the text before the buffer's start
    const auto pastPart = [&](qsizetype lineBegin) {
        return matchBefore >= 0 && consumed + lineBegin >= matchBefore;
    };
    bool found = false;
    qsizetype collectFrom = 0; // once found: the section's bytes in the buffer not yet in text
    for (;;) {
        const char* data = buffer.constData();
        // Before the section is found, most "[" are passed over by the bytes after them.
        const auto check = [&](qsizetype bracket) {
            if (found)
                return BracketCheck::Look;
            switch (headerLikeness(data, bracket + 1, have, key)) {
            case Likeness::Other:
                return BracketCheck::Pass;
            case Likeness::Unknown:
                return atEnd ? BracketCheck::Look : BracketCheck::Wait;
            case Likeness::Possible:
                break;
            }
            return BracketCheck::Look;
        };
        HeaderLine header;
        HeaderScan scan;
        while ((scan = nextHeader(data, at, have, lineFloor, atEnd, check, &header)) ==
               HeaderScan::Found) {
            if (found) {
                text->append(data + collectFrom, header.lineBegin - collectFrom);
                return SectionSearch::Found;
            }
            if (pastPart(header.lineBegin))
                return SectionSearch::Missing;
            if (hasKey(trimmed(QByteArrayView(data + header.bracket + 1,
                                              header.close - header.bracket - 1)),
                       key)) {
                found = true;
                collectFrom = header.lineBegin;
            }
        }
        // Where the search stopped for want of bytes: the "[" to look at again, or have.
        const qsizetype pending = scan == HeaderScan::Unfinished ? at : have;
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
        } else if (pastPart(keep)) {
            return SectionSearch::Missing;
        }
        consumed += keep;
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

} // namespace

SectionSearch findSection(QByteArrayView key, const ReadSome& read, QByteArray* text,
                          qsizetype pieceSize)
{
    return searchPart(key, read, text, pieceSize, true, -1);
}

SectionSearch findSectionAt(QByteArrayView key, const ReadAt& readAt, qint64 size, int parts,
                            QByteArray* text, qsizetype pieceSize, const RunParts& runParts)
{
    parts = static_cast<int>(std::clamp<qint64>(parts, 1, std::max<qint64>(1, size)));
    struct Part
    {
        SectionSearch search = SectionSearch::Missing;
        QByteArray text;
    };
    std::vector<Part> results(static_cast<size_t>(parts));
    // Each part takes the headers whose lines start within its bytes, and is read on from
    // the first line start in them as far as that needs.
    const auto searchPartOf = [&](int index) {
        Part& part = results[static_cast<size_t>(index)];
        // The first part holds the text's start, where a line starts after a BOM too.
        const auto borderOf = [&](int part) {
            return part == 0 ? 0 : qMax<qint64>(size * part / parts, BomSize + 1);
        };
        const qint64 begin = borderOf(index);
        const qint64 next = index + 1 < parts ? borderOf(index + 1) : -1;
        qint64 start = begin;
        if (index > 0) {
            char scan[256];
            qint64 at = begin - 1;
            for (;;) {
                if (next >= 0 && at >= next)
                    return; // no line starts here
                const qsizetype got = readAt(at, scan, qsizetype(sizeof scan));
                if (got < 0) {
                    part.search = SectionSearch::Failed;
                    return;
                }
                if (got == 0)
                    return; // no line starts here
                const char* end = std::find_if(scan, scan + got, isLineEnd);
                if (end != scan + got) {
                    start = at + (end - scan) + 1;
                    break;
                }
                at += got;
            }
        }
        if (next >= 0 && start >= next)
            return;
        qint64 offset = start;
        const ReadSome read = [&readAt, &offset](char* into, qsizetype room) {
            const qsizetype got = readAt(offset, into, room);
            if (got > 0)
                offset += got;
            return got;
        };
        part.search =
            searchPart(key, read, &part.text, pieceSize, index == 0, next < 0 ? -1 : next - start);
    };
    if (runParts) {
        runParts(parts, searchPartOf);
    } else {
        Parallel::forEachOnItsThread(static_cast<size_t>(parts),
                                     [&](size_t index) { searchPartOf(static_cast<int>(index)); });
    }
    // The first part that holds the name holds its first section, unless a part before it
    // could not be read.
    text->clear();
    for (Part& part : results) {
        if (part.search == SectionSearch::Missing)
            continue;
        if (part.search == SectionSearch::Found)
            *text = std::move(part.text);
        return part.search;
    }
    return SectionSearch::Missing;
}

} // namespace IniText
