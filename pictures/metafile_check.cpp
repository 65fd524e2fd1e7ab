/*
 * Judges a metafile from its bytes alone: isMetafile() looks at the first few, recordsFit() steps
 * from record to record by their stated sizes. Both read little-endian fields through word() and
 * doubleWord(), which check no bounds, so a size test has to come first.
 */
#include "pictures/metafile_check.h"

namespace MetafileCheck {
namespace {

constexpr int PlaceableHeaderBytes = 22;
constexpr int HeaderBytes = 18;
constexpr qint64 RecordHeaderWords = 3; // its size (two words) and its function

quint32 word(const QByteArray& data, qsizetype offset)
{
    // Without the quint8 cast a byte from 0x80 up could sign-extend; the bytes D7 CD give 0xCDD7.
    return quint32(quint8(data[offset])) | quint32(quint8(data[offset + 1])) << 8;
}

quint32 doubleWord(const QByteArray& data, qsizetype offset)
{
    return word(data, offset) | word(data, offset + 2) << 16;
}

bool isPlaceable(const QByteArray& head)
{
    return head.size() >= 4 && doubleWord(head, 0) == 0x9AC6CDD7;
}

} // namespace

bool isMetafile(const QByteArray& head)
{
    if (isPlaceable(head))
        return true;
    if (head.size() < 6)
        return false;
    const quint32 type = word(head, 0);
    const quint32 headerWords = word(head, 2);
    const quint32 version = word(head, 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

bool recordsFit(const QByteArray& data)
{
    const qsizetype start = isPlaceable(data) ? PlaceableHeaderBytes : 0;
    const qsizetype size = data.size();
    if (size < start + HeaderBytes)
        return false;
    // The field counts 16-bit words; 64 bits keep the doubling from overflowing.
    const qint64 largestRecordBytes = qint64(doubleWord(data, start + 12)) * 2;
    if (largestRecordBytes > size - start)
        return false;
    qsizetype at = start + HeaderBytes;
    while (at < size) {
        if (size - at < RecordHeaderWords * 2)
            return false;
        const qint64 words = doubleWord(data, at);
        // The minimum also keeps the loop moving, as a size of 0 would never advance it. With 8
        // bytes left, 4 words fit and 5 fail.
        if (words < RecordHeaderWords || words * 2 > size - at)
            return false;
        if (word(data, at + 4) == 0) // the end-of-file record; what follows is not read
            return true;
        at += qsizetype(words * 2);
    }
    // The records end with the file but without an end-of-file record: libwmf's to judge.
    return true;
}

} // namespace MetafileCheck
