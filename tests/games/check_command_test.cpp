// `vantrel --check [SET...]` through the real program, without a display: its lines and exit
// statuses with the player's DAT and with the built-in NeoGeo sets alone.

#include "games/set_reference.h"
#include "test_archives.h"
#include "test_files.h"
#include "test_sets.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A ROM of the built-in table as it should be: bytes of its size, its CRC forced.
TestArchives::Entry builtInRom(const char* set, const QString& name)
{
    // The set's table supplies size and CRC for the name asked for, so made-up bytes can pass for
    // the real ROM in the check.
    const SetCheck::SetFacts* facts = SetCheck::Reference::builtIn().find(QString::fromLatin1(set));
    for (const SetCheck::RomFact& rom : facts->roms) {
        if (rom.name == name) {
            QByteArray data = TestArchives::romData(name.toUtf8(), rom.size);
            TestArchives::forceCrc(data, rom.crc);
            return {name, data};
        }
    }
    // Reached when the table has no ROM of that name. The entry is still written, but with bytes
    // that match nothing in the set.
    return {name, "not a ROM of the set"};
}

// Only the names given go into the archive, so a clone can be packed without the ROMs it takes
// from its parent.
QByteArray builtInArchive(const char* set, const QStringList& names)
{
    QList<TestArchives::Entry> entries;
    for (const QString& name : names)
        entries.append(builtInRom(set, name));
    return TestArchives::zipBytes(entries);
}

} // namespace

class CheckCommandTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printsVerdictsAndExitStatus_data();
    void printsVerdictsAndExitStatus();

private:
    // Holds the copied program for all rows, while the ROM folders live in a separate directory
    // made anew for each row.
    QTemporaryDir m_work;
    QString m_program;
};

void CheckCommandTest::initTestCase()
{
    QVERIFY(m_work.isValid());
    // The program in a folder of its own, so that its NEO.INI is the test's.
    QVERIFY(QDir().mkpath(m_work.path() + QStringLiteral("/app")));
    m_program = m_work.path() + QStringLiteral("/app/vantrel");
    QVERIFY(QFile::copy(QStringLiteral(VANTREL_PROGRAM), m_program));
    // The owner needs execute permission, or QProcess could not start the copy.
    QVERIFY(
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Each row gives a ROM folder, the names after --check, and the expected output and exit status.
// In these rows the status is 0 when nothing is wrong, 1 when a set is bad or not readable, and 2
// when the settings, the ROM folder or a named set cannot be found.
void CheckCommandTest::printsVerdictsAndExitStatus_data()
{
    // Two more values leave something out: "none" writes no NEO.INI, and "no roms" writes one
    // whose ROM folder does not exist.
    QTest::addColumn<QString>("reference");  // "dat": the test's DAT in the ROM folder; "built-in"
    QTest::addColumn<QStringList>("folder"); // TestSets::writeFolder's lines, or built-in sets
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>(
        "output"); // ROOT/ stands for the test's folder, ROOT/app/ the program's
    QTest::addColumn<QString>("error"); // the start of standard error
    QTest::addColumn<int>("exitCode");

    const QString bios = TestSets::goodBios();
    QTest::newRow("every set good")
        << "dat" << QStringList{bios, QStringLiteral("alpha.zip: a-p1 a-c1")} << QStringList()
        << "alpha: good\n"
           "neogeo: good (the BIOS)\n"
           "2 sets: 2 good, 0 best available, 0 bad, 0 not readable\n"
        << "" << 0;
    // The archives are given out of order but reported by name. Since alpha.zip lacks a-c1, both
    // alpha and its clone alphab are bad. The summary adds up as 1 good, 1 best available, 2 bad
    // and 1 not readable, 5 in all.
    QTest::newRow("a bad set and a best available one")
        << "dat"
        << QStringList{bios, QStringLiteral("alpha.zip: a-p1"), QStringLiteral("alphab.zip: ab-p1"),
                       QStringLiteral("nodump.zip: n-p1"), QStringLiteral("zzz.zip: !garbage")}
        << QStringList()
        << "alpha: bad\n"
           "  a-c1: NOT FOUND\n"
           "alphab: bad\n"
           "  a-c1: NOT FOUND\n"
           "neogeo: good (the BIOS)\n"
           "nodump: best available\n"
           "zzz: not a readable archive: it is no ZIP archive, or its central directory is cut "
           "short\n"
           "5 sets: 1 good, 1 best available, 2 bad, 1 not readable\n"
        << "" << 1;
    // ALPHAB finds alphab.zip and is printed in lower case. The parent's archive is missing
    // altogether, so its ROMs are counted in one line instead of being listed. The BIOS is in the
    // folder but was not named, so it is not among the sets counted.
    QTest::newRow("the sets named, ignoring case")
        << "dat" << QStringList{bios, QStringLiteral("alphab.zip: ab-p1")}
        << QStringList{QStringLiteral("ALPHAB")}
        << "alphab: needs alpha.zip (its parent), not found\n"
           "  1 ROM of the parent alpha.zip not found\n"
           "1 set: 0 good, 0 best available, 1 bad, 0 not readable\n"
        << "" << 1;
    // The summary gains a fifth number, "not known", which the other rows do not have, and the
    // exit status stays 0.
    QTest::newRow("a set the reference does not know is no fault")
        << "dat" << QStringList{bios, QStringLiteral("other.zip: x")}
        << QStringList{QStringLiteral("other")}
        << "other: not a set the reference knows\n"
           "1 set: 0 good, 0 best available, 0 bad, 0 not readable, 1 not known\n"
        << "" << 0;
    // The set that exists is still checked and counted. The missing name goes to standard error
    // and makes the status 2 although the only verdict is good.
    QTest::newRow("a named set not in the ROM folder")
        << "dat" << QStringList{bios}
        << QStringList{QStringLiteral("neogeo"), QStringLiteral("gone")}
        << "neogeo: good (the BIOS)\n"
           "1 set: 1 good, 0 best available, 0 bad, 0 not readable\n"
        << "vantrel: gone: no such set in ROOT/roms/" << 2;
    // Standard output stays empty here and in the next row, as the program stops before it checks
    // a set.
    QTest::newRow("no NEO.INI") << "none" << QStringList() << QStringList() << ""
                                << "vantrel: NEO.INI was not found in ROOT/app/" << 2;
    QTest::newRow("no ROM folder")
        << "no roms" << QStringList() << QStringList() << ""
        << "vantrel: Path roms is wrong (ROOT/roms/ in ROOT/app/NEO.INI)" << 2;
    // The archive of vliner53 holds a single ROM. It is good only because the others are found in
    // vliner.zip and the BIOS in neogeo.zip.
    QTest::newRow("built-in sets: BIOS, parent and clone good")
        << "built-in"
        << QStringList{QStringLiteral("neogeo"), QStringLiteral("vliner"),
                       QStringLiteral("vliner53")}
        << QStringList()
        << "neogeo: good (the BIOS)\n"
           "vliner: good\n"
           "vliner53: good\n"
           "3 sets: 3 good, 0 best available, 0 bad, 0 not readable\n"
        << "" << 0;
    // The full vliner archive has five ROMs. The clone brings its own P ROM in place of epr_7a.p1,
    // which leaves s-1.s1, m-1.m1, c-1.c1 and c-2.c2, the 4 that are missed.
    QTest::newRow("built-in sets: a clone without its parent, no BIOS")
        << "built-in" << QStringList{QStringLiteral("vliner53")} << QStringList()
        << "vliner53: needs vliner.zip (its parent), not found\n"
           "  4 ROMs of the parent vliner.zip not found\n"
           "  neogeo.zip (the BIOS) not found\n"
           "1 set: 0 good, 0 best available, 1 bad, 0 not readable\n"
        << "" << 1;
}

// Builds the row's folders and NEO.INI, runs the copied program once, and compares its output,
// errors and exit code.
void CheckCommandTest::printsVerdictsAndExitStatus()
{
    QFETCH(QString, reference);
    QFETCH(QStringList, folder);
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QFETCH(int, exitCode);

    QTemporaryDir work;
    const QString root = work.path() + QLatin1Char('/');
    const QString roms = root + QStringLiteral("roms/");
    // Both folders exist in every row, so in the "no roms" row the ROM folder is the only path
    // that can be wrong.
    for (const char* folderName : {"emu", "shots"})
        QVERIFY(QDir().mkpath(root + QLatin1String(folderName)));
    if (reference != QLatin1String("no roms"))
        QVERIFY(QDir().mkpath(roms));
    const QString neoIni = m_work.path() + QStringLiteral("/app/NEO.INI");
    // The program's folder is shared by the rows, so a NEO.INI left by the row before would spoil
    // the one that expects none.
    QFile::remove(neoIni);
    // A single arg() call replaces all three %1 places with the row's root.
    if (reference != QLatin1String("none"))
        writeFile(neoIni,
                  QStringLiteral("[Path]\r\nNeoGeo=%1emu/\r\nRoms=%1roms/\r\nBmp=%1shots/\r\n")
                      .arg(root)
                      .toUtf8());
    if (reference == QLatin1String("dat")) {
        TestSets::writeFolder(roms, folder);
        writeFile(roms + QStringLiteral("sets.dat"), TestSets::dat());
    } else if (reference == QLatin1String("built-in")) {
        const QStringList neogeo{QStringLiteral("sp-s2.sp1"), QStringLiteral("sfix.sfix"),
                                 QStringLiteral("sm1.sm1"), QStringLiteral("000-lo.lo")};
        const QStringList vliner{QStringLiteral("epr_7a.p1"), QStringLiteral("s-1.s1"),
                                 QStringLiteral("m-1.m1"), QStringLiteral("c-1.c1"),
                                 QStringLiteral("c-2.c2")};
        // A name other than neogeo or vliner gets the vliner53 archive, so a further built-in set
        // needs a branch of its own.
        for (const QString& set : folder) {
            QByteArray bytes;
            if (set == QLatin1String("neogeo"))
                bytes = builtInArchive("neogeo", neogeo);
            else if (set == QLatin1String("vliner"))
                bytes = builtInArchive("vliner", vliner);
            else
                bytes = builtInArchive("vliner53", {QStringLiteral("epr_53.p1")});
            writeFile(roms + set + QStringLiteral(".zip"), bytes);
        }
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the cache inside the row's folder, so that neither the user's cache nor an earlier row
    // can affect the result.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("cache"));
    // With no display and no platform plugin named, the program must manage --check without
    // opening a window.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(m_program, QStringList{QStringLiteral("--check")} + arguments);
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // replace() changes the string it is called on, so it works on a copy of the expected output.
    QCOMPARE(out, QString(output).replace(QStringLiteral("ROOT/"), root));
    const QString app = m_work.path() + QStringLiteral("/app/");
    // When no error is expected, standard error must be empty; otherwise only its start is
    // compared. ROOT/app/ has to be replaced before ROOT/, or the program's folder would turn into
    // an app folder under the row's root, where there is none.
    if (error.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.startsWith(error.replace(QStringLiteral("ROOT/app/"), app)
                                    .replace(QStringLiteral("ROOT/"), root)),
                 qPrintable(err));
    // Checked first because an exit code means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
}

// The test only starts a process and reads its output, so it needs no display itself.
QTEST_GUILESS_MAIN(CheckCommandTest)
#include "check_command_test.moc"
