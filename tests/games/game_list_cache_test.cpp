// The kept listing of the ROM directory that start-up shows before it has read the directory:
// it must never stand for a directory that changed, never survive damage, and a listing that
// proves wrong must be followed by the directory's own.

#include "games/game_list.h"
#include "games/game_list_cache.h"
#include "games/game_list_loader.h"
#include "platform/file_system.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString zipPattern = QStringLiteral("*.zip");

// What stands at the kept listing's path in a hostile row: a kept listing of its names, with
// a valid checksum, or something else.
enum class Kept
{
    Names,         // the row's names, written as the program writes them
    Fifo,          // a FIFO nobody writes to
    LinkToDevZero, // a link to /dev/zero
    LinkOutside,   // a link to a kept listing of the directory's real names, in another folder
    Sparse3GB,     // a sparse file of 3 GB
};

// A listing taken well after the directory last changed, so that its stamp vouches for it.
qint64 settledMoment(const FileStamp& stamp)
{
    return std::max(stamp.modified, stamp.changed) + FileStamp::TrustedAfterNs;
}

} // namespace

class GameListCacheTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void keptListingIsReadBack();
    void largeKeptListingIsReadWhole_data();
    void largeKeptListingIsReadWhole();
    void keptListingAnswersOnlyForItsDirectory_data();
    void keptListingAnswersOnlyForItsDirectory();
    void youngStampIsNotKept();
    void damagedFileReadsAsNoListing();
    void listingWhoseBlockNoListingGivesReadsAsNone_data();
    void listingWhoseBlockNoListingGivesReadsAsNone();
    void unwritableCacheIsNoFailure();
    void keptListingIsPrivate_data();
    void keptListingIsPrivate();
    void hostileKeptListingReadsAsNone_data();
    void hostileKeptListingReadsAsNone();
    void linkWithinTheCacheFolderIsFollowed();

    void loadWithoutCacheDeliversTheDirectoryOnce();
    void wrongKeptListingIsFollowedByTheDirectory();
    void currentKeptListingIsDeliveredOnce();
    void stoppedLoadReadsAndDeliversNothingMore();
    void changedDirectoryBringsTheKeptListingUpToDate_data();
    void changedDirectoryBringsTheKeptListingUpToDate();

    void holdsExactly_data();
    void holdsExactly();

private:
    QString romDir() const { return m_dir.path() + QStringLiteral("/roms/"); }
    QString cacheFile() const { return m_dir.path() + QStringLiteral("/cache/vantrel/game-list"); }
    void writeKept(const QStringList& archives)
    {
        const FileStamp stamp = FileSystem::directoryStamp(romDir());
        QVERIFY(GameListCache(cacheFile())
                    .write(romDir(), zipPattern, stamp, settledMoment(stamp), archives));
    }
    std::vector<GameList> load()
    {
        std::vector<GameList> delivered;
        GameListLoader::load(romDir(), zipPattern, cacheFile(),
                             [&](GameList list) { delivered.push_back(std::move(list)); });
        return delivered;
    }

    QTemporaryDir m_dir;
};

void GameListCacheTest::init()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(romDir()));
}

void GameListCacheTest::keptListingIsReadBack()
{
    // Names outside ASCII, an empty game name and a list large enough to be written in
    // several pieces keep their exact texts.
    QStringList archives = {QStringLiteral(".zip"), QString::fromUtf8("\u00c9t\u00e9.ZIP"),
                            QStringLiteral("mslug.zip")};
    for (int i = 0; i < 60000; ++i)
        archives.append(QStringLiteral("g%1.zip").arg(i, 5, 10, QLatin1Char('0')));
    FileSystem::sortIgnoringCase(archives); // as a listing gives them
    writeKept(archives);
    const std::optional<StringBlock> kept =
        GameListCache(cacheFile()).read(romDir(), zipPattern, FileSystem::directoryStamp(romDir()));
    QVERIFY(kept);
    QCOMPARE(kept->toList(), archives);
}

void GameListCacheTest::largeKeptListingIsReadWhole_data()
{
    // A listing large enough to be read and summed a megabyte at a time on several threads.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("taken");
    QTest::newRow("whole") << QString() << true;
    QTest::newRow("a unit changed in its first megabyte") << QStringLiteral("first") << false;
    QTest::newRow("a unit changed in its last megabyte") << QStringLiteral("last") << false;
    QTest::newRow("two units swapped across megabytes") << QStringLiteral("swapped") << false;
    QTest::newRow("cut short in its units") << QStringLiteral("cut") << false;
}

void GameListCacheTest::largeKeptListingIsReadWhole()
{
    QFETCH(QString, damage);
    QFETCH(bool, taken);
    QStringList archives;
    for (int i = 0; i < 300000; ++i)
        archives.append(QStringLiteral("game%1.zip").arg(i, 6, 10, QLatin1Char('0')));
    writeKept(archives);
    QByteArray bytes = readFile(cacheFile());
    const qsizetype megabyte = 1 << 20;
    // Units of the names toward the file's end: one in its last megabyte, one a megabyte before.
    const qsizetype late = bytes.size() - 3;
    const qsizetype earlier = late - megabyte - 2;
    QVERIFY(bytes.at(late - 1) == 'z' || bytes.at(late - 1) == 'i' || bytes.at(late - 1) == 'p');
    if (damage == QLatin1String("first"))
        bytes[bytes.size() - 3 * megabyte] = char(bytes.at(bytes.size() - 3 * megabyte) ^ 1);
    else if (damage == QLatin1String("last"))
        bytes[late] = char(bytes.at(late) ^ 1);
    else if (damage == QLatin1String("swapped"))
        std::swap(bytes[late - 1], bytes[earlier - 1]);
    else if (damage == QLatin1String("cut"))
        bytes.chop(2);
    if (!damage.isEmpty())
        QVERIFY(bytes != readFile(cacheFile()));
    writeFile(cacheFile(), bytes);
    const std::optional<StringBlock> kept =
        GameListCache(cacheFile()).read(romDir(), zipPattern, FileSystem::directoryStamp(romDir()));
    QCOMPARE(kept.has_value(), taken);
    if (taken)
        QCOMPARE(kept->toList(), archives);
}

void GameListCacheTest::keptListingAnswersOnlyForItsDirectory_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another directory") << QStringLiteral("directory");
    QTest::newRow("another pattern") << QStringLiteral("pattern");
    QTest::newRow("another device") << QStringLiteral("device");
    QTest::newRow("another inode") << QStringLiteral("inode");
    QTest::newRow("modified since") << QStringLiteral("modified");
    QTest::newRow("changed since") << QStringLiteral("changed");
}

void GameListCacheTest::keptListingAnswersOnlyForItsDirectory()
{
    QFETCH(QString, change);
    writeKept({QStringLiteral("mslug.zip")});
    QString directory = romDir();
    QString pattern = zipPattern;
    FileStamp stamp = FileSystem::directoryStamp(romDir());
    if (change == QLatin1String("directory"))
        directory = m_dir.path() + QStringLiteral("/other/");
    else if (change == QLatin1String("pattern"))
        pattern = QStringLiteral("*.7z");
    else if (change == QLatin1String("device"))
        ++stamp.device;
    else if (change == QLatin1String("inode"))
        ++stamp.inode;
    else if (change == QLatin1String("modified"))
        stamp.modified += 1;
    else
        stamp.changed += 1;
    QVERIFY(!GameListCache(cacheFile()).read(directory, pattern, stamp));
    // A listing the directory changed since is still one of that directory alone.
    QCOMPARE(GameListCache(cacheFile()).readEarlier(directory, pattern).has_value(),
             directory == romDir() && pattern == zipPattern);
}

void GameListCacheTest::youngStampIsNotKept()
{
    // A directory changed less than two seconds before its listing may change again within
    // the same tick of a coarse clock: such a listing is never kept.
    const FileStamp stamp = FileSystem::directoryStamp(romDir());
    QVERIFY(!GameListCache(cacheFile())
                 .write(romDir(), zipPattern, stamp, settledMoment(stamp) - 1,
                        {QStringLiteral("mslug.zip")}));
    QVERIFY(!QFile::exists(cacheFile()));
}

void GameListCacheTest::damagedFileReadsAsNoListing()
{
    writeKept({QStringLiteral("mslug.zip"), QStringLiteral("kof98.zip")});
    QFile file(cacheFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const FileStamp stamp = FileSystem::directoryStamp(romDir());
    const auto readsNothing = [&](const QByteArray& bytes) {
        QFile damaged(cacheFile());
        if (!damaged.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            damaged.write(bytes) != bytes.size())
            return false;
        damaged.close();
        const GameListCache cache(cacheFile());
        return !cache.read(romDir(), zipPattern, stamp).has_value() &&
               !cache.readEarlier(romDir(), zipPattern).has_value();
    };
    // Cut short anywhere, or any byte changed.
    for (qsizetype size = 0; size < whole.size(); ++size)
        QVERIFY2(readsNothing(whole.left(size)), qPrintable(QString::number(size)));
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray flipped = whole;
        flipped[at] = char(flipped[at] ^ 0x5A);
        QVERIFY2(readsNothing(flipped), qPrintable(QString::number(at)));
    }
    QVERIFY(readsNothing(whole + '\0'));

    // A whole file whose names no listing gives: a path, or nothing at all.
    for (const QString& name : {QStringLiteral("../../elsewhere.zip"), QString()}) {
        writeKept({QStringLiteral("mslug.zip"), name});
        QVERIFY2(!GameListCache(cacheFile()).read(romDir(), zipPattern, stamp), qPrintable(name));
        QVERIFY2(!GameListCache(cacheFile()).readEarlier(romDir(), zipPattern), qPrintable(name));
    }
}

namespace {

// The parts of a kept file made by hand: what the program writes, or anything else.
struct KeptBlock
{
    quint32 count = 0;
    quint32 units = 0;
    QList<quint32> ends;
    QString text;
};

template <typename Number> void put(QByteArray& bytes, Number value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(QByteArray& bytes, const QString& text)
{
    put(bytes, quint32(text.size()));
    bytes.append(reinterpret_cast<const char*>(text.constData()), text.size() * 2);
}

// The archives of block for directory by zipPattern as a file whose checksum holds.
QByteArray keptFile(const QString& directory, const KeptBlock& block)
{
    const FileStamp stamp = FileSystem::directoryStamp(directory);
    QByteArray head;
    put(head, quint64(stamp.device));
    put(head, quint64(stamp.inode));
    put(head, quint32(stamp.mode));
    put(head, qint64(stamp.size));
    put(head, stamp.modified);
    put(head, stamp.changed);
    put(head, settledMoment(stamp));
    putText(head, directory);
    putText(head, zipPattern);
    put(head, block.count);
    put(head, block.units);
    for (const quint32 end : block.ends)
        put(head, end);
    return GameListCache::sealedFile(
        head,
        QByteArray(reinterpret_cast<const char*>(block.text.constData()), block.text.size() * 2));
}

// The block of names as the program keeps it.
KeptBlock blockOf(const QStringList& names)
{
    KeptBlock block;
    block.count = quint32(names.size());
    for (const QString& name : names) {
        block.text += name;
        block.ends.append(quint32(block.text.size()));
    }
    block.units = quint32(block.text.size());
    return block;
}

} // namespace

void GameListCacheTest::listingWhoseBlockNoListingGivesReadsAsNone_data()
{
    // A file whose checksum holds (it is no secret) and whose block of archives is made with
    // a fault: each must read as no listing, never as names cut out of the units wrongly.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("taken");
    QTest::newRow("none: the block as the program keeps it") << QString() << true;
    QTest::newRow("more archives counted than their ends") << QStringLiteral("count+") << false;
    QTest::newRow("fewer archives counted than their ends") << QStringLiteral("count-") << false;
    QTest::newRow("more units counted than there are") << QStringLiteral("units+") << false;
    QTest::newRow("ends falling back") << QStringLiteral("falling") << false;
    QTest::newRow("the last end short of the units") << QStringLiteral("short") << false;
    QTest::newRow("an end past the units") << QStringLiteral("past") << false;
    QTest::newRow("two ends alike: an empty name") << QStringLiteral("empty") << false;
    QTest::newRow("ends cutting the names elsewhere") << QStringLiteral("shifted") << false;
    QTest::newRow("the layout of the version before") << QStringLiteral("older") << false;
}

void GameListCacheTest::listingWhoseBlockNoListingGivesReadsAsNone()
{
    QFETCH(QString, fault);
    QFETCH(bool, taken);
    const QStringList names = {QStringLiteral("alpha.zip"), QStringLiteral("beta.zip"),
                               QStringLiteral("gamma.zip")};
    KeptBlock block = blockOf(names);
    if (fault == QLatin1String("count+")) {
        ++block.count;
    } else if (fault == QLatin1String("count-")) {
        --block.count;
    } else if (fault == QLatin1String("units+")) {
        ++block.units;
    } else if (fault == QLatin1String("falling")) {
        std::swap(block.ends[0], block.ends[1]);
    } else if (fault == QLatin1String("short")) {
        // "gamma.zip" and a name's worth of units that no end closes.
        block.text += QStringLiteral("omega.zip");
        block.units = quint32(block.text.size());
    } else if (fault == QLatin1String("past")) {
        // The units one short of the last end, counted so: the file's size agrees.
        block.text.chop(1);
        block.units = quint32(block.text.size());
    } else if (fault == QLatin1String("empty")) {
        block.ends[1] = block.ends[0];
    } else if (fault == QLatin1String("shifted")) {
        // "alpha.zi", "pbeta.zip", "gamma.zip": each a name the pattern does not take.
        --block.ends[0];
    }
    QByteArray bytes = keptFile(romDir(), block);
    if (fault == QLatin1String("older"))
        bytes.replace(0, 8, QByteArrayLiteral("VTGLIST2"));
    QVERIFY(QDir().mkpath(QFileInfo(cacheFile()).absolutePath()));
    writeFile(cacheFile(), bytes);

    const GameListCache cache(cacheFile());
    const std::optional<StringBlock> kept =
        cache.read(romDir(), zipPattern, FileSystem::directoryStamp(romDir()));
    QCOMPARE(kept.has_value(), taken);
    QCOMPARE(cache.readEarlier(romDir(), zipPattern).has_value(), taken);
    if (taken)
        QCOMPARE(kept->toList(), names);
}

void GameListCacheTest::unwritableCacheIsNoFailure()
{
    // A file stands where the cache's directory would be.
    writeFile(m_dir.path() + QStringLiteral("/cache"));
    const FileStamp stamp = FileSystem::directoryStamp(romDir());
    QVERIFY(
        !GameListCache(cacheFile()).write(romDir(), zipPattern, stamp, settledMoment(stamp), {}));
    writeFile(romDir() + QStringLiteral("mslug.zip"));
    const std::vector<GameList> delivered = load();
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(delivered.front().archives.toList(), QStringList{QStringLiteral("mslug.zip")});
}

void GameListCacheTest::keptListingIsPrivate_data()
{
    QTest::addColumn<bool>("earlierFolder"); // the folder is there, open to all
    QTest::newRow("first listing") << false;
    QTest::newRow("folder of an earlier version, 0755, file 0644") << true;
}

// The kept listing names the ROM folder and every game, as NEO.INI does: private as it is.
void GameListCacheTest::keptListingIsPrivate()
{
    QFETCH(bool, earlierFolder);
    const mode_t previousMask = ::umask(022);
    const QString folder = QFileInfo(cacheFile()).absolutePath();
    if (earlierFolder) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        writeFile(cacheFile(), QByteArrayLiteral("old"));
        QCOMPARE(::chmod(QFile::encodeName(cacheFile()).constData(), 0644), 0);
    }
    writeKept({QStringLiteral("mslug.zip")});
    ::umask(previousMask);
    auto modeOf = [](const QString& path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                       : mode_t(0);
    };
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(cacheFile()), mode_t(0600));
    if (!earlierFolder)
        QCOMPARE(modeOf(QFileInfo(folder).absolutePath()), mode_t(0700)); // the cache folder
}

void GameListCacheTest::hostileKeptListingReadsAsNone_data()
{
    QTest::addColumn<Kept>("kept");
    QTest::addColumn<QStringList>("names");
    const QStringList none;
    const QString a = QStringLiteral("alpha.zip");
    const QString b = QStringLiteral("beta.zip");
    const QString g = QStringLiteral("gamma.zip");
    QTest::newRow("FIFO") << Kept::Fifo << none;
    QTest::newRow("link to /dev/zero") << Kept::LinkToDevZero << none;
    QTest::newRow("link out of the folder") << Kept::LinkOutside << none;
    QTest::newRow("sparse 3 GB") << Kept::Sparse3GB << none;
    QTest::newRow("..") << Kept::Names << QStringList{QStringLiteral(".."), a, b, g};
    QTest::newRow(".") << Kept::Names << QStringList{QStringLiteral("."), a, b, g};
    QTest::newRow("a name with /")
        << Kept::Names << QStringList{a, b, QStringLiteral("x/gamma.zip")};
    QTest::newRow("a name the pattern does not take")
        << Kept::Names << QStringList{a, b, g, QStringLiteral("readme.txt")};
    QTest::newRow("reverse order") << Kept::Names << QStringList{g, b, a};
    QTest::newRow("names equal but for case, out of order")
        << Kept::Names
        << QStringList{QStringLiteral("alpha.zip"), QStringLiteral("Alpha.zip"), b, g};
    QTest::newRow("duplicates") << Kept::Names << QStringList{a, a, b, g};
}

void GameListCacheTest::hostileKeptListingReadsAsNone()
{
    QFETCH(Kept, kept);
    QFETCH(QStringList, names);
    const QStringList real = {QStringLiteral("alpha.zip"), QStringLiteral("beta.zip"),
                              QStringLiteral("gamma.zip")};
    for (const QString& file : real)
        writeFile(romDir() + file);
    const QString folder = QFileInfo(cacheFile()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QByteArray path = QFile::encodeName(cacheFile());
    const QString outside = m_dir.path() + QStringLiteral("/elsewhere/game-list");
    switch (kept) {
    case Kept::Names:
        writeKept(names);
        break;
    case Kept::Fifo:
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        break;
    case Kept::LinkToDevZero:
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        break;
    case Kept::LinkOutside: {
        const FileStamp stamp = FileSystem::directoryStamp(romDir());
        QVERIFY(QDir().mkpath(QFileInfo(outside).absolutePath()));
        QVERIFY(
            GameListCache(outside).write(romDir(), zipPattern, stamp, settledMoment(stamp), real));
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), path.constData()), 0);
        break;
    }
    case Kept::Sparse3GB:
        writeKept(real);
        QCOMPARE(::truncate(path.constData(), 3LL << 30), 0);
        break;
    }
    const QByteArray outsideBefore = readFile(outside);

    const FileStamp stamp = FileSystem::directoryStamp(romDir());
    QVERIFY(!GameListCache(cacheFile()).read(romDir(), zipPattern, stamp));
    // Start-up shows the directory's own list, once.
    const std::vector<GameList> delivered = load();
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(delivered.front().archives.toList(), real);
    // Its listing is then kept in a file of its own: a link out of the folder is replaced,
    // never written through.
    QVERIFY(
        GameListCache(cacheFile()).write(romDir(), zipPattern, stamp, settledMoment(stamp), real));
    QCOMPARE(readFile(outside), outsideBefore);
    struct stat status;
    QCOMPARE(::lstat(path.constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QVERIFY(status.st_size < 4096);
    const std::optional<StringBlock> again =
        GameListCache(cacheFile()).read(romDir(), zipPattern, stamp);
    QVERIFY(again);
    QCOMPARE(again->toList(), real);
}

void GameListCacheTest::linkWithinTheCacheFolderIsFollowed()
{
    // A link to a file beside it stays in the folder: it is read and written through.
    writeFile(romDir() + QStringLiteral("mslug.zip"));
    const QString folder = QFileInfo(cacheFile()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QString real = folder + QStringLiteral("/game-list.real");
    const FileStamp stamp = FileSystem::directoryStamp(romDir());
    QVERIFY(GameListCache(real).write(romDir(), zipPattern, stamp, settledMoment(stamp),
                                      {QStringLiteral("mslug.zip")}));
    QCOMPARE(::symlink("game-list.real", QFile::encodeName(cacheFile()).constData()), 0);
    const std::optional<StringBlock> kept =
        GameListCache(cacheFile()).read(romDir(), zipPattern, stamp);
    QVERIFY(kept);
    QCOMPARE(kept->toList(), QStringList{QStringLiteral("mslug.zip")});
    QVERIFY(GameListCache(cacheFile())
                .write(romDir(), zipPattern, stamp, settledMoment(stamp),
                       {QStringLiteral("mslug.zip")}));
    QVERIFY(QFileInfo(cacheFile()).isSymLink());
}

void GameListCacheTest::loadWithoutCacheDeliversTheDirectoryOnce()
{
    writeFile(romDir() + QStringLiteral("Kof98.rev2.ZIP"));
    writeFile(romDir() + QStringLiteral("mslug.zip"));
    writeFile(romDir() + QStringLiteral("readme.txt"));
    const std::vector<GameList> delivered = load();
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(delivered.front().archives.toList(),
             (QStringList{QStringLiteral("Kof98.rev2.ZIP"), QStringLiteral("mslug.zip")}));
    QCOMPARE(delivered.front().names.toList(),
             (QStringList{QStringLiteral("KOF98"), QStringLiteral("MSLUG")}));
    // The directory has just changed: its listing is not kept.
    QVERIFY(!QFile::exists(cacheFile()));
}

void GameListCacheTest::wrongKeptListingIsFollowedByTheDirectory()
{
    // Time stamps can be set back by hand: the kept listing matches them but names a game
    // that is gone and misses one that came.
    writeFile(romDir() + QStringLiteral("mslug.zip"));
    writeFile(romDir() + QStringLiteral("aof.zip"));
    writeKept({QStringLiteral("gone.zip"), QStringLiteral("mslug.zip")});
    const std::vector<GameList> delivered = load();
    QCOMPARE(delivered.size(), size_t(2));
    QCOMPARE(delivered.front().names.toList(),
             (QStringList{QStringLiteral("GONE"), QStringLiteral("MSLUG")}));
    QCOMPARE(delivered.back().archives.toList(),
             (QStringList{QStringLiteral("aof.zip"), QStringLiteral("mslug.zip")}));
    QCOMPARE(delivered.back().names.toList(),
             (QStringList{QStringLiteral("AOF"), QStringLiteral("MSLUG")}));
}

void GameListCacheTest::currentKeptListingIsDeliveredOnce()
{
    writeFile(romDir() + QStringLiteral("mslug.zip"));
    writeFile(romDir() + QStringLiteral("Aof.ZIP"));
    writeKept({QStringLiteral("Aof.ZIP"), QStringLiteral("mslug.zip")});
    const std::vector<GameList> delivered = load();
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(delivered.front().names.toList(),
             (QStringList{QStringLiteral("AOF"), QStringLiteral("MSLUG")}));
}

void GameListCacheTest::stoppedLoadReadsAndDeliversNothingMore()
{
    // The window closes while a kept listing that proves wrong is being checked: what was
    // delivered stays the last, and a directory read stopped halfway is kept for no start.
    for (int i = 0; i < 100; ++i)
        writeFile(romDir() + QStringLiteral("g%1.zip").arg(i));
    writeKept({QStringLiteral("gone.zip")});
    std::atomic<bool> stop{false};
    std::vector<GameList> delivered;
    GameListLoader::load(
        romDir(), zipPattern, cacheFile(),
        [&](GameList list) {
            delivered.push_back(std::move(list));
            stop = true;
        },
        &stop);
    QCOMPARE(delivered.size(), size_t(1));
    QCOMPARE(delivered.front().archives.toList(), QStringList{QStringLiteral("gone.zip")});
    QCOMPARE(GameListCache(cacheFile()).readEarlier(romDir(), zipPattern)->toList(),
             QStringList{QStringLiteral("gone.zip")});

    // And a reading stopped on this thread counts as a directory that cannot be read.
    const FileSystem::StopReadingWhen stopReading(stop);
    bool listed = true;
    QVERIFY(FileSystem::listFilesInBlock(romDir(), zipPattern, &listed).isEmpty());
    QVERIFY(!listed);
}

void GameListCacheTest::changedDirectoryBringsTheKeptListingUpToDate_data()
{
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("replaced");
    const QStringList kept = {QStringLiteral("aof.zip"), QStringLiteral("Kof98.ZIP"),
                              QStringLiteral("mslug.zip")};
    QTest::newRow("added") << kept << QStringList{} << QStringList{QStringLiteral("Blazing.zip")}
                           << true;
    QTest::newRow("removed") << kept << QStringList{QStringLiteral("Kof98.ZIP")} << QStringList{}
                             << true;
    QTest::newRow("renamed") << kept << QStringList{QStringLiteral("aof.zip")}
                             << QStringList{QStringLiteral("zaof.zip")} << true;
    QTest::newRow("renamed in case") << kept << QStringList{QStringLiteral("Kof98.ZIP")}
                                     << QStringList{QStringLiteral("KOF98.zip")} << true;
    QTest::newRow("an archive renamed to no archive")
        << kept << QStringList{QStringLiteral("mslug.zip")}
        << QStringList{QStringLiteral("mslug.txt")} << true;
    QTest::newRow("all gone") << kept << kept << QStringList{} << true;
    QTest::newRow("no archive changed")
        << kept << QStringList{} << QStringList{QStringLiteral("readme.txt")} << false;
}

void GameListCacheTest::changedDirectoryBringsTheKeptListingUpToDate()
{
    // Games added, removed or renamed while the program was not running move the directory's
    // time stamps: the kept listing is shown at once and then replaced by the directory's.
    QFETCH(QStringList, kept);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    QFETCH(bool, replaced);
    for (const QString& archive : kept)
        writeFile(romDir() + archive);
    writeKept(kept);
    QTest::qWait(20);
    for (const QString& archive : removed)
        QVERIFY(QFile::remove(romDir() + archive));
    for (const QString& archive : added)
        writeFile(romDir() + archive);
    QVERIFY(!GameListCache(cacheFile())
                 .read(romDir(), zipPattern, FileSystem::directoryStamp(romDir())));
    const std::vector<GameList> delivered = load();
    QCOMPARE(delivered.size(), size_t(replaced ? 2 : 1));
    QCOMPARE(delivered.front().archives.toList(), kept);
    const QStringList expected = FileSystem::listFiles(romDir(), zipPattern);
    QCOMPARE(delivered.back().archives.toList(), expected);
    QCOMPARE(delivered.back().names, gameNamesFromArchives(expected));
}

void GameListCacheTest::holdsExactly_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("holds");
    const QStringList two = {QStringLiteral("aof.zip"), QStringLiteral("mslug.zip")};
    QTest::newRow("same, other order") << two << QStringList{two.back(), two.front()} << true;
    QTest::newRow("other files do not count")
        << (two + QStringList{QStringLiteral("readme.txt")}) << two << true;
    QTest::newRow("one more") << (two + QStringList{QStringLiteral("kof.zip")}) << two << false;
    QTest::newRow("one fewer") << QStringList{two.front()} << two << false;
    QTest::newRow("renamed in case")
        << QStringList{QStringLiteral("AOF.zip"), two.back()} << two << false;
    QTest::newRow("outside ASCII") << QStringList{QString::fromUtf8("\u00e9t\u00e9.zip")}
                                   << QStringList{QString::fromUtf8("\u00e9t\u00e9.zip")} << true;
    QTest::newRow("outside ASCII, renamed")
        << QStringList{QString::fromUtf8("\u00e9t\u00e9.zip")}
        << QStringList{QString::fromUtf8("\u00c9t\u00e9.zip")} << false;
    QTest::newRow("a name and a longer one")
        << QStringList{QStringLiteral("kof.zip"), QStringLiteral("kof.zip.zip")}
        << QStringList{QStringLiteral("kof.zip.zip"), QStringLiteral("kof.zip")} << true;
    QTest::newRow("a longer name in the list")
        << two << QStringList{two.front(), two.back() + QStringLiteral(".zip")} << false;
    QTest::newRow("a name twice") << two << QStringList{two.front(), two.front()} << false;
    QTest::newRow("empty") << QStringList{} << QStringList{} << true;
}

void GameListCacheTest::holdsExactly()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(bool, holds);
    for (const QString& file : files)
        writeFile(romDir() + file);
    // A directory named like an archive is no archive.
    QVERIFY(QDir(romDir()).mkdir(QStringLiteral("folder.zip")));
    QCOMPARE(FileSystem::holdsExactly(romDir(), zipPattern, names), holds);
    QVERIFY(!FileSystem::holdsExactly(romDir() + QStringLiteral("missing/"), zipPattern, {}));
}

QTEST_GUILESS_MAIN(GameListCacheTest)
#include "game_list_cache_test.moc"
