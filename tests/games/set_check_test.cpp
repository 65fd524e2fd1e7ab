// The set check: archives made by the test against a small DAT (tests/support/test_sets.h),
// looked for in the set's own archive, its parent's and the BIOS's; hostile archives; the
// kept directories; the deep check.

#include "games/logiqx_dat.h"
#include "games/set_check.h"
#include "games/set_check_runner.h"
#include "test_files.h"
#include "test_sets.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

// The path ends in "/" so the tests can append an archive's name directly. Only the temporary
// directory itself exists at first; each test that uses this folder makes it with mkpath before
// writing to it.
QString folderOf(const QTemporaryDir& work)
{
    return work.path() + QStringLiteral("/roms/");
}

// The folder's archives, as the game list names them (in name order).
QStringList archivesIn(const QString& folder)
{
    // The entries are bare file names, not paths, so readers put the folder in front again.
    // Sorting without regard to case fixes the order that index-based checks rely on: alpha.zip,
    // alphab.zip, neogeo.zip, since "." sorts before "b".
    return QDir(folder).entryList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QDir::Files,
                                  QDir::Name | QDir::IgnoreCase);
}

// Finds the report by its archive's name, ignoring case as the set names do. When no report
// matches, the caller gets a default-constructed one, which countsText counts as "not known", so a
// missing report shows up in the comparison that follows and not as a crash.
SetCheck::SetReport reportOn(const SetCheck::CheckResult& result, const QString& archive)
{
    for (const SetCheck::SetReport& report : result.reports) {
        if (report.archive.compare(archive, Qt::CaseInsensitive) == 0)
            return report;
    }
    return {};
}

// Sets an archive's modification time seconds into the past, so that its version is one the
// kept directories may vouch for.
void age(const QString& path, int seconds)
{
    // utimes takes the access time first and the modification time second; both get the same
    // moment, counted back from now.
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

// The tests that need files each build their own temporary folder: archives from
// TestSets::writeFolder's lines, and the reference as sets.dat beside them. They share no member
// state, so they can run alone or in any order. Most go through checkFolder, which reads the DAT
// and the archives itself; the merged-clone and counts tests call checkSet with directories they
// put together by hand.
class SetCheckTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name once for each row. The two names must stay in step, or the rows are not found.
    void verdicts_data();
    void verdicts();
    void mergedCloneIsCheckedInItsParentsArchive();
    void builtInReferenceNamesItselfAndKnowsTheBios();
    void datReadsRomFactsWithTheSameCaps();
    void keptDirectoriesServeOnlyUnchangedArchives();
    void hostileKeptFileReadsAsNothingKept_data();
    void hostileKeptFileReadsAsNothingKept();
    void deepCheckFindsDamagedDataAndStopsAtTheExpectedSize_data();
    void deepCheckFindsDamagedDataAndStopsAtTheExpectedSize();
    void deepCheckIsCancelled();
    void countsAndFinding();
    void runnerDeliversOnItsOwnThreadAndStops();
};

void SetCheckTest::verdicts_data()
{
    // In a folder line, the archive's name comes before the colon and its members after it. "x<-y"
    // stores the ROM y under the name x, "=flip" or "=short" alters its content, and "!kind" asks
    // for a malformed archive in place of members.
    QTest::addColumn<QStringList>("folder"); // TestSets::writeFolder's lines
    QTest::addColumn<QString>("archive");    // the one whose report is looked at
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("problem"); // one of its problem lines, or its start; empty: none

    // The rows start from these two whole archives and change what they test, so a differing
    // verdict can be put down to that change.
    const QString bios = TestSets::goodBios();
    const QString alpha = QStringLiteral("alpha.zip: a-p1 a-c1");
    const QString alphaZip = QStringLiteral("alpha.zip");
    QTest::newRow("good") << QStringList{bios, alpha} << alphaZip << "good"
                          << "";
    // The flip keeps the length at 128 bytes, so only the checksum can tell. The expected text
    // stops after "(CRC " because the comparison is by prefix and the value itself is not of
    // interest.
    QTest::newRow("one byte flipped")
        << QStringList{bios, QStringLiteral("alpha.zip: a-p1 a-c1=flip")} << alphaZip << "bad"
        << "a-c1: INCORRECT CHECKSUM (CRC ";
    // One byte is gone from the 128 of a-c1. The length is what gets reported here, although the
    // shortened content has another checksum too.
    QTest::newRow("a ROM short") << QStringList{bios, QStringLiteral("alpha.zip: a-p1 a-c1=short")}
                                 << alphaZip << "bad"
                                 << "a-c1: INCORRECT LENGTH (127 bytes, 128 expected)";
    QTest::newRow("a ROM missing")
        << QStringList{bios, QStringLiteral("alpha.zip: a-p1")} << alphaZip << "bad"
        << "a-c1: NOT FOUND";
    // The member's name matches no ROM of the set, but its CRC is that of a-c1. That is enough for
    // "good", and no problem line remarks on the name.
    QTest::newRow("a ROM under another name, found by its CRC")
        << QStringList{bios, QStringLiteral("alpha.zip: a-p1 renamed.bin<-a-c1")} << alphaZip
        << "good"
        << "";
    // Archive and member names are in other cases than the DAT's, for the BIOS as well as the set,
    // so this covers finding the set, finding its BIOS and matching members.
    QTest::newRow("names ignoring case")
        << QStringList{QStringLiteral("NEOGEO.ZIP: SP-S2.SP1<-sp-s2.sp1 SFIX.SFIX<-sfix.sfix "
                                      "sm1.sm1 000-lo.lo"),
                       QStringLiteral("Alpha.Zip: A-P1<-a-p1 a-c1")}
        << "Alpha.Zip"
        << "good"
        << "";
    // alphab.zip holds only ab-p1. The a-c1 it shares with its parent has to be found in
    // alpha.zip, so this verdict depends on two archives besides the BIOS.
    QTest::newRow("split clone with its parent")
        << QStringList{bios, alpha, QStringLiteral("alphab.zip: ab-p1")} << "alphab.zip"
        << "good"
        << "";
    // The whole parent archive is absent, so the verdict names that archive, and the shared ROM is
    // counted in one line (1 ROM, a-c1) and not listed as NOT FOUND.
    QTest::newRow("split clone without its parent")
        << QStringList{bios, QStringLiteral("alphab.zip: ab-p1")} << "alphab.zip"
        << "needs alpha.zip (its parent), not found"
        << "1 ROM of the parent alpha.zip not found";
    // Unlike the row above, the parent's archive is there but has no a-c1. Fetching alpha.zip is
    // then not the answer, so the clone is "bad" and the ROM is named.
    QTest::newRow("a clone whose parent lacks the ROM it shares")
        << QStringList{bios, QStringLiteral("alpha.zip: a-p1"), QStringLiteral("alphab.zip: ab-p1")}
        << "alphab.zip"
        << "bad"
        << "a-c1: NOT FOUND";
    // ab-p1 belongs to the clone, not to alpha. A member the checked set does not list must not
    // count against it, or merged archives would fail.
    QTest::newRow("merged set holding its clone")
        << QStringList{bios, QStringLiteral("alpha.zip: a-p1 a-c1 ab-p1")} << alphaZip << "good"
        << "";
    QTest::newRow("neogeo.zip missing")
        << QStringList{alpha} << alphaZip << "needs neogeo.zip (the BIOS), not found"
        << "neogeo.zip (the BIOS) not found";
    // Both sp1 ROMs are present, so the biossets are not what fails here: sfix.sfix is needed
    // whichever of them is used. The next two rows look at this same folder from the game's side
    // and from the BIOS's.
    const QString noSfix = QStringLiteral("neogeo.zip: sp-s2.sp1 us.sp1 sm1.sm1 000-lo.lo");
    // Seen from alpha, the fault lies in another archive, so the problem line starts with that
    // archive's name. In the BIOS's own report, in the next row, the same line has no such prefix.
    QTest::newRow("neogeo.zip lacking sfix.sfix")
        << QStringList{noSfix, alpha} << alphaZip
        << "needs neogeo.zip (the BIOS), lacking ROMs or of another version"
        << "neogeo.zip: sfix.sfix: NOT FOUND";
    QTest::newRow("the BIOS itself lacking sfix.sfix, named as the BIOS")
        << QStringList{noSfix, alpha} << "neogeo.zip"
        << "bad (the BIOS)"
        << "sfix.sfix: NOT FOUND";
    // An older BIOS: no biosset of this one is whole, and its fix ROM is another.
    const QString older =
        QStringLiteral("neogeo.zip: old.sp1<-old.sp1 sfix.sfix=flip sm1.sm1 000-lo.lo");
    QTest::newRow("neogeo.zip of an older version")
        << QStringList{older, alpha} << alphaZip
        << "needs neogeo.zip (the BIOS), lacking ROMs or of another version"
        << "neogeo.zip: sfix.sfix: INCORRECT CHECKSUM";
    // With us.sp1 but no sp-s2.sp1, the euro biosset is incomplete and the other one whole.
    // Biossets are alternatives, so alpha is "good" without a problem line.
    QTest::newRow("one biosset whole is enough")
        << QStringList{QStringLiteral("neogeo.zip: us.sp1 sfix.sfix sm1.sm1 000-lo.lo"), alpha}
        << alphaZip << "good"
        << "";
    // Neither sp1 ROM is there, while the ROMs common to the biossets are. One line sums up the 2
    // biossets and gives euro's gap as the example, in place of a NOT FOUND line for each
    // alternative.
    QTest::newRow("the BIOS of no biosset whole")
        << QStringList{QStringLiteral("neogeo.zip: sfix.sfix sm1.sm1 000-lo.lo"), alpha}
        << "neogeo.zip"
        << "bad (the BIOS)"
        << "no biosset complete (of 2; euro lacks sp-s2.sp1: NOT FOUND)";
    // A ROM with no known good dump cannot be supplied by anyone, so its absence gives a verdict
    // of its own and no problem line.
    QTest::newRow("a nodump ROM missing: best available")
        << QStringList{bios, QStringLiteral("nodump.zip: n-p1")} << "nodump.zip"
        << "best available"
        << "";
    // The member is a sound a-p1, yet the verdict is "not known": a set is looked up by its
    // archive's name, not by what the archive holds.
    QTest::newRow("a set the reference does not know")
        << QStringList{bios, QStringLiteral("zzz.zip: a-p1")} << "zzz.zip"
        << "not a set the reference knows"
        << "";
    // From here to the end of the table the archive as a whole is refused. The reason stands in
    // the verdict text and the problem list stays empty, since no ROM was compared.
    QTest::newRow("truncated central directory")
        << QStringList{bios, QStringLiteral("alpha.zip: !truncated")} << alphaZip
        << "not a readable archive: its central directory is inconsistent"
        << "";
    // The count is refused for being above 65536, so a few bytes of header cannot make the reader
    // set aside room for a billion entries.
    QTest::newRow("a directory claiming a billion members")
        << QStringList{bios, QStringLiteral("alpha.zip: !billion")} << alphaZip
        << "not a readable archive: it claims 1000000000 members, more than 65536"
        << "";
    QTest::newRow("a member named ../x")
        << QStringList{bios, QStringLiteral("alpha.zip: !dotdot")} << alphaZip
        << "not a readable archive: a member is named \"../x\", outside the archive"
        << "";
    QTest::newRow("a member named /etc/x")
        << QStringList{bios, QStringLiteral("alpha.zip: !absolute")} << alphaZip
        << "not a readable archive: a member is named \"/etc/x\", outside the archive"
        << "";
    QTest::newRow("an encrypted member")
        << QStringList{bios, QStringLiteral("alpha.zip: !encrypted")} << alphaZip
        << "not a readable archive: its member a-p1 is encrypted"
        << "";
    // 1099511627776 is 2 to the power 40, more than a 32-bit size field can hold, so the claim has
    // to come through the Zip64 fields. The row shows that those are read and then held to a
    // limit.
    QTest::newRow("Zip64 sizes claiming a tebibyte")
        << QStringList{bios, QStringLiteral("alpha.zip: !zip64")} << alphaZip
        << "not a readable archive: its member a-p1 claims 1099511627776 bytes"
        << "";
    QTest::newRow("no archive at all")
        << QStringList{bios, QStringLiteral("alpha.zip: !garbage")} << alphaZip
        << "not a readable archive: it is no ZIP archive, or its central directory is cut short"
        << "";
}

void SetCheckTest::verdicts()
{
    QFETCH(QStringList, folder);
    QFETCH(QString, archive);
    QFETCH(QString, verdict);
    QFETCH(QString, problem);

    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms, folder);
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());

    const SetCheck::CheckResult result =
        SetCheck::checkFolder({roms, QString(), QString()}, archivesIn(roms));
    // A DAT that failed to load would make the verdicts below wrong in puzzling ways; checking
    // this first shows the DAT's own message instead.
    QVERIFY2(result.datFailures.isEmpty(), qPrintable(result.datFailures.join(u'\n')));
    const SetCheck::SetReport report = reportOn(result, archive);
    QCOMPARE(report.verdictText, verdict);
    // An empty problem asks for no problem lines at all. Otherwise one line has to begin with the
    // given text, and further lines are allowed, as an archive may have several faults.
    if (problem.isEmpty()) {
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(u'\n')));
    } else {
        const bool named =
            std::any_of(report.problems.cbegin(), report.problems.cend(),
                        [&](const QString& line) { return line.startsWith(problem); });
        QVERIFY2(named, qPrintable(report.problems.join(u'\n')));
    }
    // A report names its reference only when the set was compared with it. An unknown set has no
    // entry there, and an unreadable archive never got as far as the comparison.
    const bool known = report.verdict != SetCheck::Verdict::Unknown &&
                       report.verdict != SetCheck::Verdict::NotReadable;
    QCOMPARE(report.reference, known ? QStringLiteral("Test Sets (7)") : QString());
    // A set that will not play says what to do, in a line for a tooltip and in the failed
    // start's sentence; one that will says nothing.
    QCOMPARE(report.fix.isEmpty(), SetCheck::playable(report.verdict));
    QCOMPARE(SetCheck::startFinding(report).isEmpty(), SetCheck::playable(report.verdict));
}

void SetCheckTest::mergedCloneIsCheckedInItsParentsArchive()
{
    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms,
                          {TestSets::goodBios(), QStringLiteral("alpha.zip: a-p1 a-c1 ab-p1")});
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    QStringList failures;
    // These are taken as separate steps because the folder has no alphab.zip: a check over the
    // folder's archives would have no entry for the clone. checkSet is asked for it by name and
    // answers with the archive that really holds it.
    const SetCheck::Reference reference = SetCheck::Reference::read(roms, QString(), &failures);
    SetCheck::Directories directories;
    for (const QString& archive : archivesIn(roms))
        directories.insert(archive, SetCheck::readDirectory(roms + archive));

    SetCheck::SetReport clone =
        SetCheck::checkSet(reference, directories, QStringLiteral("alphab.zip"));
    QCOMPARE(clone.verdictText, QStringLiteral("good"));
    QCOMPARE(clone.archive, QStringLiteral("alpha.zip"));
    // Without its ROM in the parent's archive, the clone is bad, not one needing its parent.
    directories.insert(QStringLiteral("alpha.zip"),
                       SetCheck::readDirectory(QByteArrayView(TestSets::archiveBytes(
                           {QStringLiteral("a-p1"), QStringLiteral("a-c1")}))));
    clone = SetCheck::checkSet(reference, directories, QStringLiteral("alphab.zip"));
    QCOMPARE(clone.verdictText, QStringLiteral("bad"));
    QCOMPARE(clone.problems, QStringList{QStringLiteral("ab-p1: NOT FOUND")});
}

void SetCheckTest::builtInReferenceNamesItselfAndKnowsTheBios()
{
    const SetCheck::Reference& builtIn = SetCheck::Reference::builtIn();
    // The lookup is in capitals although the reference's names are in lower case: find ignores
    // case.
    const SetCheck::SetFacts* bios = builtIn.find(u"NEOGEO");
    QVERIFY(bios);
    QVERIFY(bios->isBios);
    QVERIFY(bios->biosSets.contains(QStringLiteral("euro")));
    QCOMPARE(*bios->reference, QStringLiteral("MAME 0.251's NeoGeo sets"));
    const SetCheck::SetFacts* clone = builtIn.find(u"kof98a");
    QVERIFY(clone);
    QCOMPARE(clone->cloneOf, QStringLiteral("kof98"));
    const auto rom =
        std::find_if(clone->roms.cbegin(), clone->roms.cend(),
                     [](const SetCheck::RomFact& r) { return r.name == u"242-ep1.ep1"; });
    QVERIFY(rom != clone->roms.cend());
    // 2097152 bytes are 2 MiB. Size and CRC are both compared, so a table whose columns slipped
    // would be caught here.
    QCOMPARE(rom->size, 2097152);
    QCOMPARE(rom->crc, 0x3f74a000u);
    // Every set of the title table has its ROMs in the sets table, and the other way round.
    QCOMPARE(builtIn.size(), GameTitles::builtIn().size() + 1);
}

void SetCheckTest::datReadsRomFactsWithTheSameCaps()
{
    // The three ROMs cover the attribute forms: "0x10" is read as hexadecimal, 16; the second has
    // no crc at all; the third has a size that is no number and a CRC of two digits where eight
    // are needed. Unreadable values leave the ROM in the set with size -1 and hasCrc false,
    // without failing the parse.
    const LogiqxDat::Parsed parsed = LogiqxDat::parse(
        "<datafile><header><name>Mine</name></header>"
        "<game name=\"g\" cloneof=\"p\" romof=\"p\"><rom name=\"a\" size=\"0x10\" crc=\"DEADBEEF\" "
        "merge=\"b\" status=\"baddump\"/><rom name=\"n\" size=\"8\" status=\"nodump\"/>"
        "<rom name=\"w\" size=\"x\" crc=\"12\"/></game></datafile>");
    QVERIFY(parsed.error.isEmpty());
    const SetCheck::SetFacts* set = parsed.sets.find(u"G");
    QVERIFY(set);
    QCOMPARE(*set->reference, QStringLiteral("Mine"));
    QCOMPARE(set->cloneOf, QStringLiteral("p"));
    QCOMPARE(set->romOf, QStringLiteral("p"));
    QCOMPARE(set->roms.size(), 3);
    QCOMPARE(set->roms[0].size, 16);
    QCOMPARE(set->roms[0].crc, 0xdeadbeefu);
    QCOMPARE(set->roms[0].merge, QStringLiteral("b"));
    QCOMPARE(set->roms[0].status, SetCheck::DumpStatus::BadDump);
    QCOMPARE(set->roms[1].status, SetCheck::DumpStatus::NoDump);
    QVERIFY(!set->roms[1].hasCrc);
    QCOMPARE(set->roms[2].size, -1); // neither a size nor a CRC that can be read
    QVERIFY(!set->roms[2].hasCrc);

    QByteArray many = "<datafile><game name=\"g\">";
    // The "<=" makes one ROM more than the maximum, 4,097 against 4,096, the smallest list that
    // must be refused.
    for (qsizetype rom = 0; rom <= LogiqxDat::MaximumRomsPerSet; ++rom)
        many += "<rom name=\"r\" size=\"1\"/>";
    many += "</game></datafile>";
    const LogiqxDat::Parsed refused = LogiqxDat::parse(many);
    QCOMPARE(refused.error, QStringLiteral("a set lists more than 4,096 ROMs"));
    // Going over the cap drops everything parsed so far. A set cut off at 4,096 ROMs would
    // otherwise pass for a complete one.
    QCOMPARE(refused.sets.size(), 0);
}

void SetCheckTest::keptDirectoriesServeOnlyUnchangedArchives()
{
    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms, {TestSets::goodBios(), QStringLiteral("alpha.zip: a-p1 a-c1")});
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    age(roms + QStringLiteral("alpha.zip"), 60);
    age(roms + QStringLiteral("neogeo.zip"), 60);
    // The third field is where the directories are kept. It lies beside the ROM folder and not in
    // it, so it does not mix with the archives.
    const SetCheck::CheckOptions options{roms, QString(), work.path() + QStringLiteral("/kept")};
    QCOMPARE(reportOn(SetCheck::checkFolder(options, archivesIn(roms)), QStringLiteral("alpha.zip"))
                 .verdictText,
             QStringLiteral("good"));
    // The first check has to leave this file behind, otherwise the steps below would only test
    // plain reading.
    QVERIFY(QFile::exists(options.keptFile));

    // The same size and time: the kept directory stands for the archive, which is not opened.
    QFile::Permissions permissions = QFile::permissions(roms + QStringLiteral("alpha.zip"));
    // With no permissions the archive cannot be opened, so "good" can then come only from the kept
    // directory. Root is let through whatever the permissions, so for root the check would prove
    // nothing and is left out. Changing permissions does not touch the modification time.
    QVERIFY(QFile::setPermissions(roms + QStringLiteral("alpha.zip"), {}));
    if (::geteuid() != 0) {
        QCOMPARE(
            reportOn(SetCheck::checkFolder(options, archivesIn(roms)), QStringLiteral("alpha.zip"))
                .verdictText,
            QStringLiteral("good"));
    }
    // Given back before the last part, which needs the archive to be written and read again.
    QVERIFY(QFile::setPermissions(roms + QStringLiteral("alpha.zip"), permissions));

    // A changed archive is read again.
    TestSets::writeFolder(roms, {QStringLiteral("alpha.zip: a-p1")});
    // The rewritten archive has one member fewer and a new time, so the kept entry no longer fits
    // it and the missing a-c1 is noticed.
    QCOMPARE(reportOn(SetCheck::checkFolder(options, archivesIn(roms)), QStringLiteral("alpha.zip"))
                 .verdictText,
             QStringLiteral("bad"));
}

void SetCheckTest::hostileKeptFileReadsAsNothingKept_data()
{
    QTest::addColumn<QString>("kind");
    // The first two kinds are regular files with bad content; the other three are things at the
    // kept file's path that are no plain file in its own folder.
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("cut short") << "short";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link out of its folder") << "link";
    QTest::newRow("a directory") << "directory";
}

void SetCheckTest::hostileKeptFileReadsAsNothingKept()
{
    QFETCH(QString, kind);
    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms, {TestSets::goodBios(), QStringLiteral("alpha.zip: a-p1 a-c1")});
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    age(roms + QStringLiteral("alpha.zip"), 60);
    age(roms + QStringLiteral("neogeo.zip"), 60);
    QVERIFY(QDir().mkpath(work.path() + QStringLiteral("/cache")));
    const QString kept = work.path() + QStringLiteral("/cache/kept");
    const SetCheck::CheckOptions options{roms, QString(), kept};
    // This run is for its side effect: it writes a genuine kept file, whose bytes serve the
    // "short" and "link" kinds below.
    SetCheck::checkFolder(options, archivesIn(roms));
    const QByteArray good = readFile(kept);
    QVERIFY(!good.isEmpty());
    // The path has to be free, as mkfifo and QFile::link both fail when something already has the
    // name.
    QVERIFY(QFile::remove(kept));
    // What the kept file said of alpha.zip is no longer so: a kept file read would say good.
    TestSets::writeFolder(roms, {QStringLiteral("alpha.zip: a-p1")});

    // "garbage" and "short" test the content: one has nonsense after its opening bytes, the other
    // is a real file without its last 3 bytes. Opening a FIFO to read normally waits for a writer,
    // and there is none here, so a check that opened it that way would hang. The link leads to
    // wholly valid content, so it has to be turned down for being a link.
    if (kind == QLatin1String("garbage"))
        writeFile(kept, "VTSETCK1" + QByteArray(64, '\xff'));
    else if (kind == QLatin1String("short"))
        writeFile(kept, good.left(good.size() - 3));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(kept).constData(), 0600), 0);
    else if (kind == QLatin1String("link")) {
        writeFile(work.path() + QStringLiteral("/elsewhere"), good);
        QVERIFY(QFile::link(work.path() + QStringLiteral("/elsewhere"), kept));
    } else
        QVERIFY(QDir().mkpath(kept));
    // Whatever stands at the kept path, the check must still finish and report what alpha.zip
    // itself now holds, which is a-p1 without a-c1.
    QCOMPARE(reportOn(SetCheck::checkFolder(options, archivesIn(roms)), QStringLiteral("alpha.zip"))
                 .verdictText,
             QStringLiteral("bad"));
}

void SetCheckTest::deepCheckFindsDamagedDataAndStopsAtTheExpectedSize_data()
{
    QTest::addColumn<QString>("alpha");   // alpha.zip's line
    QTest::addColumn<bool>("damage");     // a byte of the stored a-c1 flipped in the file
    QTest::addColumn<QString>("problem"); // the start of a problem line; empty: none
    // "=stored" keeps a-c1 uncompressed, so its bytes stand in the archive as they are and the
    // damage step can find them by searching.
    QTest::newRow("sound") << "alpha.zip: a-p1 a-c1=stored" << false << "";
    QTest::newRow("damaged in place")
        << "alpha.zip: a-p1 a-c1=stored" << true << "a-c1: DAMAGED DATA (CRC ";
    // The directory claims the size the reference expects, so only unpacking reveals the excess.
    // Reading has to stop at that size and not follow the data to its end.
    QTest::newRow("a ZIP bomb claiming the ROM's size")
        << "alpha.zip: a-p1 a-c1=bomb" << false << "a-c1: DAMAGED DATA";
}

void SetCheckTest::deepCheckFindsDamagedDataAndStopsAtTheExpectedSize()
{
    QFETCH(QString, alpha);
    QFETCH(bool, damage);
    QFETCH(QString, problem);
    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms, {TestSets::goodBios(), alpha});
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    if (damage) {
        QByteArray bytes = readFile(roms + QStringLiteral("alpha.zip"));
        // Local headers come before a member's data, so a real match is above 0; the check also
        // catches the -1 of a search that found nothing.
        const qsizetype at = bytes.indexOf(TestSets::romBytes(QStringLiteral("a-c1")));
        QVERIFY(at > 0);
        // One bit of the sixth byte changes and the length does not. The CRC recorded in the
        // central directory stays as it was and still agrees with the reference, so only reading
        // the data can show the damage.
        bytes[at + 5] = char(bytes.at(at + 5) ^ 0x40);
        writeFile(roms + QStringLiteral("alpha.zip"), bytes);
    }
    const SetCheck::CheckOptions options{roms, QString(), QString()};
    // The directory alone cannot tell.
    QCOMPARE(reportOn(SetCheck::checkFolder(options, archivesIn(roms)), QStringLiteral("alpha.zip"))
                 .verdictText,
             QStringLiteral("good"));

    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    // The callback records the latest progress, and the null pointer means this run has no cancel
    // flag. Starting both numbers at -1 tells a callback that was not called from one that
    // reported 0.
    const SetCheck::DeepResult deep = SetCheck::deepCheck(
        options, {QStringLiteral("alpha.zip")},
        [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
        },
        nullptr);
    QVERIFY(!deep.cancelled);
    QCOMPARE(deep.reports.size(), 1);
    const SetCheck::SetReport& report = deep.reports.first();
    // What is read is bounded by the reference's sizes: a-p1 and a-c1, 192 bytes.
    QCOMPARE(lastTotal, 192);
    // The bomb row is the one this matters for: a-p1 gives 64 bytes and a-c1 128, and data
    // unpacking to more must not push the progress past 192.
    QVERIFY(lastDone <= lastTotal);
    if (problem.isEmpty()) {
        QCOMPARE(report.verdictText, QStringLiteral("good"));
        QVERIFY(report.problems.isEmpty());
    } else {
        QCOMPARE(report.verdictText, QStringLiteral("bad"));
        // The list is tested for being empty before last(), which must not be called on an empty
        // list.
        QVERIFY2(!report.problems.isEmpty() && report.problems.last().startsWith(problem),
                 qPrintable(report.problems.join(u'\n')));
        QVERIFY(!report.fix.isEmpty());
    }
}

void SetCheckTest::deepCheckIsCancelled()
{
    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms, {TestSets::goodBios(), QStringLiteral("alpha.zip: a-p1 a-c1"),
                                 QStringLiteral("nodump.zip: n-p1")});
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    std::atomic<bool> cancel{false};
    int calls = 0;
    const SetCheck::DeepResult deep = SetCheck::deepCheck(
        {roms, QString(), QString()}, archivesIn(roms),
        [&](qint64, qint64) {
            // The flag is raised from inside the second progress call, so the cancel comes after
            // work has begun, at a point that does not depend on timing.
            if (++calls == 2)
                cancel = true;
        },
        &cancel);
    QVERIFY(deep.cancelled);
    // There are 3 archives here. A cancelled check returns early with fewer reports, so callers
    // must look at "cancelled" before taking the list as complete.
    QVERIFY(deep.reports.size() < archivesIn(roms).size());
}

void SetCheckTest::countsAndFinding()
{
    using SetCheck::Verdict;
    QList<SetCheck::SetReport> reports;
    // NeedsParent and NeedsBios are counted with Bad, which makes the 3: 2 + 1 + 3 + 1 gives the 7
    // sets. Verdicts without any set are left out of the text, so "not known" appears only after
    // the next step.
    for (const Verdict verdict :
         {Verdict::Good, Verdict::Good, Verdict::BestAvailable, Verdict::Bad, Verdict::NeedsParent,
          Verdict::NeedsBios, Verdict::NotReadable}) {
        SetCheck::SetReport report;
        report.verdict = verdict;
        reports.append(report);
    }
    QCOMPARE(SetCheck::countsText(reports),
             QStringLiteral("7 sets: 2 good, 1 best available, 3 bad, 1 not readable"));
    // A default-constructed report counts as "not known", the same thing reportOn returns when it
    // finds nothing.
    reports.append(SetCheck::SetReport{});
    QCOMPARE(
        SetCheck::countsText(reports),
        QStringLiteral("8 sets: 2 good, 1 best available, 3 bad, 1 not readable, 1 not known"));

    // The failed start's sentence names what the clone lacks and where it should be.
    SetCheck::Reference reference = SetCheck::Reference::builtIn();
    SetCheck::Directories directories;
    SetCheck::Directory clone;
    // The clone's archive is present but lists no members, and neither kof98.zip nor neogeo.zip
    // has an entry. With both missing, the verdict names the parent and not the BIOS.
    directories.insert(QStringLiteral("kof98a.zip"), clone);
    const SetCheck::SetReport report =
        SetCheck::checkSet(reference, directories, QStringLiteral("kof98a.zip"));
    QCOMPARE(report.verdictText, QStringLiteral("needs kof98.zip (its parent), not found"));
    QCOMPARE(report.fix, QStringLiteral("needs kof98.zip, its parent"));
    QCOMPARE(SetCheck::startFinding(report),
             QStringLiteral("kof98a.zip lacks 15 ROMs of its parent kof98.zip, which is not in the "
                            "ROM folder."));
    QCOMPARE(report.reference, QStringLiteral("MAME 0.251's NeoGeo sets"));
}

void SetCheckTest::runnerDeliversOnItsOwnThreadAndStops()
{
    QTemporaryDir work;
    const QString roms = folderOf(work);
    QVERIFY(QDir().mkpath(roms));
    TestSets::writeFolder(roms,
                          {TestSets::goodBios(), QStringLiteral("alpha.zip: a-p1 a-c1=stored"),
                           QStringLiteral("alphab.zip: ab-p1")});
    writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    const SetCheck::CheckOptions options{roms, QString(), QString()};

    SetCheckRunner runner;
    // The spies have to be in place before start, since they record only the signals sent after
    // they were made.
    QSignalSpy batches(&runner, &SetCheckRunner::reportsReady);
    QSignalSpy finished(&runner, &SetCheckRunner::finished);
    QThread* const windowThread = QThread::currentThread();
    bool onWindowThread = true;
    connect(&runner, &SetCheckRunner::reportsReady, this,
            [&] { onWindowThread = onWindowThread && QThread::currentThread() == windowThread; });
    runner.start(options, archivesIn(roms));
    // wait runs the event loop, which results handed over from another thread need to arrive. It
    // returns as soon as the signal comes; 20000 ms is only the upper limit.
    QVERIFY(finished.wait(20000));
    QVERIFY(onWindowThread);
    QCOMPARE(batches.size(), 1);
    const auto reports = finished.first().at(0).value<QList<SetCheck::SetReport>>();
    QCOMPARE(reports.size(), 3);
    // Reports come in the order the archives were given, so index 1 is alphab.zip. It is the
    // telling one, as it needs its parent and the BIOS to be good.
    QCOMPARE(reports.at(1).verdictText, QStringLiteral("good"));
    QVERIFY(!runner.running());

    // A check stopped delivers nothing more; one started again delivers in full.
    runner.start(options, archivesIn(roms));
    // stop follows at once, so the first of these two checks is most likely still under way, and
    // the new start must not be mixed up with it.
    runner.stop();
    runner.start(options, archivesIn(roms));
    QVERIFY(finished.wait(20000));
    // Gives a late delivery from the stopped check time to arrive. The count then has to be 2: the
    // first check of this test and the restarted one.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 2);

    QSignalSpy deepFinished(&runner, &SetCheckRunner::deepFinished);
    runner.startDeep(options, {QStringLiteral("alpha.zip")});
    QVERIFY(deepFinished.wait(20000));
    const auto deep = deepFinished.first().at(0).value<SetCheck::DeepResult>();
    QVERIFY(!deep.cancelled);
    QCOMPARE(deep.reports.size(), 1);
    QCOMPARE(deep.reports.first().verdictText, QStringLiteral("good"));
    // Cancelled, it still ends with deepFinished (cancelled, unless it was done first).
    runner.startDeep(options, archivesIn(roms));
    // Whether the cancel comes before the check is done depends on timing, so only the arrival of
    // the second deepFinished is tested, not its cancelled flag.
    runner.cancelDeep();
    QVERIFY(deepFinished.wait(20000));
    QCOMPARE(deepFinished.size(), 2);
}

// The guiless form makes a QCoreApplication: the event loop the runner test needs, but no display.
// The .moc is included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(SetCheckTest)
#include "set_check_test.moc"
