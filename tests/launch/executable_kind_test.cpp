/*
 * Feeds made-up file contents to the executable detection and compares the kind it reports. The
 * contents are built in memory, byte by byte, so a row can cut a header short or point it past the
 * end without a real program at hand. One table drives one test body, which reads the bytes
 * through a buffer. The file-based entry is tested apart, for a path that cannot be opened.
 */
#include "launch/executable_kind.h"

#include <QBuffer>
#include <QTest>
#include <QtEndian>

namespace {

// A DOS header whose field at 0x3C points at offset, followed by what stands there.
QByteArray dosHeaderPointingAt(quint32 offset, const QByteArray& there, qsizetype fileSize = 0)
{
    // Only a header that is there makes the file reach the offset.
    QByteArray bytes(there.isEmpty() ? 64 : qMax<qsizetype>(offset, 64), '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field takes bytes 0x3C to 0x3F, the last four of the 64-byte header, so the write always
    // fits.
    qToLittleEndian<quint32>(offset, bytes.data() + 0x3C);
    // An offset below 64 would land inside the header, so nothing is appended there.
    if (offset >= 64 && !there.isEmpty())
        bytes.append(there);
    if (bytes.size() < fileSize)
        bytes.append(QByteArray(fileSize - bytes.size(), '\0'));
    return bytes;
}

// The length is given because the signature ends in two zero bytes. The machine follows low byte
// first: 0x8664 becomes 0x64, 0x86.
QByteArray peHeader(quint16 machine)
{
    QByteArray header("PE\0\0", 4);
    header.append(char(machine & 0xFF));
    header.append(char(machine >> 8));
    return header;
}

} // namespace

class ExecutableKindTest : public QObject
{
    Q_OBJECT
private slots:
    void kindFromFirstBytes_data();
    void kindFromFirstBytes();
    void unreadableFileSaysWhy();
};

void ExecutableKindTest::kindFromFirstBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ExecutableKind>("kind");
    QTest::newRow("ELF") << QByteArray("\177ELF\2\1\1", 7) << ExecutableKind::Native;
    QTest::newRow("script") << QByteArray("#!/bin/sh\nexit 0\n") << ExecutableKind::Native;
    QTest::newRow("MZ alone, two bytes") << QByteArray("MZ") << ExecutableKind::Dos;
    QTest::newRow("ZM, the other DOS signature")
        << QByteArray("ZM").append(QByteArray(62, '\0')) << ExecutableKind::Dos;
    QTest::newRow("ZA, no signature")
        << QByteArray("ZA").append(QByteArray(62, '\0')) << ExecutableKind::Unknown;
    // One byte short of a full header, so the offset field is incomplete and the signature alone
    // decides.
    QTest::newRow("MZ, 63 bytes") << QByteArray("MZ").append(QByteArray(61, '\x90'))
                                  << ExecutableKind::Dos;
    QTest::newRow("MZ, offset 0") << dosHeaderPointingAt(0, {}) << ExecutableKind::Dos;
    QTest::newRow("MZ + PE i386") << dosHeaderPointingAt(0x80, peHeader(0x14C))
                                  << ExecutableKind::Windows32;
    QTest::newRow("MZ + PE x86-64")
        << dosHeaderPointingAt(0x80, peHeader(0x8664)) << ExecutableKind::Windows64;
    // Five bytes stand at the offset: the signature and half of the two-byte machine. Without the
    // whole machine the answer stays DOS.
    QTest::newRow("MZ + PE cut before the machine")
        << dosHeaderPointingAt(0x80, QByteArray("PE\0\0\x4C", 5)) << ExecutableKind::Dos;
    QTest::newRow("MZ + NE") << dosHeaderPointingAt(0x40, QByteArray("NE\x05\x0A"))
                             << ExecutableKind::Windows16;
    QTest::newRow("MZ + LE (DOS extender)")
        << dosHeaderPointingAt(0x40, QByteArray("LE\0\0")) << ExecutableKind::Dos;
    QTest::newRow("MZ + LX (DOS extender)")
        << dosHeaderPointingAt(0x100, QByteArray("LX\0\0")) << ExecutableKind::Dos;
    // So close to the top of 32 bits that adding 16 to it would wrap round to 0.
    QTest::newRow("offset past the end")
        << dosHeaderPointingAt(0xFFFFFFF0u, {}, 64) << ExecutableKind::Dos;
    QTest::newRow("offset inside the DOS header")
        << dosHeaderPointingAt(0x10, {}) << ExecutableKind::Dos;
    QTest::newRow("PE with no MZ before it") << peHeader(0x14C) << ExecutableKind::Unknown;
    QTest::newRow("0 bytes") << QByteArray() << ExecutableKind::Unknown;
    QTest::newRow("1 byte") << QByteArray("M") << ExecutableKind::Unknown;
    QTest::newRow("63 bytes of text") << QByteArray(63, 'a') << ExecutableKind::Unknown;
    QTest::newRow("a ZIP archive") << QByteArray("PK\x03\x04") << ExecutableKind::Unknown;
}

void ExecutableKindTest::kindFromFirstBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ExecutableKind, kind);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(executableKind(buffer), kind);
}

// Besides the kind, the caller must get a text for the user; its wording is left open here.
void ExecutableKindTest::unreadableFileSaysWhy()
{
    QString error;
    QCOMPARE(executableKindOfFile(QStringLiteral("/nonexistent/NeoRage.exe"), &error),
             ExecutableKind::Unreadable);
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(ExecutableKindTest)
#include "executable_kind_test.moc"
