#pragma once

#include <QByteArray>
#include <QColor>

#include <initializer_list>
#include <vector>

// Metafiles made in the tests, record by record: well-formed drawings and hostile ones.
namespace Metafiles {

inline void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

inline void putLong(QByteArray& out, quint32 value)
{
    putWord(out, int(value & 0xFFFF));
    putWord(out, int(value >> 16));
}

inline QByteArray record(int function, const std::vector<int>& words)
{
    QByteArray out;
    putLong(out, quint32(3 + words.size()));
    putWord(out, function);
    for (int word : words)
        putWord(out, word);
    return out;
}

inline QByteArray endRecord()
{
    return record(0x0000, {});
}

// The plain header before records, whose last must be the end record. largestRecord, in
// words, is the records' own largest unless given.
inline QByteArray withHeader(const QByteArray& records, qint64 largestRecord = -1)
{
    if (largestRecord < 0) {
        largestRecord = 0;
        for (qsizetype at = 0; at + 4 <= records.size();) {
            const qint64 words = quint8(records[at]) | quint8(records[at + 1]) << 8 |
                                 quint8(records[at + 2]) << 16 |
                                 qint64(quint8(records[at + 3])) << 24;
            largestRecord = qMax(largestRecord, words);
            at += qsizetype(words * 2);
        }
    }
    const int headerWords = 9;
    QByteArray file;
    putWord(file, 1);
    putWord(file, headerWords);
    putWord(file, 0x0300);
    putLong(file, quint32(headerWords + records.size() / 2));
    putWord(file, 2); // objects
    putLong(file, quint32(largestRecord));
    putWord(file, 0);
    return file + records;
}

inline QByteArray placeableHeader(int windowWidth, int windowHeight)
{
    QByteArray header;
    putLong(header, 0x9AC6CDD7);
    putWord(header, 0);
    for (int value : {0, 0, windowWidth, windowHeight})
        putWord(header, value);
    putWord(header, 1440);
    putLong(header, 0);
    int checksum = 0;
    for (int i = 0; i < header.size(); i += 2)
        checksum ^= quint8(header[i]) | quint8(header[i + 1]) << 8;
    putWord(header, checksum);
    return header;
}

inline QByteArray window(int width, int height)
{
    return record(0x020B, {0, 0}) + record(0x020C, {height, width}); // origin, extent (y, x)
}

// The records of a drawing that fills its whole window with one colour: a null pen, a solid
// brush, one rectangle over the window; without the end record.
inline QByteArray filledRecords(QColor colour, int windowWidth = 1000, int windowHeight = 800)
{
    const quint32 colourRef =
        quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
    return window(windowWidth, windowHeight) + record(0x02FA, {5, 0, 0, 0, 0}) + // null pen
           record(0x012D, {0}) +
           record(0x02FC, {0, int(colourRef & 0xFFFF), int(colourRef >> 16), 0}) + // brush
           record(0x012D, {1}) +
           record(0x041B, {windowHeight, windowWidth, 0, 0}); // rectangle b, r, t, l
}

inline QByteArray filled(QColor colour, bool placeable, int windowWidth = 1000,
                         int windowHeight = 800)
{
    return (placeable ? placeableHeader(windowWidth, windowHeight) : QByteArray()) +
           withHeader(filledRecords(colour, windowWidth, windowHeight) + endRecord());
}

// Well-formed, and longer to draw than the helper may take: twenty filled polygons of 32,000
// zig-zag points each (2.6 MB; libwmf fills one in about a third of a second).
inline QByteArray slowToDraw()
{
    std::vector<int> polygon{32000};
    for (int i = 0; i < 32000; ++i) {
        polygon.push_back(i * 1000 / 32000);
        polygon.push_back(i % 2 == 0 ? 0 : 800);
    }
    QByteArray records = filledRecords(Qt::yellow); // selects a solid brush
    const QByteArray one = record(0x0324, polygon);
    for (int i = 0; i < 20; ++i)
        records += one;
    return withHeader(records + endRecord());
}

// A header whose largest-record field says 4 GB, with one small rectangle after it.
inline QByteArray largestRecordOfGigabytes()
{
    return withHeader(window(1000, 800) + record(0x041B, {800, 1000, 0, 0}) + endRecord(),
                      0x7FFFFFFF);
}

// A device-independent bitmap record that claims 60,000 x 60,000 pixels of 32 bits without
// holding them: libwmf asks for 1.5 GB for it (14 GB, wrapped at 32 bits).
inline QByteArray bitmapOfGigabytes()
{
    std::vector<int> words{0x0020, 0x00CC, 0, 0, 100, 100, 0, 0}; // bit block: rop, rectangles
    QByteArray info;
    putLong(info, 40);
    putLong(info, 60000);
    putLong(info, 60000);
    putWord(info, 1);
    putWord(info, 32);
    for (int i = 0; i < 6; ++i)
        putLong(info, 0);
    info += QByteArray(64, '\0');
    for (qsizetype i = 0; i < info.size(); i += 2)
        words.push_back(quint8(info[i]) | quint8(info[i + 1]) << 8);
    return record(0x0940, words);
}

} // namespace Metafiles
