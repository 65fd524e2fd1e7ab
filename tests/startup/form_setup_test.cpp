/*
 * Drives the settings dialog for the emulator, ROM and screenshot directories through its real
 * widgets, both directly and through ValidatePaths(), CreateConfig() and runPathSetup(), which
 * show it modally. A modal dialog blocks its caller, so each test first registers its answer with
 * whenModalShown() and then makes the click or call that opens the window. Picks stay in the
 * dialog's labels until OK copies them to the shared ProgramState. The temporary folder and that
 * state outlive the single test, so init() prepares them again before each one.
 */
#include "close_request.h"
#include "common/program_state.h"
#include "controls/gui/controls.h"
#include "controls/gui/dir_list_box.h"
#include "controls/gui/drive_list_box.h"
#include "controls/gui/form_layout.h"
#include "modal_dialogs.h"
#include "picker/gui/form_dir.h"
#include "startup/gui/form_setup.h"
#include "startup/gui/path_setup.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Searches all descendants by object name and type and gives null when none matches. The callers
// use the result directly, so the name must be one the form really sets.
template <typename Widget> Widget* child(QWidget* parent, const char* name)
{
    return parent->findChild<Widget*>(QString::fromLatin1(name));
}

// The order is emulator, ROMs, screenshots, and it must match browseButtons: button i fills label
// i.
const char* const pathLabels[] = {"Label_PathEmu", "Label_PathZipRom", "Label_ScreenShot"};
const char* const browseButtons[] = {"Button_Sfoglia(0)", "Button_Sfoglia(1)", "Button_Sfoglia(2)"};

// What the picker looked like when it opened.
struct PickerSeen
{
    QString pattern;
    // No test expects -1, so a picker that never opened fails the comparison with 0.
    int mode = -1;
    int width = 0;
    QString caption;
    QString start;
};

} // namespace

class FormSetupTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadShowsTheDirectories();
    void browseOpensTheNarrowPickerAtItsLabel_data();
    void browseOpensTheNarrowPickerAtItsLabel();
    void okTakesThePicksAndCancelDropsThem_data();
    void okTakesThePicksAndCancelDropsThem();
    void escapeDoesNothingAndACloseRequestCancels();
    void validationOffersOnlyOk();
    void closeRequestDuringValidationEndsWithoutWriting();
    void firstRunAcceptedWithoutBrowsing();
    void changeDirectoryAboveTheMainWindow();

private:
    // Answers the picker that the next browse opens: records it, opens directory (when not
    // empty) and accepts, or cancels when directory is empty.
    void answerPicker(const QString& directory, PickerSeen* seen);
    QString dir(const char* name) const
    {
        return m_root.path() + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1Char('/');
    }

    // One test object serves all the tests, so this folder is made once and stays until the end.
    QTemporaryDir m_root;
    QString m_startDirectory;
    ProgramState m_state;
    // A pointer, so that init() can put a fresh set in place and no message recorded by one test
    // is counted in the next.
    std::unique_ptr<TestServices> m_services;
};

void FormSetupTest::init()
{
    // Remembered because validation moves the process to the screenshot folder; cleanup() goes
    // back.
    m_startDirectory = QDir::currentPath();
    QVERIFY(m_root.isValid());
    makeInstallation(m_root.path() + QLatin1Char('/'), m_state);
    // The folder that the tests pick. It differs from the three configured ones, so a changed path
    // is easy to tell.
    QVERIFY(QDir().mkpath(dir("other")));
    // Tests judge by this file whether something was written, so none may be left from before.
    QFile::remove(m_state.configFile());
    m_services = std::make_unique<TestServices>();
}

void FormSetupTest::cleanup()
{
    // Without this the next init() would take the folder left by the last test as the starting
    // one.
    QDir::setCurrent(m_startDirectory);
}

// Call it before the click that opens the picker, since that click does not return while the
// picker is open. The directory is copied into the handler, but seen is kept as a pointer and must
// live until the picker has closed.
void FormSetupTest::answerPicker(const QString& directory, PickerSeen* seen)
{
    whenModalShown<FormDir>(this, [this, directory, seen](FormDir* picker) {
        seen->pattern = m_state.PickerPattern;
        seen->mode = int(m_state.PickerMode);
        seen->width = picker->widthTwips();
        seen->caption = picker->windowTitle();
        // Read before setPath() below moves the list away from where it opened.
        seen->start = child<DirListBox>(picker, "DirHd")->path();
        if (directory.isEmpty()) {
            child<QPushButton>(picker, "Button_No")->click();
            return;
        }
        child<DirListBox>(picker, "DirHd")->setPath(directory);
        child<QPushButton>(picker, "Button_Ok")->click();
    });
}

void FormSetupTest::loadShowsTheDirectories()
{
    // Set to another mode first, so the check below proves that the constructor changes it.
    m_state.PickerMode = ProgramState::PickerModes::AssignScreenshot;
    FormSetup dialog(m_state, m_services->services);

    QCOMPARE(m_state.PickerMode, ProgramState::PickerModes::ChooseDirectory);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("SETTING NEO-GEO"));
    // The size is given in twips, 1440 to the inch: at 96 pixels per inch it comes to 282 by 255
    // pixels. Converting for the dialog avoids fixed pixel numbers.
    QCOMPARE(dialog.size(), Twips::toPixels(QSize(4230, 3825), &dialog));
    QCOMPARE(child<PathLabel>(&dialog, "Label_PathEmu")->path(), dir("emu"));
    QCOMPARE(child<PathLabel>(&dialog, "Label_PathZipRom")->path(), dir("roms"));
    QCOMPARE(child<PathLabel>(&dialog, "Label_ScreenShot")->path(), dir("shots"));
    for (const char* name : browseButtons)
        QCOMPARE(child<QPushButton>(&dialog, name)->toolTip(), QStringLiteral("FIND DIRECTORY"));
    QVERIFY(child<QPushButton>(&dialog, "Button_No")->isEnabled());
}

void FormSetupTest::browseOpensTheNarrowPickerAtItsLabel_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("cancelPicker");

    QTest::newRow("emulator") << 0 << QStringLiteral("Neo*.exe") << dir("emu") << false;
    QTest::newRow("ZIP ROMs") << 1 << QStringLiteral("*.zip") << dir("roms") << false;
    QTest::newRow("screenshots") << 2 << QStringLiteral("*.bmp;*.wmf;*.jpg;*.gif;*.png;*.jpeg")
                                 << dir("shots") << false;
    QTest::newRow("picker cancelled") << 1 << QStringLiteral("*.zip") << dir("roms") << true;
}

void FormSetupTest::browseOpensTheNarrowPickerAtItsLabel()
{
    QFETCH(int, index);
    QFETCH(QString, pattern);
    QFETCH(QString, start);
    QFETCH(bool, cancelPicker);

    // The picker takes its title from the state, so the text set here must turn up in
    // seen.caption.
    m_state.PickerCaption = QStringLiteral("FIND DIRECTORY");
    FormSetup dialog(m_state, m_services->services);
    dialog.show();
    PickerSeen seen;
    answerPicker(cancelPicker ? QString() : dir("other"), &seen);
    // Returns after the picker has closed, so seen is filled and the labels are final in the
    // checks that follow.
    child<QPushButton>(&dialog, browseButtons[index])->click();

    QCOMPARE(seen.pattern, pattern);
    QCOMPARE(seen.mode, 0);
    QCOMPARE(seen.width, FormDir::NarrowWidthTwips);
    QCOMPARE(seen.caption, QStringLiteral("FIND DIRECTORY"));
    // The list box reports its path without the last separator, while labels and state keep it.
    QCOMPARE(seen.start, withoutTrailingSeparator(start));
    // A pick may change its own label and no other. With index 1, label 1 shows other/ while 0 and
    // 2 keep emu/ and shots/; after a cancel all three stay.
    for (int label = 0; label < 3; ++label) {
        const QString shown = child<PathLabel>(&dialog, pathLabels[label])->path();
        const QString original = QStringList{dir("emu"), dir("roms"), dir("shots")}[label];
        QCOMPARE(shown, label == index && !cancelPicker ? dir("other") : original);
    }
    // The directories change only on OK.
    QCOMPARE(m_state.RomDir, dir("roms"));
    QVERIFY(dialog.isVisible());
}

void FormSetupTest::okTakesThePicksAndCancelDropsThem_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("cancel") << false;
}

void FormSetupTest::okTakesThePicksAndCancelDropsThem()
{
    QFETCH(bool, ok);
    // Starts at the opposite of the expected result, so the dialog has to write the value itself:
    // 0 before OK, 1 before cancel.
    m_state.SetupAccepted = ok ? 0 : 1;
    FormSetup dialog(m_state, m_services->services);
    dialog.show();
    PickerSeen seen;
    answerPicker(dir("other"), &seen);
    child<QPushButton>(&dialog, browseButtons[2])->click();
    QCOMPARE(child<PathLabel>(&dialog, "Label_ScreenShot")->path(), dir("other"));

    child<QPushButton>(&dialog, ok ? "Button_Ok" : "Button_No")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_state.SetupAccepted, std::int16_t(ok ? 1 : 0));
    QCOMPARE(m_state.EmulatorDir, dir("emu"));
    QCOMPARE(m_state.RomDir, dir("roms"));
    // The third button was used, so this is the one directory that may differ, and just after OK.
    QCOMPARE(m_state.ScreenshotDir, ok ? dir("other") : dir("shots"));
}

void FormSetupTest::escapeDoesNothingAndACloseRequestCancels()
{
    // Starts as accepted, so the 0 expected below must come from the close request.
    m_state.SetupAccepted = 1;
    FormSetup dialog(m_state, m_services->services);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The title bar offers no close button, but a close request can still arrive from outside and
    // has to be handled.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    PickerSeen seen;
    // A pick is made first, so that there is something for the close request to drop.
    answerPicker(dir("other"), &seen);
    child<QPushButton>(&dialog, browseButtons[1])->click();

    QVERIFY(sendCloseRequest(&dialog));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_state.SetupAccepted, std::int16_t(0));
    QCOMPARE(m_state.RomDir, dir("roms"));
    // Here a close request just cancels the dialog. During validation the same request ends the
    // program, as closeRequestDuringValidationEndsWithoutWriting() shows.
    QVERIFY(!m_state.QuitRequested);
}

void FormSetupTest::validationOffersOnlyOk()
{
    m_state.EmulatorDir = dir("missing");
    // Starts as true, so the test also fails if the handler below never runs.
    bool cancelEnabled = true;
    PickerSeen seen;
    // Two modal windows are stacked: this handler runs while the settings dialog is open and
    // registers the picker's answer before it clicks browse. OK comes last, once the pick is in
    // the label.
    whenModalShown<FormSetup>(this, [&](FormSetup* dialog) {
        cancelEnabled = child<QPushButton>(dialog, "Button_No")->isEnabled();
        answerPicker(dir("other"), &seen);
        child<QPushButton>(dialog, browseButtons[0])->click();
        child<QPushButton>(dialog, "Button_Ok")->click();
    });

    ValidatePaths(m_state, m_services->services);

    QVERIFY(!cancelEnabled);
    // One message in all: the wrong path is reported once, and the picked directory then passes.
    QCOMPARE(m_services->messages.texts(), QStringList{QStringLiteral("Path emulator is wrong")});
    // The missing directory's drive is where the picker started.
    const QString drive = DriveListBox::driveOf(dir("missing"), DriveListBox::mountPoints());
    QCOMPARE(seen.start, withoutTrailingSeparator(drive));
    QCOMPARE(seen.caption, QString());
    QCOMPARE(m_state.EmulatorDir, dir("other"));
    const QString file = m_state.configFile();
    // The accepted directory also goes to the file, under the key NeoGeo and with its last
    // separator.
    QCOMPARE(m_services->ini.ReadIniValue(QStringLiteral("Path"), QStringLiteral("NeoGeo"), file),
             dir("other"));
    // Validation leaves the process in the screenshot folder. Both sides are made canonical
    // because the temporary path may lead through a symbolic link.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
             QFileInfo(dir("shots")).canonicalFilePath());
}

void FormSetupTest::closeRequestDuringValidationEndsWithoutWriting()
{
    // A path that fails validation is needed for the dialog to open at all.
    m_state.RomDir = dir("missing");
    int closes = 0;
    QObject fallbackOwner; // the fallback must not outlive this test when it is not needed
    std::function<void(FormSetup*)> closeIt = [&](FormSetup* dialog) {
        ++closes;
        sendCloseRequest(dialog);
        // Should the dialog come back, the second pass ends the stage through OK.
        whenModalShown<FormSetup>(&fallbackOwner, [](FormSetup* again) {
            child<PathLabel>(again, "Label_PathZipRom")
                ->setPath(QDir::tempPath() + QLatin1Char('/'));
            child<QPushButton>(again, "Button_Ok")->click();
        });
    };
    whenModalShown<FormSetup>(this, closeIt);

    ValidatePaths(m_state, m_services->services);

    QCOMPARE(closes, 1);
    // Validation cannot go on without a valid path, so closing the dialog here asks the program to
    // quit.
    QVERIFY(m_state.QuitRequested);
    QCOMPARE(m_services->messages.texts(), QStringList{QStringLiteral("Path roms is wrong")});
    // Had the dialog come back, the fallback's OK would have put the temporary folder here.
    QCOMPARE(m_state.RomDir, dir("missing"));
    QVERIFY(!QFile::exists(m_state.configFile()));
}

void FormSetupTest::firstRunAcceptedWithoutBrowsing()
{
    // Empty directories stand for a first run, when nothing has been chosen yet.
    m_state.EmulatorDir.clear();
    m_state.RomDir.clear();
    m_state.ScreenshotDir.clear();
    QStringList labels;
    // The labels are read inside the handler because the dialog belongs to CreateConfig() and is
    // reachable only while it is shown.
    whenModalShown<FormSetup>(this, [&](FormSetup* dialog) {
        for (const char* name : pathLabels)
            labels.append(child<PathLabel>(dialog, name)->path());
        child<QPushButton>(dialog, "Button_Ok")->click();
    });

    CreateConfig(m_state, m_services->services);

    // The extra parentheses are needed: QCOMPARE is a macro and would split its arguments at the
    // commas inside the braces.
    QCOMPARE(labels, (QStringList{QString(), QString(), QString()}));
    QFile file(m_state.configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte by byte: the order of the keys, the CRLF line ends, and keys that are present
    // with no value. Empty paths are written as they are, without a message.
    QCOMPARE(file.readAll(), QByteArray("[Path]\r\nNeoGeo=\r\nRoms=\r\nBmp=\r\n"));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormSetupTest::changeDirectoryAboveTheMainWindow()
{
    QWidget mainWindow;
    mainWindow.show();
    QWidget* parentSeen = nullptr;
    // Starts as false, so a dialog that never opened cannot pass the check for an enabled button.
    bool cancelEnabled = false;
    whenModalShown<FormSetup>(this, [&](FormSetup* dialog) {
        parentSeen = dialog->parentWidget();
        cancelEnabled = child<QPushButton>(dialog, "Button_No")->isEnabled();
        child<QPushButton>(dialog, "Button_No")->click();
    });

    // The result is false because the handler cancels the dialog.
    QVERIFY(!runPathSetup(m_state, m_services->services, &mainWindow));

    // Being a child of the main window is what keeps the dialog above it.
    QCOMPARE(parentSeen, &mainWindow);
    QVERIFY(cancelEnabled);
    QCOMPARE(m_state.PickerCaption, QStringLiteral("FIND DIRECTORY"));
    // init() removed the file, so finding the key here shows that it is written even after a
    // cancel, with the directories unchanged.
    QCOMPARE(m_services->ini.ReadIniValue(QStringLiteral("Path"), QStringLiteral("Roms"),
                                          m_state.configFile()),
             dir("roms"));
}

// Widgets need a QApplication, which this macro creates; the variant without a GUI would not do.
QTEST_MAIN(FormSetupTest)
#include "form_setup_test.moc"
