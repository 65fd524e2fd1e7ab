/*
 * Opens the directory picker on a temporary folder tree, works it with clicks and keys, and checks
 * its lists, the shared program state and the files on disk. A test first fills m_state with mode,
 * pattern and caption, then calls openPicker, because the form takes its start from them. The
 * outcome comes back through PickedPath, the dialog's result and the messages the test services
 * record. The emulator and ROM folders are made once, while the screenshots, state and services
 * are renewed before each data row.
 */
#include "close_request.h"
#include "common/program_state.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/drive_list_box.h"
#include "controls/gui/file_list_box.h"
#include "controls/gui/form_layout.h"
#include "launch/emulator.h"
#include "picker/gui/form_dir.h"
#include "test_files.h"
#include "test_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Asked of Emulator rather than written out, so the rows follow the program's own filter.
const QString screenshotPattern = Emulator::screenshotPattern();

// The folders a directory list shows, by their full paths.
QStringList listedFolders(const DirListBox& folders)
{
    // Keeps the order of the rows, so a comparison checks the sorting as well as the names.
    QStringList listed;
    for (int row = 0; row < folders.model()->rowCount(); ++row)
        listed.append(folders.model()->index(row, 0).data(Qt::ToolTipRole).toString());
    return listed;
}

// Where a path's lists end up when it cannot be opened: the root of its drive.
QString driveRootOf(const QString& path)
{
    const QString drive = DriveListBox::driveOf(path, DriveListBox::mountPoints());
    // An empty drive counts as the root, so the result can be compared with a path directly.
    return drive.isEmpty() ? QStringLiteral("/") : drive;
}

} // namespace

class FormDirTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void startsAtTheLabelThePatternNames_data();
    void startsAtTheLabelThePatternNames();
    void unusableStartFallsBack_data();
    void unusableStartFallsBack();
    void okGivesTheOpenDirectoryNotTheHighlightedOne();
    void okAtTheRootGivesASingleSeparator();
    void typingInTheFolderListSelectsByTheFirstLetters_data();
    void typingInTheFolderListSelectsByTheFirstLetters();
    void cancelGivesTheEmptyPath_data();
    void cancelGivesTheEmptyPath();
    void screenshotCaptionLocksDriveAndDirectory_data();
    void screenshotCaptionLocksDriveAndDirectory();
    void onlyTheWideFormPreviewsAClickedFile_data();
    void onlyTheWideFormPreviewsAClickedFile();
    void okAssignsTheScreenshot_data();
    void okAssignsTheScreenshot();
    void escapeDoesNothingAndACloseRequestCancels();
    void hiddenFoldersShowWithCtrlH_data();
    void hiddenFoldersShowWithCtrlH();

private:
    // The labels stand in the order emulator, ROMs, screenshots. Leaving them out suits screenshot
    // assignment, which starts from m_state.ScreenshotDir.
    std::unique_ptr<FormDir> openPicker(int widthTwips, const PickerStartPaths& labels = {});
    template <typename Widget> Widget* control(const char* name) const
    {
        // Looks a control up by type and object name, and gives null when no child has both, so
        // the names used in the tests must stay those the form sets.
        return m_picker->findChild<Widget*>(QString::fromLatin1(name));
    }
    void clickFile(const QString& name);

    QTemporaryDir m_root;
    QString m_emulator;
    QString m_roms;
    QString m_shots;
    ProgramState m_state;
    std::unique_ptr<TestServices> m_services;
    // Declared last, so it is destroyed first, before the services and the state it was built
    // with.
    std::unique_ptr<FormDir> m_picker;
};

void FormDirTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QDir root(m_root.path());
    for (const char* sub : {"emu", "roms", "roms/sub", "roms/Alpha", "shots"})
        QVERIFY(root.mkpath(QString::fromLatin1(sub)));
    // The three paths end in a separator, so file names can be appended directly; expected values
    // from path() have it removed.
    m_emulator = m_root.path() + QStringLiteral("/emu/");
    m_roms = m_root.path() + QStringLiteral("/roms/");
    m_shots = m_root.path() + QStringLiteral("/shots/");
    // neoinit.dat fits the start of "Neo*.exe" but not its end, so it shows that the whole pattern
    // counts.
    for (const char* name : {"NeoRage.exe", "NEOGEO.EXE", "neoinit.dat"})
        writeFile(m_emulator + QString::fromLatin1(name), QByteArrayLiteral("x"));
    for (const char* name : {"mslug.zip", "KOF98.ZIP", "notes.txt"})
        writeFile(m_roms + QString::fromLatin1(name), QByteArrayLiteral("x"));
}

void FormDirTest::init()
{
    // The old picker has to go before the services it was built with are replaced on the next
    // line.
    m_picker.reset();
    m_services = std::make_unique<TestServices>();
    m_state = ProgramState();
    m_state.PickerCaption = QStringLiteral("FIND DIRECTORY");

    // Every screenshot case starts from the same directory contents.
    QDir(m_shots).removeRecursively();
    QVERIFY(QDir().mkpath(m_shots));
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_shots + QStringLiteral("MSLUG.bmp"), "BMP"));
    QVERIFY(picture.save(m_shots + QStringLiteral("shot.JPG"), "JPEG"));
    // Seven bytes that are no picture, under a name that differs from the target KOF98.bmp only in
    // case; several tests below depend on both facts.
    writeFile(m_shots + QStringLiteral("kof98.bmp"), QByteArrayLiteral("damaged"));
    writeFile(m_shots + QStringLiteral("other.png"), QByteArrayLiteral("x"));
    // Absent from the picker's expected list, but counted by okAssignsTheScreenshot, which reads
    // hidden files too.
    writeFile(m_shots + QStringLiteral(".hidden.bmp"), QByteArrayLiteral("x"));
    m_state.ScreenshotDir = m_shots;
}

std::unique_ptr<FormDir> FormDirTest::openPicker(int widthTwips, const PickerStartPaths& labels)
{
    auto picker = std::make_unique<FormDir>(m_state, m_services->services, widthTwips, labels);
    // show() returns at once, unlike exec(), so the test can go on to send events and can still
    // read the result after the dialog has closed.
    picker->show();
    return picker;
}

void FormDirTest::clickFile(const QString& name)
{
    auto* files = control<FileListBox>("File_List");
    // indexOf compares case exactly and gives -1 for a name that is not listed, which the next
    // check reports by name.
    const int row = int(files->items().indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    // The row's rectangle is of use only once the window is laid out and on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_picker.get()));
    const QRect rect = files->visualRect(files->model()->index(row, 0));
    // visualRect is in viewport coordinates, so the click goes to the viewport rather than to the
    // list itself.
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(files->currentRow(), row);
}

void FormDirTest::startsAtTheLabelThePatternNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QStringList>("files");

    // NEOGEO.EXE is expected for "Neo*.exe": matching ignores letter case.
    QTest::newRow("emulator") << QStringLiteral("Neo*.exe") << QStringLiteral("emu")
                              << QStringList{QStringLiteral("NEOGEO.EXE"),
                                             QStringLiteral("NeoRage.exe")};
    QTest::newRow("ZIP ROMs") << QStringLiteral("*.zip") << QStringLiteral("roms")
                              << QStringList{QStringLiteral("KOF98.ZIP"),
                                             QStringLiteral("mslug.zip")};
    // Sorting ignores case, since by character code MSLUG.bmp would precede kof98.bmp. The damaged
    // file is listed as well, because names alone are matched here.
    QTest::newRow("screenshots") << screenshotPattern << QStringLiteral("shots")
                                 << QStringList{
                                        QStringLiteral("kof98.bmp"), QStringLiteral("MSLUG.bmp"),
                                        QStringLiteral("other.png"), QStringLiteral("shot.JPG")};
}

void FormDirTest::startsAtTheLabelThePatternNames()
{
    QFETCH(QString, pattern);
    QFETCH(QString, directory);
    QFETCH(QStringList, files);

    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = pattern;
    // All three labels are usable, so the pattern alone decides which one is opened.
    m_picker = openPicker(FormDir::NarrowWidthTwips, {m_emulator, m_roms, m_shots});

    const QString expected = m_root.path() + QLatin1Char('/') + directory;
    QCOMPARE(control<DirListBox>("DirHd")->path(), expected);
    QCOMPARE(control<DriveListBox>("Drive")->drive(), driveRootOf(expected));
    QCOMPARE(control<FileListBox>("File_List")->items(), files);
    QCOMPARE(m_picker->windowTitle(), QStringLiteral("FIND DIRECTORY"));
    QCOMPARE(
        m_picker->size(),
        Twips::toPixels(QSize(FormDir::NarrowWidthTwips, FormDir::HeightTwips), m_picker.get()));
}

void FormDirTest::unusableStartFallsBack_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("directory");

    // The test's own folder still exists above this path, but the expected fallback is the root of
    // the drive, not the nearest existing parent. initTestCase has run by now, so the paths are
    // filled in.
    const QString missing = m_root.path() + QStringLiteral("/gone/away/");
    QTest::newRow("directory that no longer exists") << missing << driveRootOf(missing);
    const QString file = m_emulator + QStringLiteral("NeoRage.exe");
    QTest::newRow("a file, not a directory") << file << driveRootOf(file);
    QTest::newRow("relative path that leads nowhere")
        << QStringLiteral("no/such/place") << QStringLiteral("/");
    // The first run's labels are empty.
    QTest::newRow("empty label") << QString() << withoutTrailingSeparator(m_roms);
}

void FormDirTest::unusableStartFallsBack()
{
    QFETCH(QString, label);
    QFETCH(QString, directory);

    const QByteArray home = qgetenv("HOME");
    // Set for all rows, so one that wrongly fell back to the home folder would show the ROM folder
    // instead of the drive's root.
    qputenv("HOME", QFile::encodeName(withoutTrailingSeparator(m_roms)));
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = QStringLiteral("*.zip");
    m_picker = openPicker(FormDir::NarrowWidthTwips, {m_emulator, label, m_shots});
    // Restored before the checks, because a failing QCOMPARE leaves the function at once and would
    // keep the changed HOME for later tests.
    qputenv("HOME", home);

    QCOMPARE(control<DirListBox>("DirHd")->path(), withoutTrailingSeparator(directory));
    QCOMPARE(control<FileListBox>("File_List")->path(), directory);
    QCOMPARE(control<DriveListBox>("Drive")->drive(), driveRootOf(directory));
}

void FormDirTest::typingInTheFolderListSelectsByTheFirstLetters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("highlighted"); // below the test's folder; empty: its first folder
    QTest::newRow("a sub-folder") << QStringLiteral("al") << QStringLiteral("roms/Alpha");
    QTest::newRow("another letter case") << QStringLiteral("SU") << QStringLiteral("roms/sub");
    // The name depends on where the temporary folder lies, so both columns stay empty and the test
    // works them out.
    QTest::newRow("a folder on the way down, drawn further in") << QString() << QString();
}

// The folder list's entries are indented by depth; the indent is drawn, so typing a folder's
// first letters finds it as in the file list.
void FormDirTest::typingInTheFolderListSelectsByTheFirstLetters()
{
    QFETCH(QString, typed);
    QFETCH(QString, highlighted);
    // The path starts with a separator, so section 0 is empty and section 1 is the first folder:
    // "/tmp/x" gives "tmp", typed as "tmp" and expected as "/tmp".
    const QString firstFolder = m_root.path().section(QLatin1Char('/'), 1, 1);
    if (typed.isEmpty()) {
        typed = firstFolder.left(3);
        highlighted = QLatin1Char('/') + firstFolder;
    } else {
        highlighted = m_root.path() + QLatin1Char('/') + highlighted;
    }
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = QStringLiteral("*.zip");
    m_picker = openPicker(FormDir::NarrowWidthTwips, {QString(), m_roms, QString()});
    QVERIFY(QTest::qWaitForWindowExposed(m_picker.get()));
    auto* directories = control<DirListBox>("DirHd");
    directories->setFocus();
    // Focus arrives only when the window becomes active, which may take a few turns of the event
    // loop.
    QTRY_VERIFY(directories->hasFocus());

    QTest::keyClicks(directories, typed);
    QCOMPARE(directories->highlightedPath(), highlighted);
    QCOMPARE(directories->path(), withoutTrailingSeparator(m_roms)); // highlighted, not opened
}

void FormDirTest::okGivesTheOpenDirectoryNotTheHighlightedOne()
{
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = QStringLiteral("*.zip");
    m_picker = openPicker(FormDir::NarrowWidthTwips, {QString(), m_roms, QString()});
    auto* directories = control<DirListBox>("DirHd");
    auto* files = control<FileListBox>("File_List");

    // Highlighting a sub-directory does not open it.
    const QModelIndex alpha = directories->model()
                                  ->match(directories->model()->index(0, 0), Qt::ToolTipRole,
                                          m_roms + QStringLiteral("Alpha"))
                                  .value(0);
    // match() gives an empty list when the folder is not shown, and value(0) then yields an
    // invalid index, caught here before it is made current.
    QVERIFY(alpha.isValid());
    directories->setCurrentIndex(alpha);
    QCOMPARE(directories->path(), withoutTrailingSeparator(m_roms));

    // Enter opens it, and the file list follows.
    QTest::keyClick(directories, Qt::Key_Return);
    QCOMPARE(directories->path(), m_roms + QStringLiteral("Alpha"));
    QCOMPARE(files->path(), m_roms + QStringLiteral("Alpha"));
    // Alpha holds no files, so an empty list shows that the ZIPs of the parent folder are gone.
    QVERIFY(files->items().isEmpty());

    // Then highlight the parent without opening it, and accept.
    directories->setCurrentIndex(directories->model()->index(0, 0));
    control<QPushButton>("Button_Ok")->click();
    // The picked path ends in a separator, which path() does not have.
    QCOMPARE(m_state.PickedPath, m_roms + QStringLiteral("Alpha/"));
    QVERIFY(!m_picker->isVisible());
    QCOMPARE(m_picker->result(), int(QDialog::Accepted));
}

void FormDirTest::okAtTheRootGivesASingleSeparator()
{
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = QStringLiteral("Neo*.exe");
    m_picker = openPicker(FormDir::NarrowWidthTwips, {QStringLiteral("/"), {}, {}});
    QCOMPARE(control<DirListBox>("DirHd")->path(), QStringLiteral("/"));
    control<QPushButton>("Button_Ok")->click();
    // The root already ends in its separator; adding another as for other folders would give "//".
    QCOMPARE(m_state.PickedPath, QStringLiteral("/"));
}

void FormDirTest::cancelGivesTheEmptyPath_data()
{
    QTest::addColumn<int>("mode");
    // The numbers are cast to PickerModes in the test, and 1 also selects the wide form there.
    QTest::newRow("directory picking") << 0;
    QTest::newRow("screenshot assignment") << 1;
}

void FormDirTest::cancelGivesTheEmptyPath()
{
    QFETCH(int, mode);
    m_state.PickerMode = ProgramState::PickerModes(mode);
    m_state.PickerPattern = screenshotPattern;
    m_state.ScreenshotTarget = QStringLiteral("KOF98.bmp");
    // A value from an earlier pick, so the empty path afterwards can only come from Cancel
    // clearing it.
    m_state.PickedPath = QStringLiteral("/left/over/");
    m_picker = openPicker(mode == 1 ? FormDir::WideWidthTwips : FormDir::NarrowWidthTwips,
                          {QString(), QString(), m_shots});
    // Something is chosen first, so that Cancel has a choice to discard.
    clickFile(QStringLiteral("shot.JPG"));
    control<QPushButton>("Button_No")->click();

    QCOMPARE(m_state.PickedPath, QString());
    QVERIFY(!m_picker->isVisible());
    QCOMPARE(m_picker->result(), int(QDialog::Rejected));
    QVERIFY(QFile::exists(m_shots + QStringLiteral("shot.JPG")));
    // Seven bytes is the length of "damaged": the old picture was not overwritten by the chosen
    // one.
    QCOMPARE(QFile(m_shots + QStringLiteral("kof98.bmp")).size(), qint64(7));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormDirTest::screenshotCaptionLocksDriveAndDirectory_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    // The mode is screenshot assignment in all these rows, so the caption alone decides the lock,
    // and it is compared exactly.
    QTest::newRow("screenshot") << QStringLiteral("FIND SCREENSHOT") << false;
    QTest::newRow("directory") << QStringLiteral("FIND DIRECTORY") << true;
    QTest::newRow("other case is another caption") << QStringLiteral("Find Screenshot") << true;
    // The validation stage without a first run leaves the caption empty.
    QTest::newRow("empty") << QString() << true;
}

void FormDirTest::screenshotCaptionLocksDriveAndDirectory()
{
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    m_state.PickerCaption = caption;
    m_state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
    m_state.PickerPattern = screenshotPattern;
    m_picker = openPicker(FormDir::WideWidthTwips);

    QCOMPARE(m_picker->windowTitle(), caption);
    QCOMPARE(control<DriveListBox>("Drive")->isEnabled(), enabled);
    QCOMPARE(control<DirListBox>("DirHd")->isEnabled(), enabled);
    // The file list stays usable under the lock, since the screenshot is chosen there.
    QVERIFY(control<FileListBox>("File_List")->isEnabled());
    // No labels were given: the folder comes from m_state.ScreenshotDir.
    QCOMPARE(control<DirListBox>("DirHd")->path(), withoutTrailingSeparator(m_shots));
}

void FormDirTest::onlyTheWideFormPreviewsAClickedFile_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("preview");
    QTest::newRow("wide, BMP") << FormDir::WideWidthTwips << QStringLiteral("MSLUG.bmp") << true;
    QTest::newRow("wide, JPEG") << FormDir::WideWidthTwips << QStringLiteral("shot.JPG") << true;
    QTest::newRow("wide, damaged")
        << FormDir::WideWidthTwips << QStringLiteral("kof98.bmp") << false;
    QTest::newRow("narrow") << FormDir::NarrowWidthTwips << QStringLiteral("MSLUG.bmp") << false;
    // At 96 dpi a twip is a fifteenth of a pixel, so this row pins the limit to the width in twips
    // and not to the size on the screen.
    QTest::newRow("one twip short of wide")
        << FormDir::WideWidthTwips - 1 << QStringLiteral("MSLUG.bmp") << false;
}

void FormDirTest::onlyTheWideFormPreviewsAClickedFile()
{
    QFETCH(int, width);
    QFETCH(QString, file);
    QFETCH(bool, preview);
    m_state.PickerCaption = QStringLiteral("FIND SCREENSHOT");
    m_state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
    m_state.PickerPattern = screenshotPattern;
    m_picker = openPicker(width);
    auto* image = control<ImageBox>("ImagePrew");

    // A picture that cannot be shown clears the one shown before.
    if (!preview && width == FormDir::WideWidthTwips)
        clickFile(QStringLiteral("MSLUG.bmp"));
    clickFile(file);
    // The preview holds a null picture both when nothing was loaded and when the file could not be
    // read.
    QCOMPARE(!image->picture().isNull(), preview);
    // A single click selects and previews but does not accept the dialog.
    QVERIFY(m_picker->isVisible());
}

void FormDirTest::okAssignsTheScreenshot_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("removeChosenFirst");
    // Part of the expected message; empty means that none may be shown, and the style column is
    // then not looked at.
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("filesAfter");

    // Written in the order of a sort that ignores case, as the test sorts the folder before
    // comparing.
    const QStringList untouched{QStringLiteral(".hidden.bmp"), QStringLiteral("kof98.bmp"),
                                QStringLiteral("MSLUG.bmp"), QStringLiteral("other.png"),
                                QStringLiteral("shot.JPG")};
    // The one row in which the picker stays open, so a file can still be chosen.
    QTest::newRow("nothing chosen")
        << QString() << false << QStringLiteral("Select screenshot from the list")
        << int(MessageService::Information) << false << untouched;
    // The target is KOF98.bmp, so kof98.bmp would replace itself. The picker refuses, closes, and
    // leaves both name and contents in place.
    QTest::newRow("chosen file has the target name but for case")
        << QStringLiteral("kof98.bmp") << false << QStringLiteral("This operation is illegal")
        << int(MessageService::Critical) << true << untouched;
    // shot.JPG disappears, and kof98.bmp gives way to KOF98.bmp although their case differs, so
    // five files become four.
    QTest::newRow("JPEG takes the game's name")
        << QStringLiteral("shot.JPG") << false << QString() << 0 << true
        << QStringList{QStringLiteral(".hidden.bmp"), QStringLiteral("KOF98.bmp"),
                       QStringLiteral("MSLUG.bmp"), QStringLiteral("other.png")};
    // The test removes shot.JPG itself. That kof98.bmp is still there shows that the old picture
    // is not lost when the new one cannot be had.
    QTest::newRow("chosen file vanished")
        << QStringLiteral("shot.JPG") << true << QStringLiteral("No such file") << 16 << true
        << QStringList{QStringLiteral(".hidden.bmp"), QStringLiteral("kof98.bmp"),
                       QStringLiteral("MSLUG.bmp"), QStringLiteral("other.png")};
}

void FormDirTest::okAssignsTheScreenshot()
{
    QFETCH(QString, chosen);
    QFETCH(bool, removeChosenFirst);
    QFETCH(QString, message);
    QFETCH(int, style);
    QFETCH(bool, closed);
    QFETCH(QStringList, filesAfter);

    m_state.PickerCaption = QStringLiteral("FIND SCREENSHOT");
    m_state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
    m_state.PickerPattern = screenshotPattern;
    m_state.ScreenshotTarget = QStringLiteral("KOF98.bmp");
    // OK in this mode has to leave PickedPath alone, whatever the row; the check after the click
    // looks for the same value.
    m_state.PickedPath = QStringLiteral("/kept/");
    m_picker = openPicker(FormDir::WideWidthTwips);
    if (!chosen.isEmpty())
        clickFile(chosen);
    // Removed after the click, so the list still has the file selected when OK is pressed.
    if (removeChosenFirst)
        QVERIFY(QFile::remove(m_shots + chosen));
    control<QPushButton>("Button_Ok")->click();

    if (message.isEmpty()) {
        QVERIFY(m_services->messages.shown.isEmpty());
    } else {
        QCOMPARE(m_services->messages.shown.size(), 1);
        // Only a part is compared, as the full text may hold more, and the whole of it is printed
        // on failure.
        QVERIFY2(m_services->messages.shown[0].text.contains(message),
                 qPrintable(m_services->messages.shown[0].text));
        QCOMPARE(int(m_services->messages.shown[0].style), style);
    }
    QCOMPARE(m_picker->isVisible(), !closed);
    QCOMPARE(m_state.PickedPath, QStringLiteral("/kept/"));
    QStringList names = QDir(m_shots).entryList(QDir::Files | QDir::Hidden);
    // Makes the order independent of the one entryList gives.
    names.sort(Qt::CaseInsensitive);
    QCOMPARE(names, filesAfter);
}

void FormDirTest::escapeDoesNothingAndACloseRequestCancels()
{
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = QStringLiteral("*.zip");
    m_state.PickedPath = QStringLiteral("/kept/");
    m_picker = openPicker(FormDir::NarrowWidthTwips, {QString(), m_roms, QString()});
    QVERIFY(QTest::qWaitForWindowExposed(m_picker.get()));
    // The window asks for no close button, but a close request can still reach it, as sent below.
    QVERIFY(!(m_picker->windowFlags() & Qt::WindowCloseButtonHint));

    // A QDialog rejects itself on Escape by default, so the picker has to hold that back, or a
    // stray key would clear the path.
    QTest::keyClick(m_picker.get(), Qt::Key_Escape);
    QVERIFY(m_picker->isVisible());
    QCOMPARE(m_state.PickedPath, QStringLiteral("/kept/"));

    QVERIFY(sendCloseRequest(m_picker.get()));
    QVERIFY(!m_picker->isVisible());
    QCOMPARE(m_picker->result(), int(QDialog::Rejected));
    // A close request ends like Cancel: rejected, with the path emptied rather than kept.
    QCOMPARE(m_state.PickedPath, QString());
}

void FormDirTest::hiddenFoldersShowWithCtrlH_data()
{
    QTest::addColumn<QString>("start");     // under the home folder
    QTest::addColumn<QStringList>("shown"); // the sub-folders shown as the picker opens
    QTest::addColumn<QStringList>("asked"); // and after Ctrl+H
    QTest::newRow("the home folder")
        << QString() << QStringList{u"Games"_s, u"music"_s}
        << QStringList{u".cache"_s, u".config"_s, u".local"_s, u"Games"_s, u"music"_s};
    // The start folder lies inside the hidden .local and must open all the same; only .old, beside
    // neo, waits for Ctrl+H.
    QTest::newRow("a ROM folder under ~/.local/share")
        << u".local/share/roms"_s << QStringList{u"neo"_s} << QStringList{u".old"_s, u"neo"_s};
}

// A home folder's dot-folders are hidden as file choosers hide them; Ctrl+H, wherever the
// focus is in the picker, shows them and hides them again. The folders on the way to the open
// one are listed whatever their names, and OK gives it.
void FormDirTest::hiddenFoldersShowWithCtrlH()
{
    QFETCH(QString, start);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, asked);
    const QString home = m_root.path() + u"/home/"_s;
    // mkpath also succeeds for a folder that exists, so the second row can run over the tree the
    // first one made.
    for (const char* folder :
         {".cache", ".config", ".local/share/roms/neo", ".local/share/roms/.old", "Games", "music"})
        QVERIFY(QDir().mkpath(home + QString::fromLatin1(folder)));
    // Drops the separator left at the end when start is empty, so that names can be joined with
    // one below.
    const QString open = QDir::cleanPath(home + start);
    m_state.PickerMode = ProgramState::PickerModes::ChooseDirectory;
    m_state.PickerPattern = u"*.zip"_s;
    m_picker = openPicker(FormDir::NarrowWidthTwips, {QString(), open, QString()});
    m_picker->activateWindow();
    QApplication::setActiveWindow(m_picker.get());
    // Without an active window focusWidget() is null, and the key presses below would have no
    // receiver.
    QVERIFY(QTest::qWaitForWindowActive(m_picker.get()));
    auto* folders = control<DirListBox>("DirHd");
    QCOMPARE(folders->path(), open);

    // Builds the chain from the root down to the open folder: "/a/b" gives "/", "/a", "/a/b".
    // cleanPath turns the "//a" of the first step into "/a".
    QStringList onTheWay{u"/"_s};
    for (const QString& part : open.split(u'/', Qt::SkipEmptyParts))
        onTheWay.append(QDir::cleanPath(onTheWay.last() + u'/' + part));
    // The expected list is that chain followed by the sub-folders of the open one; siblings along
    // the way do not appear.
    const auto listing = [&](const QStringList& names) {
        QStringList paths = onTheWay;
        for (const QString& name : names)
            paths.append(open + u'/' + name);
        return paths;
    };
    QCOMPARE(listedFolders(*folders), listing(shown));
    // Sent to whichever control has the focus, not to the folder list, since the shortcut belongs
    // to the whole picker.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(listedFolders(*folders), listing(asked));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(listedFolders(*folders), listing(shown));

    control<QPushButton>("Button_Ok")->click();
    QCOMPARE(m_state.PickedPath, open + u'/');
}

// The picker is made of widgets, so this test needs the full QApplication that QTEST_MAIN creates.
QTEST_MAIN(FormDirTest)
#include "form_dir_test.moc"
