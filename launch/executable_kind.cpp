#include "launch/executable_kind.h"

#include <QFile>
#include <QtEndian>

namespace {

// The offset of the Windows header is the 32-bit little-endian value at 0x3C of the DOS
// header; a DOS program that has none holds its own code or zeros there.
constexpr qint64 newHeaderOffsetField = 0x3C;
const char elfMagic[] = "\177ELF";

quint32 readLittleEndian32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

ExecutableKind executableKind(QIODevice& device)
{
    if (!device.seek(0))
        return ExecutableKind::Unreadable;
    const QByteArray head = device.read(newHeaderOffsetField + 4);
    if (head.startsWith(elfMagic) || head.startsWith("#!"))
        return ExecutableKind::Native;
    // DOS loads a program that starts with either signature.
    if (!head.startsWith("MZ") && !head.startsWith("ZM"))
        return ExecutableKind::Unknown;
    if (head.size() < newHeaderOffsetField + 4)
        return ExecutableKind::Dos;

    const quint32 offset = readLittleEndian32(head, newHeaderOffsetField);
    // An offset inside the DOS header itself, or past the end, points at no Windows header.
    if (offset < newHeaderOffsetField + 4 || offset >= quint64(device.size()))
        return ExecutableKind::Dos;
    if (!device.seek(offset))
        return ExecutableKind::Dos;
    const QByteArray header = device.read(6);
    if (header.startsWith(QByteArrayView("PE\0\0", 4))) {
        if (header.size() < 6)
            return ExecutableKind::Dos;
        const quint16 machine = qFromLittleEndian<quint16>(header.constData() + 4);
        return machine == 0x14C ? ExecutableKind::Windows32 : ExecutableKind::Windows64;
    }
    if (header.startsWith("NE"))
        return ExecutableKind::Windows16;
    return ExecutableKind::Dos;
}

ExecutableKind executableKindOfFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return ExecutableKind::Unreadable;
    }
    return executableKind(file);
}

bool isElf32(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(5);
    return head.size() == 5 && head.startsWith(elfMagic) && head.at(4) == 1;
}
