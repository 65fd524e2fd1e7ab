/*
 * Each test sets up a fresh temporary directory with small files, calls
 * ScreenshotAssignment::assignScreenshot() once and compares the whole directory afterwards with a
 * map of names to contents. Comparing everything shows not only that the target got the chosen
 * picture, but also which other files went or stayed. The table-driven test covers the plain
 * outcomes. The other three need a set-up that a map can't express: a hard link, a write-protected
 * directory and a file name that is not UTF-8.
 */
#include "picker/screenshot_assignment.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using ScreenshotAssignment::Outcome;

namespace {

using Files = QMap<QString, QByteArray>; // name -> contents

// The names are appended directly to directory, so it must end in a slash; readFiles() relies on
// the same.
void writeFiles(const QString& directory, const Files& files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Destroyed at the end of each pass, which flushes and closes the file before the code
        // under test looks at it.
        QFile file(directory + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

Files readFiles(const QString& directory)
{
    Files files;
    const QDir dir(directory);
    // Hidden is needed for a target such as ".bmp", which a plain listing would leave out.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(directory + name);
        // A file that can't be opened is missing from the map, so a comparison sees it as gone.
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// The two contents differ so that a comparison tells which file ended up under a name. Only their
// first bytes resemble a picture.
const QByteArray oldPicture = QByteArrayLiteral("BM old picture");
const QByteArray jpeg = QByteArrayLiteral("\xFF\xD8\xFF new picture");

} // namespace

class ScreenshotAssignmentTest : public QObject
{
    Q_OBJECT
private slots:
    void assignsTheChosenFile_data();
    void assignsTheChosenFile();
    void hardLinkOfTheTargetStillLosesItsName();
    void failedRenameKeepsTheOldPictureUnderWriteProtection();
    void nameThatIsNotUtf8RenamesNoLookAlike();
};

void ScreenshotAssignmentTest::assignsTheChosenFile_data()
{
    QTest::addColumn<Files>("before");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<Files>("after");

    const QString target = QStringLiteral("MSLUG.bmp");
    QTest::newRow("JPEG replaces the old picture")
        << Files{{target, oldPicture}, {QStringLiteral("shot.jpg"), jpeg}}
        << QStringLiteral("shot.jpg") << target << int(Outcome::Assigned) << Files{{target, jpeg}};
    QTest::newRow("no picture yet")
        << Files{{QStringLiteral("shot.jpg"), jpeg}} << QStringLiteral("shot.jpg") << target
        << int(Outcome::Assigned) << Files{{target, jpeg}};
    // The target's exact spelling doesn't exist beforehand. Both variants differ from it only in
    // case and must go, while KOF98.bmp shows that other games' pictures stay.
    QTest::newRow("other spellings of the target go")
        << Files{{QStringLiteral("mslug.bmp"), oldPicture},
                 {QStringLiteral("MSLUG.BMP"), oldPicture},
                 {QStringLiteral("shot.jpg"), jpeg},
                 {QStringLiteral("KOF98.bmp"), oldPicture}}
        << QStringLiteral("shot.jpg") << target << int(Outcome::Assigned)
        << Files{{target, jpeg}, {QStringLiteral("KOF98.bmp"), oldPicture}};
    // The chosen file is itself one of the spellings that an assignment clears away, so the
    // request is refused and both files stay.
    QTest::newRow("name differing only in case is illegal")
        << Files{{QStringLiteral("mslug.BMP"), jpeg}, {target, oldPicture}}
        << QStringLiteral("mslug.BMP") << target << int(Outcome::Illegal)
        << Files{{QStringLiteral("mslug.BMP"), jpeg}, {target, oldPicture}};
    QTest::newRow("the target itself is illegal")
        << Files{{target, oldPicture}} << target << target << int(Outcome::Illegal)
        << Files{{target, oldPicture}};
    // The second spelling, mslug.bmp, must survive as well: nothing may be cleared away before the
    // chosen file has taken its place.
    QTest::newRow("chosen file gone: old picture kept")
        << Files{{target, oldPicture}, {QStringLiteral("mslug.bmp"), oldPicture}}
        << QStringLiteral("vanished.jpg") << target << int(Outcome::Failed)
        << Files{{target, oldPicture}, {QStringLiteral("mslug.bmp"), oldPicture}};
    // A name with a path in it counts as Failed, not Illegal, so an error text is expected with
    // it.
    QTest::newRow("name leading out of the directory")
        << Files{{target, oldPicture}} << QStringLiteral("../shot.jpg") << target
        << int(Outcome::Failed) << Files{{target, oldPicture}};
    QTest::newRow("empty game name is still a file name")
        << Files{{QStringLiteral("shot.jpg"), jpeg}} << QStringLiteral("shot.jpg")
        << QStringLiteral(".bmp") << int(Outcome::Assigned)
        << Files{{QStringLiteral(".bmp"), jpeg}};
}

void ScreenshotAssignmentTest::assignsTheChosenFile()
{
    // The Files alias also keeps the comma of QMap<QString, QByteArray> out of the macro's
    // arguments, where it would split the type in two.
    QFETCH(Files, before);
    QFETCH(QString, chosen);
    QFETCH(QString, target);
    QFETCH(int, outcome);
    QFETCH(Files, after);

    QTemporaryDir temporary;
    const QString directory = temporary.path() + QLatin1Char('/');
    writeFiles(directory, before);

    const ScreenshotAssignment::Result result =
        ScreenshotAssignment::assignScreenshot(directory, chosen, target);
    QCOMPARE(int(result.outcome), outcome);
    // The error text is filled in for Failed and for no other outcome; an Illegal result comes
    // without one.
    QCOMPARE(result.error.isEmpty(), result.outcome != Outcome::Failed);
    QCOMPARE(readFiles(directory), after);
}

void ScreenshotAssignmentTest::hardLinkOfTheTargetStillLosesItsName()
{
    // rename() between two links of one file succeeds without doing anything.
    QTemporaryDir temporary;
    const QString directory = temporary.path() + QLatin1Char('/');
    writeFiles(directory, {{QStringLiteral("MSLUG.bmp"), oldPicture}});
    // Makes shot.bmp a second name of the same file, so a bare rename() onto MSLUG.bmp would
    // report success and leave both names in place.
    QCOMPARE(::link(QFile::encodeName(directory + QStringLiteral("MSLUG.bmp")).constData(),
                    QFile::encodeName(directory + QStringLiteral("shot.bmp")).constData()),
             0);

    const auto result = ScreenshotAssignment::assignScreenshot(
        directory, QStringLiteral("shot.bmp"), QStringLiteral("MSLUG.bmp"));
    QCOMPARE(int(result.outcome), int(Outcome::Assigned));
    // The contents are the same under either name, so only the absence of shot.bmp proves that the
    // assignment was carried out. The outer parentheses keep the braced list's commas within one
    // macro argument.
    QCOMPARE(readFiles(directory), (Files{{QStringLiteral("MSLUG.bmp"), oldPicture}}));
}

void ScreenshotAssignmentTest::failedRenameKeepsTheOldPictureUnderWriteProtection()
{
    if (::geteuid() == 0)
        QSKIP("root may rename in a write-protected directory");
    QTemporaryDir temporary;
    const QString directory = temporary.path() + QLatin1Char('/');
    const Files files{{QStringLiteral("MSLUG.bmp"), oldPicture},
                      {QStringLiteral("mslug.BMP"), oldPicture},
                      {QStringLiteral("shot.jpg"), jpeg}};
    writeFiles(directory, files);
    // Without write permission no entry of the directory can be renamed or removed, yet it can
    // still be listed and its files read.
    QVERIFY(QFile::setPermissions(temporary.path(), QFile::ReadOwner | QFile::ExeOwner));

    const auto result = ScreenshotAssignment::assignScreenshot(
        directory, QStringLiteral("shot.jpg"), QStringLiteral("MSLUG.bmp"));
    // Restored before the first check, because a failing check returns at once and QTemporaryDir
    // could not then delete the files.
    QFile::setPermissions(temporary.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(int(result.outcome), int(Outcome::Failed));
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(readFiles(directory), files);
}

void ScreenshotAssignmentTest::nameThatIsNotUtf8RenamesNoLookAlike()
{
    // "shot\xff.jpg" lists as "shot\uFFFD.jpg", which is also the real name of another file.
    QTemporaryDir temporary;
    const QString directory = temporary.path() + QLatin1Char('/');
    // Built as raw bytes, since a QString can't carry the byte 0xFF through to the file system
    // unchanged.
    const QByteArray rawName = QFile::encodeName(directory) + QByteArrayLiteral("shot\xff.jpg");
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const QString lookAlike = QStringLiteral("shot\uFFFD.jpg");
    writeFiles(directory, Files{{lookAlike, jpeg}, {QStringLiteral("MSLUG.bmp"), oldPicture}});
    // Both shot files list under the same name, so this map has one entry for the two of them.
    const Files before = readFiles(directory);

    // The decoded name equals lookAlike. Going by it alone would rename the wrong file, so the
    // call has to fail.
    const ScreenshotAssignment::Result result = ScreenshotAssignment::assignScreenshot(
        directory, QFile::decodeName(QByteArrayLiteral("shot\xff.jpg")),
        QStringLiteral("MSLUG.bmp"));
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(readFiles(directory), before);
    // The map can't show whether the raw file is still there, as its look-alike stands for both;
    // hence the check by its exact bytes.
    QVERIFY(::access(rawName.constData(), F_OK) == 0);
}

QTEST_GUILESS_MAIN(ScreenshotAssignmentTest)
#include "screenshot_assignment_test.moc"
