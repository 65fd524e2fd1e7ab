#pragma once

// ZIP archives made by tests with libzip (link PkgConfig::LIBZIP), and the hostile ones made
// by hand from a good one. ROM contents are made from their names, so a test names a ROM and
// its size and gets the same bytes each time; a CRC can be forced where a reference's must be
// met.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

#include <cstring>

namespace TestArchives {

struct Entry
{
    QString name;
    QByteArray data;
    bool encrypted = false;
    bool stored = false; // not compressed, so that the test can damage its bytes in place
};

// size bytes that depend on seed: different ROMs differ, the same ROM is the same.
inline QByteArray romData(const QByteArray& seed, qsizetype size)
{
    QByteArray data(size, '\0');
    quint32 state = quint32(qHashBits(seed.constData(), size_t(seed.size()))) | 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = char(state >> 24);
    }
    return data;
}

inline quint32 crcOf(const QByteArray& data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// Changes data's last four bytes so that its CRC-32 is crc (data has at least four bytes).
inline void forceCrc(QByteArray& data, quint32 crc)
{
    quint32 table[256];
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    const qsizetype at = data.size() - 4;
    // The register before the last four bytes, and the table rows the four steps must take
    // to end at the wanted register, found from the end by the rows' top bytes.
    quint32 before = ~quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(at)));
    quint32 want = ~crc;
    int rows[4];
    for (int step = 3; step >= 0; --step) {
        int row = 0;
        while ((table[row] >> 24) != (want >> 24))
            ++row;
        rows[step] = row;
        want = (want ^ table[row]) << 8;
    }
    for (int step = 0; step < 4; ++step) {
        data[at + step] = char((before ^ quint32(rows[step])) & 0xFF);
        before = (before >> 8) ^ table[rows[step]];
    }
}

// The bytes of an archive holding entries (deflated; encrypted ones with AES-256).
inline QByteArray zipBytes(const QList<Entry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const Entry& entry : entries) {
        zip_source_t* data =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        if (entry.stored)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (entry.encrypted)
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secret");
    }
    zip_close(archive);
    QByteArray bytes;
    if (zip_source_open(target) == 0) {
        zip_stat_t stat;
        zip_source_stat(target, &stat);
        bytes.resize(qsizetype(stat.size));
        zip_source_read(target, bytes.data(), stat.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// The archive with member name's sizes and CRC in its local header and its central directory
// changed to size and crc, whatever its data are (a ZIP bomb's claim).
inline QByteArray claimingSize(QByteArray archive, const QByteArray& name, quint32 size,
                               quint32 crc)
{
    for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
        const bool central = signature[2] == '\x01';
        const qsizetype nameAt = central ? 46 : 30;
        for (qsizetype at = archive.indexOf(signature); at >= 0;
             at = archive.indexOf(signature, at + 4)) {
            if (archive.mid(at + nameAt, name.size()) != name)
                continue;
            char* fields = archive.data() + at + (central ? 6 : 4);
            qToLittleEndian<quint32>(crc, fields + 10);
            qToLittleEndian<quint32>(size, fields + 18);
        }
    }
    return archive;
}

// Where the end of central directory record of bytes (without a comment) starts.
inline qsizetype endRecord(const QByteArray& bytes)
{
    return bytes.size() - 22;
}

// The archive with its central directory cut short: the end record still says where it was.
inline QByteArray truncatedDirectory(const QByteArray& archive)
{
    const qsizetype end = endRecord(archive);
    const quint32 directoryAt = qFromLittleEndian<quint32>(archive.constData() + end + 16);
    return archive.left(directoryAt + 20) + archive.mid(end);
}

// The archive claiming members members through a Zip64 end record.
inline QByteArray claimingMembers(const QByteArray& archive, quint64 members)
{
    const qsizetype end = endRecord(archive);
    QByteArray record(56, '\0');
    std::memcpy(record.data(), "PK\x06\x06", 4);
    qToLittleEndian<quint64>(44, record.data() + 4);
    qToLittleEndian<quint16>(45, record.data() + 12);
    qToLittleEndian<quint16>(45, record.data() + 14);
    qToLittleEndian<quint64>(members, record.data() + 24);
    qToLittleEndian<quint64>(members, record.data() + 32);
    qToLittleEndian<quint64>(qFromLittleEndian<quint32>(archive.constData() + end + 12),
                             record.data() + 40);
    qToLittleEndian<quint64>(qFromLittleEndian<quint32>(archive.constData() + end + 16),
                             record.data() + 48);
    QByteArray locator(20, '\0');
    std::memcpy(locator.data(), "PK\x06\x07", 4);
    qToLittleEndian<quint64>(quint64(end), locator.data() + 8);
    qToLittleEndian<quint32>(1, locator.data() + 16);
    QByteArray last = archive.mid(end);
    qToLittleEndian<quint16>(0xFFFF, last.data() + 8);
    qToLittleEndian<quint16>(0xFFFF, last.data() + 10);
    return archive.left(end) + record + locator + last;
}

// An archive of one stored member whose Zip64 sizes claim claimedSize bytes.
inline QByteArray zip64Claiming(const QByteArray& name, const QByteArray& data, quint64 claimedSize)
{
    const auto header = [&](bool central) {
        QByteArray extra(20, '\0');
        qToLittleEndian<quint16>(1, extra.data());
        qToLittleEndian<quint16>(16, extra.data() + 2);
        qToLittleEndian<quint64>(claimedSize, extra.data() + 4);
        qToLittleEndian<quint64>(quint64(data.size()), extra.data() + 12);
        QByteArray h(central ? 46 : 30, '\0');
        std::memcpy(h.data(), central ? "PK\x01\x02" : "PK\x03\x04", 4);
        char* at = h.data() + (central ? 6 : 4);
        if (central)
            qToLittleEndian<quint16>(45, h.data() + 4);
        qToLittleEndian<quint16>(45, at);               // version needed
        qToLittleEndian<quint32>(crcOf(data), at + 10); // crc
        qToLittleEndian<quint32>(0xFFFFFFFFu, at + 14); // compressed size
        qToLittleEndian<quint32>(0xFFFFFFFFu, at + 18); // size
        qToLittleEndian<quint16>(quint16(name.size()), at + 22);
        qToLittleEndian<quint16>(quint16(extra.size()), at + 24);
        return h + name + extra;
    };
    const QByteArray local = header(false) + data;
    const QByteArray central = header(true);
    QByteArray end(22, '\0');
    std::memcpy(end.data(), "PK\x05\x06", 4);
    qToLittleEndian<quint16>(1, end.data() + 8);
    qToLittleEndian<quint16>(1, end.data() + 10);
    qToLittleEndian<quint32>(quint32(central.size()), end.data() + 12);
    qToLittleEndian<quint32>(quint32(local.size()), end.data() + 16);
    return local + central + end;
}

} // namespace TestArchives
