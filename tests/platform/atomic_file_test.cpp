// What killed writes leave behind: their temporary files are removed by the next write of the
// same file, but only those plainly abandoned, never one a running write is filling.

#include "platform/atomic_file.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class AtomicFileTest : public QObject
{
    Q_OBJECT
private slots:
    void leftoversOfKilledWrites_data();
    void leftoversOfKilledWrites();
    void newFileTakesTheUmask_data();
    void newFileTakesTheUmask();
};

namespace {

// Sets a file's (or a link's own) time stamps minutesAgo back.
void age(const QString& path, int minutesAgo)
{
    const timespec times[2] = {{time(nullptr) - minutesAgo * 60, 0},
                               {time(nullptr) - minutesAgo * 60, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
             0);
}

enum class Leftover
{
    File,      // a regular file
    Locked,    // a regular file a running write holds its lock on
    Directory, // a directory of that name
    Link,      // a symbolic link of that name, to a file of its own
};

} // namespace

void AtomicFileTest::leftoversOfKilledWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Leftover>("kind");
    QTest::addColumn<int>("minutesAgo");
    QTest::addColumn<bool>("removed");
    QTest::newRow("killed write an hour ago") << ".NEO.INI.a1B2c3" << Leftover::File << 60 << true;
    QTest::newRow("killed write a day ago") << ".NEO.INI.ZZZZZZ" << Leftover::File << 1440 << true;
    QTest::newRow("just made: a write between its creation and its lock")
        << ".NEO.INI.a1B2c3" << Leftover::File << 0 << false;
    QTest::newRow("a running write, however slow")
        << ".NEO.INI.a1B2c3" << Leftover::Locked << 60 << false;
    QTest::newRow("another file's leftover")
        << ".neoinit.dat.a1B2c3" << Leftover::File << 60 << false;
    QTest::newRow("five letters") << ".NEO.INI.a1B2c" << Leftover::File << 60 << false;
    QTest::newRow("seven letters") << ".NEO.INI.a1B2c3d" << Leftover::File << 60 << false;
    QTest::newRow("not hidden") << "NEO.INI.a1B2c3" << Leftover::File << 60 << false;
    QTest::newRow("not a letter") << ".NEO.INI.a1B-c3" << Leftover::File << 60 << false;
    QTest::newRow("a directory") << ".NEO.INI.a1B2c3" << Leftover::Directory << 60 << false;
    QTest::newRow("a link") << ".NEO.INI.a1B2c3" << Leftover::Link << 60 << false;
}

void AtomicFileTest::leftoversOfKilledWrites()
{
    QFETCH(QString, name);
    QFETCH(Leftover, kind);
    QFETCH(int, minutesAgo);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("NEO.INI"));
    const QString leftover = dir.filePath(name);
    writeFile(target, "[Path]\r\n");
    int lockHolder = -1;
    switch (kind) {
    case Leftover::File:
    case Leftover::Locked:
        writeFile(leftover, "[Pa");
        break;
    case Leftover::Directory:
        QVERIFY(QDir().mkdir(leftover));
        break;
    case Leftover::Link:
        writeFile(dir.filePath(QStringLiteral("linked")), "kept");
        QVERIFY(QFile::link(QStringLiteral("linked"), leftover));
        break;
    }
    if (kind == Leftover::Locked) {
        // Another write's descriptor: a lock of its own, as another process would hold it.
        lockHolder = ::open(QFile::encodeName(leftover).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(lockHolder >= 0);
        QCOMPARE(::flock(lockHolder, LOCK_EX), 0);
    }
    age(leftover, minutesAgo);

    const AtomicFile::Result result = AtomicFile::write(target, "[Path]\r\nRoms=/r/\r\n");
    if (lockHolder >= 0)
        ::close(lockHolder);
    QVERIFY(result.written);
    QCOMPARE(readFile(target), QByteArray("[Path]\r\nRoms=/r/\r\n"));
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(leftover).constData(), &info) != 0, removed);
    if (kind == Leftover::Link)
        QCOMPARE(readFile(dir.filePath(QStringLiteral("linked"))), QByteArray("kept"));
    // The write's own temporary file is gone too.
    const QStringList entries =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(entries.size(), removed ? 1 : kind == Leftover::Link ? 3 : 2);
}

void AtomicFileTest::newFileTakesTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("022") << 022;
    QTest::newRow("027") << 027;
    QTest::newRow("077") << 077;
}

// A new file gets what the umask leaves of 0666, and the umask is never changed on the way:
// files another thread creates all the while all get it too.
void AtomicFileTest::newFileTakesTheUmask()
{
    QFETCH(int, mask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const mode_t previous = ::umask(mode_t(mask));
    std::atomic<bool> stop{false};
    std::atomic<int> unmasked{0};
    std::thread other([&] {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("other")));
        while (!stop) {
            const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            struct stat status
            {
            };
            if (fd >= 0 && ::fstat(fd, &status) == 0 && (status.st_mode & 0777) != (0666 & ~mask))
                ++unmasked;
            if (fd >= 0)
                ::close(fd);
            ::unlink(path.constData());
        }
    });
    bool allWritten = true;
    mode_t written = 0;
    for (int round = 0; round < 2000; ++round) {
        const QString path = dir.filePath(QStringLiteral("new"));
        allWritten = AtomicFile::write(path, "x").written && allWritten;
        struct stat status
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &status) == 0)
            written = status.st_mode & 0777;
        QFile::remove(path);
    }
    stop = true;
    other.join();
    ::umask(previous);
    QVERIFY(allWritten);
    QCOMPARE(written, mode_t(0666 & ~mask));
    QCOMPARE(unmasked.load(), 0);
}

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "atomic_file_test.moc"
