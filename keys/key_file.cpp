#include "keys/key_file.h"

#include "common/program_state.h"
#include "keys/key_file_codec.h"
#include "keys/key_names.h"
#include "launch/emulator.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// The emulator's key file holds its bindings and a few settings: well under a kilobyte. A
// file far larger is read no further than this, never held whole, and left as it is.
constexpr qsizetype MaximumKeyFileBytes = qsizetype(1) << 20;

QString notReadable(const QString& path, const QString& reason)
{
    return QStringLiteral("Key file %1 could not be read: %2").arg(path, reason);
}

QString notWritable(const QString& path, const QString& reason)
{
    return QStringLiteral("Key file %1 could not be written: %2").arg(path, reason);
}

// The replacement goes through a temporary file and a rename, which a read-only file would
// not stop; so the file itself must be one that could be written in place. Its write bits
// are looked at as well, since they stop nobody when the program runs as root.
QString whyNotWritable(const QString& path)
{
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(QFileInfo(path).permissions() & anyWrite))
        return QStringLiteral("it is read-only");
    QFile probe(path);
    if (!probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return probe.errorString();
    return {};
}

KeyBindings bindingsOf(const ProgramState& state)
{
    KeyBindings bindings;
    for (int player = 0; player < PlayerCount; ++player) {
        for (int slot = 0; slot < KeySlotCount; ++slot)
            bindings.codes[player][slot] = static_cast<std::uint8_t>(state.KeyCodes[player][slot]);
        bindings.kinds[player] = static_cast<std::uint8_t>(state.ControlKinds[player]);
    }
    return bindings;
}

} // namespace

KeyFileAccess OpenKeyFile(const ProgramState& state)
{
    KeyFileAccess access;
    access.path = FileSystem::findFileIgnoringCase(state.EmulatorDir, Emulator::keyFileName());
    if (access.path.isEmpty()) {
        access.path = state.EmulatorDir + Emulator::keyFileName();
        access.error = QFileInfo(access.path).isDir()
                           ? notReadable(access.path, QStringLiteral("it is a directory"))
                           : QStringLiteral("Key file %1 not found").arg(access.path);
        return access;
    }
    // Without waiting on a FIFO and without reading a huge file whole.
    FileStamp stamp;
    int error = 0;
    bool whole = false;
    if (!readRegularFile(QFile::encodeName(access.path), &access.contents, &stamp, &error,
                         MaximumKeyFileBytes, &whole)) {
        access.contents.clear();
        access.error =
            notReadable(access.path, error == EISDIR   ? QStringLiteral("it is a directory")
                                     : error == EINVAL ? QStringLiteral("it is not a regular file")
                                                       : systemErrorText(error));
    } else if (!whole) {
        access.contents.clear();
        access.error = QStringLiteral("Key file %1 is %2 bytes, far more than a key file holds "
                                      "(at most %3): it is left as it is")
                           .arg(access.path)
                           .arg(stamp.size)
                           .arg(MaximumKeyFileBytes);
    } else if (access.contents.size() < Emulator::keyFileBindingBytes) {
        access.error = QStringLiteral("Key file %1 is too short: %2 bytes, at least %3 needed")
                           .arg(access.path)
                           .arg(access.contents.size())
                           .arg(Emulator::keyFileBindingBytes);
    }
    return access;
}

bool LoadPlayerKeys(ProgramState& state, const KeyNameSource& names, const QByteArray& keyFile,
                    int player)
{
    const std::optional<KeyBindings> bindings = KeyFileCodec::read(keyFile);
    if (!bindings)
        return false;
    for (int slot = 0; slot < KeySlotCount; ++slot) {
        const QString name =
            KeyNameForCode(state, names, bindings->codes[player][slot], slot, player);
        state.KeyNames[player][slot] = displayName(name);
    }
    for (int kindOf = 0; kindOf < PlayerCount; ++kindOf)
        state.ControlKinds[kindOf] = bindings->kinds[kindOf];
    return true;
}

QString writePlayerKeys(const ProgramState& state)
{
    const KeyFileAccess file = OpenKeyFile(state);
    if (!file.ok())
        return file.error;
    const std::optional<QByteArray> updated = KeyFileCodec::write(file.contents, bindingsOf(state));
    if (!updated) // cannot happen after OpenKeyFile's length check, but must never pass as written
        return notWritable(file.path, QStringLiteral("it is too short"));
    if (const QString reason = whyNotWritable(file.path); !reason.isEmpty())
        return notWritable(file.path, reason);
    const AtomicFile::Result result = AtomicFile::write(file.path, *updated);
    if (!result.written)
        return notWritable(file.path, result.error);
    return {};
}
