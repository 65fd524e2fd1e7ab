#include "common/ini_section_scan.h"

#include "common/ini_lines.h"
#include "common/ini_names.h"

#include <cstring>

namespace IniText {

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
            if (!found && !key.isEmpty()) {
                // A name's plain ASCII start folds byte for byte: a header whose first
                // character differs from the key's names another section, and the search
                // goes on without looking at its line.
                qsizetype first = bracket + 1;
                while (first < have && isBlank(data[first]))
                    ++first;
                if (first == have && !atEnd) {
                    pending = bracket;
                    break;
                }
                if (first < have && static_cast<unsigned char>(data[first]) < 0x80 &&
                    asciiLower(data[first]) != asciiLower(key[0])) {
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
