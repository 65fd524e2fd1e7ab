/*
 * Tests the path of key bindings from the key file on disk into ProgramState and back. OpenKeyFile
 * finds and reads the file, LoadPlayerKeys fills one player's codes and names plus both kinds from
 * its bytes, and writePlayerKeys stores the state in the file again. Every test works in a
 * temporary directory that init makes the EmulatorDir of a fresh state. The failure tests compare
 * exact messages and also check that neither the file nor the directory listing changed.
 */
#include "common/program_state.h"
#include "file_size_limit.h"
#include "keys/key_file.h"
#include "test_files.h"
#include "test_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte i holds i * 7 + 3 modulo 256: 3, 10, 17 and so on, with byte 36 at 255 and byte 37 wrapping
// to 6. As 7 is odd, any 256 neighbouring bytes all differ, so contents that were shifted by a few
// bytes or partly overwritten don't compare equal.
QByteArray numberedBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        bytes[index] = static_cast<char>(index * 7 + 3);
    return bytes;
}

} // namespace

class KeyFileTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void opensTheKeyFile_data();
    void opensTheKeyFile();
    void refusesFilesThatCannotServe_data();
    void refusesFilesThatCannotServe();

    void loadsOnePlayerAndBothKinds();

    void writeBackKeepsEverythingElse_data();
    void writeBackKeepsEverythingElse();
    void writeBackFailuresLeaveTheFileAlone_data();
    void writeBackFailuresLeaveTheFileAlone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ProgramState m_state;
    // Not reset by init, so the names set in loadsOnePlayerAndBothKinds stay for the tests that
    // run after it. Those tests compare no names.
    FakeKeyNames m_names;
};

// Qt Test calls this before every test function and again before every data row, so no row sees
// files or bindings left by another. Replacing m_dir deletes the previous temporary directory.
void KeyFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_state = ProgramState();
    // The slash at the end is required, because paths are built by appending the file name
    // directly to EmulatorDir.
    m_state.EmulatorDir = m_dir->path() + QLatin1Char('/');
}

void KeyFileTest::opensTheKeyFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("size");
    QTest::newRow("the emulator's spelling") << QStringLiteral("neoinit.dat") << 18;
    QTest::newRow("a DOS directory's capitals") << QStringLiteral("NEOINIT.DAT") << 19;
    QTest::newRow("large") << QStringLiteral("NeoInit.Dat") << 100000;
}

void KeyFileTest::opensTheKeyFile()
{
    QFETCH(QString, fileName);
    QFETCH(int, size);
    const QByteArray contents = numberedBytes(size);
    writeFile(m_state.EmulatorDir + fileName, contents);

    const KeyFileAccess access = OpenKeyFile(m_state);
    QVERIFY2(access.ok(), qPrintable(access.error));
    // The path must carry the spelling found on disk, such as NEOINIT.DAT, because on a
    // case-sensitive file system the lower-case name would point to another file.
    QCOMPARE(access.path, m_state.EmulatorDir + fileName);
    QCOMPARE(access.contents, contents);
}

void KeyFileTest::refusesFilesThatCannotServe_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("message");
    // The %1 in each message is replaced by EmulatorDir, which is known only once the test runs.
    // Messages name the file in lower case.
    QTest::newRow("missing") << QString() << QStringLiteral("Key file %1neoinit.dat not found");
    QTest::newRow("empty") << QStringLiteral("0 bytes")
                           << QStringLiteral("Key file %1neoinit.dat is too short: 0 bytes, at "
                                             "least 18 needed");
    QTest::newRow("one byte short")
        << QStringLiteral("17 bytes")
        << QStringLiteral("Key file %1neoinit.dat is too short: 17 bytes, at least 18 needed");
    QTest::newRow("a directory in its place")
        << QStringLiteral("directory")
        << QStringLiteral("Key file %1neoinit.dat could not be read: it is a directory");
    // Looked up among the directory's files, which a FIFO is not: never opened, never waited on.
    QTest::newRow("a FIFO in its place")
        << QStringLiteral("fifo") << QStringLiteral("Key file %1neoinit.dat not found");
    QTest::newRow("sparse 3 GB")
        << QStringLiteral("3 GB")
        << QStringLiteral("Key file %1neoinit.dat is 3221225472 bytes, far more than a key file "
                          "holds (at most 1048576): it is left as it is");
    QTest::newRow("unreadable") << QStringLiteral("unreadable")
                                << QStringLiteral("Key file %1neoinit.dat could not be read: "
                                                  "Permission denied");
}

// Each row puts one kind of obstacle at the key file's path, then expects OpenKeyFile to fail with
// the row's message. The "missing" row matches no branch, so its directory stays empty.
void KeyFileTest::refusesFilesThatCannotServe()
{
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    const QString path = m_state.EmulatorDir + QStringLiteral("neoinit.dat");
    if (setUp == QLatin1String("0 bytes")) {
        writeFile(path, {});
    } else if (setUp == QLatin1String("17 bytes")) {
        writeFile(path, numberedBytes(17));
    } else if (setUp == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (setUp == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (setUp == QLatin1String("3 GB")) {
        writeFile(path, numberedBytes(18));
        // Extends the file to 3 * 2^30 = 3221225472 bytes without writing them, so it takes up
        // almost no disk space. The LL matters, since 3 << 30 doesn't fit a 32-bit int. The first
        // 18 bytes remain valid bindings, which leaves the size as the only reason to refuse.
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 3LL << 30), 0);
    } else if (setUp == QLatin1String("unreadable")) {
        // Permission bits don't stop root from reading, so the expected error could not occur.
        // QSKIP leaves out this row only.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        writeFile(path, numberedBytes(18));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    // Hidden entries are listed too, so a leftover file whose name starts with a dot would also be
    // noticed.
    const QStringList before = QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden);

    const KeyFileAccess access = OpenKeyFile(m_state);
    QVERIFY(!access.ok());
    QCOMPARE(access.error, message.arg(m_state.EmulatorDir));
    QCOMPARE(QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void KeyFileTest::loadsOnePlayerAndBothKinds()
{
    // Names as a keyboard layout might report them. Codes 72, 80, 75, 77 and 42 are expected as
    // UP, DOWN, LEFT, RIGHT and LSHIFT in spite of their entries here, while 1 and 57 keep the
    // name given. Codes 99 and 0 have no entry and end up with an empty name.
    m_names.names = {{1, QStringLiteral("Esc")},     {30, QStringLiteral("A")},
                     {42, QStringLiteral("Maiusc")}, {72, QStringLiteral("8 (tn)")},
                     {80, QStringLiteral("2 (TN)")}, {75, QStringLiteral("4 (TN)")},
                     {77, QStringLiteral("6 (TN)")}, {57, QStringLiteral("Barra spaziatrice")}};
    QByteArray file = numberedBytes(30);
    // Eight codes for player 0, eight for player 1, then the two kinds. The length is passed
    // explicitly below because the array contains a zero byte and has no terminator.
    const char bytes[18] = {72, 80, 75, 77, 30, 42, 99, 0, 1,
                            57, 30, 30, 30, 30, 30, 30, 5, char(255)};
    file.replace(0, 18, QByteArray(bytes, 18));

    QVERIFY(LoadPlayerKeys(m_state, m_names, file, 0));
    const std::array<std::int32_t, 8> playerOneCodes = {72, 80, 75, 77, 30, 42, 99, 0};
    const std::array<QString, 8> playerOneNames = {QStringLiteral("UP"),
                                                   QStringLiteral("DOWN"),
                                                   QStringLiteral("LEFT"),
                                                   QStringLiteral("RIGHT"),
                                                   QStringLiteral("A"),
                                                   QStringLiteral("LSHIFT"),
                                                   QString(),
                                                   QString()};
    QCOMPARE(m_state.KeyCodes[0], playerOneCodes);
    QCOMPARE(m_state.KeyNames[0], playerOneNames);
    QCOMPARE(m_state.ControlKinds[0], std::int16_t{5});
    // The byte 255 has to be widened as unsigned; read through a signed char it would arrive as
    // -1.
    QCOMPARE(m_state.ControlKinds[1], std::int16_t{255});
    // Only player 0 was asked for, so player 1's codes are still the zeros of the fresh state.
    QCOMPARE(m_state.KeyCodes[1], (std::array<std::int32_t, 8>{}));

    // Loading the second player leaves the first as it was; both kinds are read again.
    m_state.ControlKinds = {7, 7};
    QVERIFY(LoadPlayerKeys(m_state, m_names, file, 1));
    QCOMPARE(m_state.KeyCodes[0], playerOneCodes);
    QCOMPARE(m_state.KeyNames[0], playerOneNames);
    QCOMPARE(m_state.KeyCodes[1], (std::array<std::int32_t, 8>{1, 57, 30, 30, 30, 30, 30, 30}));
    QCOMPARE(m_state.KeyNames[1][0], QStringLiteral("Esc"));
    QCOMPARE(m_state.KeyNames[1][1], QStringLiteral("Barra spaziatrice"));
    // Neither kind in the file is 7, so these values can only come from the second load.
    QCOMPARE(m_state.ControlKinds[0], std::int16_t{5});
    QCOMPARE(m_state.ControlKinds[1], std::int16_t{255});

    // With 17 bytes the second kind is missing. The load must fail as a whole, without replacing
    // the codes or names already in the state.
    const ProgramState before = m_state;
    QVERIFY(!LoadPlayerKeys(m_state, m_names, file.left(17), 0));
    QCOMPARE(m_state.KeyCodes, before.KeyCodes);
    QCOMPARE(m_state.KeyNames, before.KeyNames);
}

void KeyFileTest::writeBackKeepsEverythingElse_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("permissions");
    // The modes differ from row to row, so a save that gave the file some fixed or default mode
    // would fail in at least one of them.
    QTest::newRow("exactly the bindings") << 18 << 0600;
    QTest::newRow("emulator data after them") << 64 << 0640;
    QTest::newRow("large, executable") << 100000 << 0755;
}

void KeyFileTest::writeBackKeepsEverythingElse()
{
    QFETCH(int, size);
    QFETCH(int, permissions);
    const QString path = m_state.EmulatorDir + QStringLiteral("NEOINIT.DAT");
    QByteArray original = numberedBytes(size);
    original[16] = 5; // player 1's kind means something only to the emulator
    original[17] = 1;
    writeFile(path, original);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(permissions)) == 0);

    // Loaded and accepted unchanged: the same bytes come back.
    QVERIFY(LoadPlayerKeys(m_state, m_names, original, 0));
    QVERIFY(LoadPlayerKeys(m_state, m_names, original, 1));
    // An empty string means success; otherwise the result is the error message.
    QCOMPARE(writePlayerKeys(m_state), QString());
    QCOMPARE(readFile(path), original);

    m_state.KeyCodes[0][0] = 72;
    m_state.KeyCodes[1][7] = 42;
    m_state.ControlKinds[1] = 0;
    QCOMPARE(writePlayerKeys(m_state), QString());

    // The three changes map to file offsets as player * 8 + slot: slot 0 of player 0 is byte 0,
    // slot 7 of player 1 is byte 15, and the second kind is byte 17. Every other byte must match
    // the original.
    QByteArray expected = original;
    expected[0] = 72;
    expected[15] = 42;
    expected[17] = 0;
    QCOMPARE(readFile(path), expected);
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits, so the result
    // compares directly with the row's value.
    QCOMPARE(static_cast<int>(info.st_mode & 07777), permissions);
    // Exactly one entry, in its original capitals: the save may leave neither a temporary file nor
    // a second, lower-case key file behind.
    QCOMPARE(
        QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("NEOINIT.DAT")});
}

// The file changes between loading and saving. The first three rows expect messages of the same
// form as OpenKeyFile gives, so saving has to look at the file again and can't rely on what was
// loaded.
void KeyFileTest::writeBackFailuresLeaveTheFileAlone_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("vanished") << QStringLiteral("delete")
                              << QStringLiteral("Key file %1neoinit.dat not found");
    QTest::newRow("shrunk") << QStringLiteral("shrink")
                            << QStringLiteral("Key file %1neoinit.dat is too short: 10 bytes, at "
                                              "least 18 needed");
    QTest::newRow("replaced by a directory")
        << QStringLiteral("directory")
        << QStringLiteral("Key file %1neoinit.dat could not be read: it is a directory");
    QTest::newRow("read-only file")
        << QStringLiteral("read-only file")
        << QStringLiteral("Key file %1neoinit.dat could not be written: it is read-only");
    QTest::newRow("read-only directory")
        << QStringLiteral("read-only directory")
        << QStringLiteral("Key file %1neoinit.dat could not be written: Permission denied");
    QTest::newRow("disk full") << QStringLiteral("size limit")
                               << QStringLiteral("Key file %1neoinit.dat could not be written: "
                                                 "File too large");
}

void KeyFileTest::writeBackFailuresLeaveTheFileAlone()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    const QString path = m_state.EmulatorDir + QStringLiteral("neoinit.dat");
    const QByteArray original = numberedBytes(100);
    writeFile(path, original);
    QVERIFY(LoadPlayerKeys(m_state, m_names, original, 0));
    // Byte 3 of the original is 3 * 7 + 3 = 24, so a save that went through in spite of the error
    // would show in the contents.
    m_state.KeyCodes[0][3] = 1;

    QByteArray expectedAfter = original;
    // Set in one row only; the pointer lets the limit start just before the save and end right
    // after it.
    std::unique_ptr<FileSizeLimit> sizeLimit;
    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
        expectedAfter = QByteArray(); // nothing there can be read
    } else if (change == QLatin1String("shrink")) {
        QVERIFY(QFile::resize(path, 10));
        expectedAfter = original.left(10);
    } else if (change == QLatin1String("directory")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        expectedAfter = QByteArray(); // nothing there can be read
    } else if (change == QLatin1String("read-only file")) {
        // The directory stays writable here. On POSIX systems a rename over a read-only file
        // depends on the directory's permissions, so the file's own permissions have to be checked
        // for this error to appear.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (change == QLatin1String("read-only directory")) {
        if (::geteuid() == 0)
            QSKIP("root writes into every directory");
        // Read and execute permission still let the file be found and read, but no entry can be
        // created, renamed or removed in the directory. The file itself remains writable.
        QVERIFY(QFile::setPermissions(m_state.EmulatorDir,
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (change == QLatin1String("size limit")) {
        // Half of the 100-byte file, so 50 bytes: too few for the complete contents to be written.
        sizeLimit = std::make_unique<FileSizeLimit>(original.size() / 2);
    }
    // Taken after the row's change, so the later comparison shows only what writePlayerKeys did to
    // the directory.
    const QStringList before = QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden);

    const QString error = writePlayerKeys(m_state);
    // Both restrictions are lifted before the first QCOMPARE, which returns from the function on a
    // mismatch. A directory left without write permission would keep QTemporaryDir from deleting
    // the files in it.
    sizeLimit.reset();
    QFile::setPermissions(m_state.EmulatorDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(error, message.arg(m_state.EmulatorDir));
    const QByteArray after = readFile(path);
    QCOMPARE(after, expectedAfter);
    // QCOMPARE treats a null and an empty QByteArray as equal, so this separate check tells a file
    // that can't be read from one that was emptied.
    QCOMPARE(after.isNull(), expectedAfter.isNull());
    QCOMPARE(QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden), before);
}

QTEST_GUILESS_MAIN(KeyFileTest)
#include "key_file_test.moc"
