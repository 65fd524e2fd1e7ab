// The key dialog's write-back replaces the emulator's key file. Killed at any moment, it must
// leave the file at its length with every byte after the bindings untouched, and the 18
// binding bytes either all as they were or all as written.
#include "common/program_state.h"
#include "keys/key_file.h"
#include "kill_rounds.h"
#include "launch/emulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

namespace {

// Each round starts one write and kills it, and the old and new outcomes together must come to
// this number.
constexpr int Kills = 100;
constexpr int WritersAtOnce = 5;
constexpr int FileSize = 4096;
const char* const ChildRole = "--write-keys-child";

// Thirteen is odd, so 256 neighbouring bytes hold 256 different values, and a block shifted by
// less than that shows up in a comparison. Byte 0 is 5, byte 1 is 18, and byte 20 is 265 cut down
// to 9.
QByteArray oldFile()
{
    QByteArray bytes(FileSize, Qt::Uninitialized);
    for (int index = 0; index < FileSize; ++index)
        bytes[index] = static_cast<char>(index * 13 + 5);
    return bytes;
}

// Differs from the old file in every one of the binding bytes.
ProgramState writtenState(const QString& directory)
{
    const QByteArray old = oldFile();
    ProgramState state;
    state.EmulatorDir = directory + QLatin1Char('/');
    for (int player = 0; player < PlayerCount; ++player) {
        for (int slot = 0; slot < KeySlotCount; ++slot) {
            // The slots of one player follow those of the player before, as they do in the file.
            // Offset 0 holds 5, so the first code becomes 6.
            const int at = player * KeySlotCount + slot;
            state.KeyCodes[player][slot] = static_cast<std::uint8_t>(old.at(at) + 1);
        }
        // The control kinds come after all the slots, one byte per player. Flipping the lowest bit
        // turns the 213 at offset 16 into 212 and the 226 at offset 17 into 227.
        state.ControlKinds[player] = static_cast<std::uint8_t>(old.at(16 + player) ^ 1);
    }
    return state;
}

int runChild(const QString& directory)
{
    const ProgramState state = writtenState(directory);
    // An empty answer from writePlayerKeys counts as success. The state is built beforehand, so
    // the callback holds nothing but the write-back.
    return KillRounds::childRun([&] { return writePlayerKeys(state).isEmpty(); });
}

} // namespace

class KeyFileCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeBackKilledLeavesOldOrNewBindings();

private:
    QTemporaryDir m_dir;
    QStringList m_directories;
    QByteArray m_old;
    QByteArray m_new;
    // Median length of an undisturbed write-back, which run() is given to time its kills by.
    qint64 m_writeMicros = 0;
};

namespace {

QString keyFile(const QString& directory)
{
    return directory + QLatin1Char('/') + Emulator::keyFileName();
}

QStringList childArguments(const QString& directory)
{
    return {QLatin1String(ChildRole), directory};
}

} // namespace

// Must succeed before the kill rounds mean anything: it supplies the new bytes and the write time
// they depend on.
void KeyFileCrashTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_directories = KillRounds::workDirectories(m_dir.path(), WritersAtOnce);
    m_old = oldFile();

    QList<QStringList> arguments;
    for (const QString& directory : m_directories) {
        KillRounds::writePlain(keyFile(directory), m_old);
        arguments.append(childArguments(directory));
    }
    const QList<qint64> durations = KillRounds::runToCompletion(arguments);
    for (qsizetype i = 0; i < m_directories.size(); ++i) {
        QVERIFY2(durations[i] >= 0, "an uninterrupted write-back failed");
        bool ok = false;
        const QByteArray written = KillRounds::readPlain(keyFile(m_directories[i]), &ok);
        QVERIFY(ok);
        // The first directory sets the reference and the others must match it, so the result
        // cannot depend on which directory was written.
        if (i == 0)
            m_new = written;
        QCOMPARE(written, m_new);
        // Hidden files are listed too, so a dot-named temporary file left by a finished write
        // fails here.
        QCOMPARE(QDir(m_directories[i]).entryList(QDir::Files | QDir::Hidden),
                 QStringList{Emulator::keyFileName()});
    }
    QCOMPARE(m_new.size(), m_old.size());
    QCOMPARE(m_new.mid(Emulator::keyFileBindingBytes), m_old.mid(Emulator::keyFileBindingBytes));
    // A byte equal in both versions could not tell an old binding from a new one, and a
    // half-written set might pass as whole.
    for (int at = 0; at < Emulator::keyFileBindingBytes; ++at)
        QVERIFY2(m_new.at(at) != m_old.at(at), "every binding byte must change");
    m_writeMicros = KillRounds::median(durations);
    qInfo("one write-back: %lld us (median of %d side by side)",
          static_cast<long long>(m_writeMicros), WritersAtOnce);
}

void KeyFileCrashTest::writeBackKilledLeavesOldOrNewBindings()
{
    const QByteArray oldBindings = m_old.first(Emulator::keyFileBindingBytes);
    const QByteArray newBindings = m_new.first(Emulator::keyFileBindingBytes);
    const QByteArray emulatorBytes = m_old.mid(Emulator::keyFileBindingBytes);
    const KillRounds::Tally tally = KillRounds::run(
        Kills, m_writeMicros, m_directories, childArguments,
        [&](const QString& directory) { KillRounds::writePlain(keyFile(directory), m_old); },
        [&](const QString& directory) {
            bool ok = false;
            const QByteArray bytes = KillRounds::readPlain(keyFile(directory), &ok);
            // The size is tested first because taking the first binding bytes of a shorter array
            // is not allowed.
            if (!ok || bytes.size() != m_old.size() ||
                bytes.mid(Emulator::keyFileBindingBytes) != emulatorBytes)
                return KillRounds::Outcome::Damaged;
            const QByteArray bindings = bytes.first(Emulator::keyFileBindingBytes);
            // Old and new are known to differ, so the order of these two tests does not matter; a
            // mixture matches neither and is damage.
            if (bindings == oldBindings)
                return KillRounds::Outcome::Old;
            return bindings == newBindings ? KillRounds::Outcome::New
                                           : KillRounds::Outcome::Damaged;
        },
        QLatin1Char('.') + Emulator::keyFileName() + QStringLiteral(".*"));
    QCOMPARE(tally.damaged, 0);
    QCOMPARE(tally.old + tally.updated, Kills);
    QVERIFY2(tally.kills > 0, "every write ended before its kill");
    // A busy machine can stretch the write past the delays; the rounds then prove less.
    if (tally.old == 0 || tally.updated == 0)
        qWarning("the kills did not fall both before and after the file was replaced");
    for (const QString& directory : m_directories) {
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::Dirs |
                                           QDir::NoDotAndDotDot),
                 QStringList{Emulator::keyFileName()});
    }
}

int main(int argc, char** argv)
{
    // The test starts this same program again as its writer. The child branches off here, before
    // any application object or test exists.
    if (argc == 3 && std::strcmp(argv[1], ChildRole) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    // Writing to a pipe whose reader has been killed then returns an error instead of ending the
    // test program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    KeyFileCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "key_file_crash_test.moc"
