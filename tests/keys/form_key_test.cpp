/*
 * Drives the key-setting dialog with synthetic key events and button clicks, then compares three
 * views of the result: the widgets, the shared program state and the bytes of the key file. Each
 * test starts from a fresh temporary directory holding a known 58-byte key file and a fake table
 * of key names. The dialog loads that file into the state, a capture changes the state and the
 * captions, and the file stays as it was until OK is pressed. Most tests show the form without
 * blocking; those for the opening function queue a timer first, because that call returns only
 * after the modal dialog has closed.
 */
#include "close_request.h"
#include "common/program_state.h"
#include "file_size_limit.h"
#include "keys/gui/button_set_key.h"
#include "keys/gui/form_key.h"
#include "test_files.h"
#include "test_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// QKeyEvent::nativeScanCode() on X11 and Wayland: the kernel's key code + 8.
constexpr quint32 native(quint32 evdevCode)
{
    // Kernel code 30 becomes 38 here. The form has to take the 8 off again, so tests can state the
    // plain code they expect in the state and in the file.
    return evdevCode + 8;
}

// These two are used by several tests or stand for a refused key; other rows write the kernel code
// in place, as in native(42).
constexpr quint32 evdevA = 30;
constexpr quint32 evdevF5 = 63;

// The text colour of a button whose key is bound once. A double is recognised by differing from
// this colour, so the test leaves the exact colour of the mark open.
const QColor normalKeyColour(255, 0, 0);

// Player 1: arrows and A S D F, keyboard; player 2: Q W E R Z X and two unbound slots, pad;
// then bytes of the emulator's own.
QByteArray standardKeyFile()
{
    // Bytes 0 to 7 are player 1's slots, 8 to 15 player 2's, 16 and 17 the two control kinds. The
    // offset of a binding is therefore player * 8 + slot: player 2's slot 7 lies at byte 15. A
    // code of 0 means unbound.
    const char bindings[18] = {72, 80, 75, 77, 30, 31, 32, 33, 16, 17, 18, 19, 44, 45, 0, 0, 0, 1};
    QByteArray file(bindings, 18);
    // The tail runs from 0xA0 to 0xC7 and brings the file to 58 bytes. Comparing the whole file
    // after a save shows whether the dialog carried over what lies behind its own 18 bytes.
    for (int index = 0; index < 40; ++index)
        file.append(static_cast<char>(0xA0 + index));
    return file;
}

// In slot order. The first four come from codes 72, 80, 75 and 77, for which the fake name table
// says "8 (TN)" and the like; the form is expected to prefer its own words for these.
const QStringList playerOneCaptions = {
    QStringLiteral("UP"), QStringLiteral("DOWN"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
    QStringLiteral("A"),  QStringLiteral("S"),    QStringLiteral("D"),    QStringLiteral("F")};

QPushButton* keyButton(const QWidget& form, int slot)
{
    // The object name is matched exactly, parentheses included, so slot 4 is found as
    // "OptionKey(4)". Renaming the widgets in the form makes this return null.
    return form.findChild<QPushButton*>(QStringLiteral("OptionKey(%1)").arg(slot));
}

QPushButton* button(const QWidget& form, const char* name)
{
    return form.findChild<QPushButton*>(QLatin1String(name));
}

QGroupBox* frameKey(const QWidget& form)
{
    return form.findChild<QGroupBox*>(QStringLiteral("FrameKey"));
}

QLineEdit* textKey(const QWidget& form)
{
    return form.findChild<QLineEdit*>(QStringLiteral("Text_Key"));
}

QStringList captions(const QWidget& form)
{
    // Slots follow the order of the bytes in the file, and the captions are those of the player
    // shown at the moment.
    QStringList texts;
    for (int slot = 0; slot < 8; ++slot)
        texts.append(keyButton(form, slot)->text());
    return texts;
}

// A key as the window system delivers it, with the native scan code a real keyboard gives;
// QTest::keyClick would give none.
void pressKey(QWidget* target, int key, quint32 nativeScanCode, const QString& text = {})
{
    // sendEvent delivers straight to the target and returns after it was handled, so callers can
    // check the outcome at once without running the event loop. The virtual key and native
    // modifiers stay 0.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, nativeScanCode, 0, 0, text);
    QApplication::sendEvent(target, &press);
    // The release follows even when the press ended the capture and hid the field, as happens with
    // a real keyboard; it must not start or change anything.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, nativeScanCode, 0, 0, text);
    QApplication::sendEvent(target, &release);
}

// Looks at the eight slots alone; the player buttons have a check of their own.
bool keyButtonsEnabled(const QWidget& form)
{
    for (int slot = 0; slot < 8; ++slot) {
        if (!keyButton(form, slot)->isEnabled())
            return false;
    }
    return true;
}

bool playerButtonsEnabled(const QWidget& form)
{
    return button(form, "OptionPlay(0)")->isEnabled() && button(form, "OptionPlay(1)")->isEnabled();
}

// Not the negation of keyButtonsEnabled: it demands that each slot and both player buttons are
// disabled, so a form with just some of them disabled fails both checks.
bool keyButtonsDisabled(const QWidget& form)
{
    for (int slot = 0; slot < 8; ++slot) {
        if (keyButton(form, slot)->isEnabled())
            return false;
    }
    return !button(form, "OptionPlay(0)")->isEnabled() &&
           !button(form, "OptionPlay(1)")->isEnabled();
}

} // namespace

// The tests work on members that init() renews, and each form is a local of its test, so a form is
// gone before the state and services it works with are replaced.
class FormKeyTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the file, messages or state left by another.
    void init();

    void opensOnPlayerOne();
    void controlCaptionFollowsTheKind_data();
    void controlCaptionFollowsTheKind();
    void frameLiesInFrontOfTheRows();

    void capturesAKey_data();
    void capturesAKey();
    void refusedKeysKeepCapturing_data();
    void refusedKeysKeepCapturing();
    void capturesForTheShownPlayer();
    void togglesTheControlKind_data();
    void togglesTheControlKind();
    void marksKeysBoundTwice();

    void closesOnlyThroughItsButtonsAndACloseRequest();
    void okDuringCaptureWritesTheTablesAsTheyStand();
    void failedWriteKeepsTheDialogOpen_data();
    void failedWriteKeepsTheDialogOpen();

    void cancelThenReopenShowsTheFile();
    void noDialogWhenTheKeyFileCannotServe_data();
    void noDialogWhenTheKeyFileCannotServe();

private:
    // Gives the form back even when loading failed; it is shown only when loaded() is true.
    std::unique_ptr<FormKey> openForm();

    // Owned through a pointer so that init() can replace it; replacing it also removes the
    // previous directory and what a test left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
    QString m_keyFile;
};

void FormKeyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The state is reset before the directory is set, since the dialog leaves codes, names, kinds
    // and the current player in it.
    m_state = ProgramState();
    // The trailing slash is needed: the file name is appended to this directory directly.
    m_state.EmulatorDir = m_dir->path() + QLatin1Char('/');
    m_keyFile = m_state.EmulatorDir + QStringLiteral("neoinit.dat");
    writeFile(m_keyFile, standardKeyFile());

    m_services = std::make_unique<TestServices>();
    // What the fake system calls each code. Some names differ on purpose from what the form should
    // show: 42 is "MAIUSC" here and LSHIFT on the button, while 54 keeps "Right Shift" as given.
    // Codes missing here, such as 2 for the digit 1, belong to keys the form refuses.
    m_services->keyNames.names = {
        {1, QStringLiteral("Esc")},         {15, QStringLiteral("Tab")},
        {16, QStringLiteral("Q")},          {17, QStringLiteral("W")},
        {18, QStringLiteral("E")},          {19, QStringLiteral("R")},
        {30, QStringLiteral("A")},          {31, QStringLiteral("S")},
        {32, QStringLiteral("D")},          {33, QStringLiteral("F")},
        {44, QStringLiteral("Z")},          {45, QStringLiteral("X")},
        {63, QStringLiteral("F5")},         {72, QStringLiteral("8 (TN)")},
        {80, QStringLiteral("2 (TN)")},     {75, QStringLiteral("4 (TN)")},
        {77, QStringLiteral("6 (TN)")},     {42, QStringLiteral("MAIUSC")},
        {54, QStringLiteral("Right Shift")}};
}

std::unique_ptr<FormKey> FormKeyTest::openForm()
{
    // show() rather than exec(): the test keeps control and can click, send keys and look at the
    // state between steps. The form writes into m_state itself, which is why tests can read their
    // results there.
    auto form = std::make_unique<FormKey>(m_state, m_services->services);
    if (form->loaded())
        form->show();
    return form;
}

void FormKeyTest::opensOnPlayerOne()
{
    const std::unique_ptr<FormKey> form = openForm();
    QVERIFY(form->loaded());
    QCOMPARE(form->windowTitle(), QStringLiteral("SETTING KEY"));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(captions(*form), playerOneCaptions);
    QCOMPARE(button(*form, "OptionControl")->text(), QStringLiteral("KEY"));
    QVERIFY(button(*form, "OptionPlay(0)")->isChecked());
    QVERIFY(!frameKey(*form)->isVisible());
    QVERIFY(keyButtonsEnabled(*form) && playerButtonsEnabled(*form));
    QCOMPARE(m_state.CurrentPlayer, std::int16_t{0});
    // Both players are loaded at once.
    QCOMPARE(m_state.KeyCodes[1], (std::array<std::int32_t, 8>{16, 17, 18, 19, 44, 45, 0, 0}));
    // Player 2's slot 4 is byte 12, code 44, which the table names Z. Names are thus filled for
    // the player who is not shown, too.
    QCOMPARE(m_state.KeyNames[1][4], QStringLiteral("Z"));
    // Buttons in a QDialog are autoDefault unless told otherwise, and Enter would then press one
    // of them. A button added to the form later has to switch this off as well.
    for (const QPushButton* each : form->findChildren<QPushButton*>())
        QVERIFY2(!each->autoDefault() && !each->isDefault(), qPrintable(each->objectName()));
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormKeyTest::controlCaptionFollowsTheKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("keyboard") << 0 << QStringLiteral("KEY");
    QTest::newRow("pad") << 1 << QStringLiteral("PAD");
    // Kinds other than 0 and 1 are kept as numbers but have no caption of their own. A newly
    // opened dialog has no earlier caption to keep, so the button is empty.
    QTest::newRow("the emulator's 5") << 5 << QString();
    QTest::newRow("the emulator's 255") << 255 << QString();
}

void FormKeyTest::controlCaptionFollowsTheKind()
{
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QByteArray file = standardKeyFile();
    // 255 does not fit a signed char and is stored as the byte 0xFF. The form has to read that
    // byte as unsigned, or the state would hold -1 instead of 255.
    file[16] = static_cast<char>(kind);
    writeFile(m_keyFile, file);
    const std::unique_ptr<FormKey> form = openForm();
    QCOMPARE(button(*form, "OptionControl")->text(), caption);
    QCOMPARE(m_state.ControlKinds[0], std::int16_t(kind));
}

void FormKeyTest::frameLiesInFrontOfTheRows()
{
    const std::unique_ptr<FormKey> form = openForm();
    // A capture is started because the frame is visible only during one. Slot 4 is used so that
    // the covered button, slot 0, is not the one being set.
    keyButton(*form, 4)->click();
    QGroupBox* frame = frameKey(*form);
    QVERIFY(frame->isVisible());
    // The frame covers part of the UP row's key button, and that part shows the frame alone,
    // whatever the button beneath it shows.
    QPushButton* covered = keyButton(*form, 0);
    const QRect overlap = frame->geometry().intersected(covered->geometry());
    QVERIFY(!overlap.isEmpty());
    // childAt returns the topmost child at that point, which may be the frame or something inside
    // it; both count as the frame lying in front.
    QWidget* shown = form->childAt(overlap.center());
    QVERIFY(shown == frame || frame->isAncestorOf(shown));
    const QImage before = form->grab(overlap).toImage();
    // Changes the covered button's text and renders the same area again. If any of the button
    // showed through, the two pictures would differ.
    covered->setText(QStringLiteral("WWWWWWWWWWWW"));
    QCOMPARE(form->grab(overlap).toImage(), before);
}

void FormKeyTest::capturesAKey_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("nativeScanCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("letter") << 4 << int(Qt::Key_A) << native(evdevA) << QStringLiteral("a") << 30
                            << QStringLiteral("A");
    // The two Shift keys share Qt::Key_Shift, so only the native scan code tells them apart: 42
    // against 54.
    QTest::newRow("left Shift") << 5 << int(Qt::Key_Shift) << native(42) << QString() << 42
                                << QStringLiteral("LSHIFT");
    QTest::newRow("right Shift keeps its own code")
        << 5 << int(Qt::Key_Shift) << native(54) << QString() << 54
        << QStringLiteral("Right Shift");
    // The arrow key has kernel code 103 but is stored as 72, the code of keypad 8. Slot 0 already
    // holds 72, so two buttons read UP afterwards; a double is allowed.
    QTest::newRow("Up is keypad 8")
        << 1 << int(Qt::Key_Up) << native(103) << QString() << 72 << QStringLiteral("UP");
    // Code 113 has no counterpart in the key file, so the slot becomes unbound: code 0 and an
    // empty caption. The capture ends all the same.
    QTest::newRow("a key without a code")
        << 2 << int(Qt::Key_VolumeMute) << native(113) << QString() << 0 << QString();
    // In a dialog Escape normally closes the window and Tab moves the focus. During a capture both
    // must reach the field and be bound like other keys.
    QTest::newRow("Escape") << 6 << int(Qt::Key_Escape) << native(1) << QStringLiteral("\x1b") << 1
                            << QStringLiteral("Esc");
    QTest::newRow("Tab") << 7 << int(Qt::Key_Tab) << native(15) << QStringLiteral("\t") << 15
                         << QStringLiteral("Tab");
}

void FormKeyTest::capturesAKey()
{
    QFETCH(int, slot);
    QFETCH(int, key);
    QFETCH(quint32, nativeScanCode);
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, name);
    const std::unique_ptr<FormKey> form = openForm();
    QPushButton* pressed = keyButton(*form, slot);

    // Clicking a slot opens the frame and locks the slots and players, so the target of the
    // capture cannot change. The control kind, OK and cancel stay usable.
    pressed->click();
    QVERIFY(frameKey(*form)->isVisible());
    QVERIFY(pressed->isChecked());
    QVERIFY(keyButtonsDisabled(*form));
    QVERIFY(button(*form, "OptionControl")->isEnabled());
    QVERIFY(button(*form, "Button_Ok")->isEnabled() && button(*form, "Button_No")->isEnabled());
    QCOMPARE(m_state.CurrentKeySlot, std::int16_t(slot));

    // One key press completes the capture; no further confirmation is needed.
    pressKey(textKey(*form), key, nativeScanCode, text);

    // Capture is over: the reset of the button did not start another one.
    QVERIFY(form->isVisible());
    QVERIFY(!frameKey(*form)->isVisible());
    QVERIFY(!pressed->isChecked());
    QVERIFY(keyButtonsEnabled(*form) && playerButtonsEnabled(*form));
    QVERIFY(!m_state.KeyCaptureBusy);
    QVERIFY(textKey(*form)->text().isEmpty());
    // Only the captured slot may differ. Comparing all eight captions also catches a key that
    // landed in a neighbouring slot.
    QStringList expected = playerOneCaptions;
    expected[slot] = name;
    QCOMPARE(captions(*form), expected);
    QCOMPARE(m_state.KeyCodes[0][slot], code);
    QCOMPARE(m_state.KeyNames[0][slot], name);
    // A capture changes memory and display; the file is written by OK.
    QCOMPARE(readFile(m_keyFile), standardKeyFile());
}

void FormKeyTest::refusedKeysKeepCapturing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("nativeScanCode");
    QTest::addColumn<QString>("text");
    // The name table knows code 63 as F5, so this refusal does not come from a missing name.
    QTest::newRow("F5") << int(Qt::Key_F5) << native(evdevF5) << QString();
    QTest::newRow("digit 1") << int(Qt::Key_1) << native(2) << QStringLiteral("1");
    QTest::newRow("digit 4") << int(Qt::Key_4) << native(5) << QStringLiteral("4");
    QTest::newRow("P") << int(Qt::Key_P) << native(25) << QStringLiteral("p");
    QTest::newRow("Enter") << int(Qt::Key_Return) << native(28) << QStringLiteral("\r");
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << native(96) << QStringLiteral("\r");
    QTest::newRow("F1") << int(Qt::Key_F1) << native(59) << QString();
    QTest::newRow("F10") << int(Qt::Key_F10) << native(68) << QString();
    QTest::newRow("F11") << int(Qt::Key_F11) << native(87) << QString();
    QTest::newRow("F12") << int(Qt::Key_F12) << native(88) << QString();
}

void FormKeyTest::refusedKeysKeepCapturing()
{
    QFETCH(int, key);
    QFETCH(quint32, nativeScanCode);
    QFETCH(QString, text);
    const std::unique_ptr<FormKey> form = openForm();
    keyButton(*form, 0)->click();

    // A refused key leaves the capture running: the frame stays, slot 0 keeps code 72 and the
    // field is empty again, so no typed character remains in it.
    pressKey(textKey(*form), key, nativeScanCode, text);
    QVERIFY(form->isVisible());
    QVERIFY(frameKey(*form)->isVisible());
    QVERIFY(keyButton(*form, 0)->isChecked());
    QVERIFY(keyButtonsDisabled(*form));
    QVERIFY(textKey(*form)->text().isEmpty());
    QCOMPARE(m_state.KeyCodes[0][0], 72);
    QCOMPARE(captions(*form), playerOneCaptions);

    // The same capture, without another click on the slot, now takes an accepted key. Slot 4 holds
    // code 30 already, which is no reason to refuse it.
    pressKey(textKey(*form), Qt::Key_A, native(evdevA), QStringLiteral("a"));
    QVERIFY(!frameKey(*form)->isVisible());
    QCOMPARE(m_state.KeyCodes[0][0], 30);
    QCOMPARE(keyButton(*form, 0)->text(), QStringLiteral("A"));
}

void FormKeyTest::capturesForTheShownPlayer()
{
    const std::unique_ptr<FormKey> form = openForm();
    // Switching the player reloads captions and control kind from the state. Player 2's last two
    // slots have code 0 and show nothing.
    button(*form, "OptionPlay(1)")->click();
    QCOMPARE(m_state.CurrentPlayer, std::int16_t{1});
    QCOMPARE(captions(*form),
             (QStringList{QStringLiteral("Q"), QStringLiteral("W"), QStringLiteral("E"),
                          QStringLiteral("R"), QStringLiteral("Z"), QStringLiteral("X"), QString(),
                          QString()}));
    QCOMPARE(button(*form, "OptionControl")->text(), QStringLiteral("PAD"));

    keyButton(*form, 0)->click();
    // The player cannot change under a capture.
    button(*form, "OptionPlay(0)")->click();
    // The click on the disabled button had no effect, so the Escape below goes to player 2:
    // KeyCodes[1][0] becomes 1 and player 1's 72 is untouched.
    QCOMPARE(m_state.CurrentPlayer, std::int16_t{1});
    pressKey(textKey(*form), Qt::Key_Escape, native(1));
    QCOMPARE(m_state.KeyCodes[1][0], 1);
    QCOMPARE(m_state.KeyCodes[0][0], 72);

    button(*form, "OptionPlay(0)")->click();
    QCOMPARE(captions(*form), playerOneCaptions);
    QCOMPARE(button(*form, "OptionControl")->text(), QStringLiteral("KEY"));
}

void FormKeyTest::togglesTheControlKind_data()
{
    QTest::addColumn<int>("playerOneKind");
    QTest::addColumn<int>("playerTwoKind");
    QTest::addColumn<int>("shownPlayer");
    QTest::addColumn<QString>("captionBefore");
    QTest::addColumn<QString>("captionAfter");
    // Both kind bytes, player 1 first. Rows containing a zero byte pass the length 2, since a
    // QByteArray made from a plain string would end at the zero.
    QTest::addColumn<QByteArray>("writtenKinds");
    QTest::newRow("keyboard to pad")
        << 0 << 1 << 0 << QStringLiteral("KEY") << QStringLiteral("PAD") << QByteArray("\x01\x01");
    QTest::newRow("pad to keyboard") << 0 << 1 << 1 << QStringLiteral("PAD")
                                     << QStringLiteral("KEY") << QByteArray("\x00\x00", 2);
    // The toggle goes by the caption, not by the stored number: anything but PAD turns into PAD,
    // kind 1. With an empty caption, kind 5 therefore becomes 1.
    QTest::newRow("fresh dialog, player 1 of kind 5")
        << 5 << 0 << 0 << QString() << QStringLiteral("PAD") << QByteArray("\x01\x00", 2);
    // Kind 5 brings no caption, so the PAD from player 1 stays on the button when player 2 is
    // shown. The click then turns PAD into KEY and writes 0 for player 2, while player 1 keeps 1.
    QTest::newRow("kind 5 after a pad keeps PAD, and a click means keyboard")
        << 1 << 5 << 1 << QStringLiteral("PAD") << QStringLiteral("KEY")
        << QByteArray("\x01\x00", 2);
    QTest::newRow("kind 5 after a keyboard keeps KEY, and a click means pad")
        << 0 << 5 << 1 << QStringLiteral("KEY") << QStringLiteral("PAD")
        << QByteArray("\x00\x01", 2);
    // Player 1's 5 has not been toggled, so it returns to the file unchanged, although the dialog
    // has no caption for it.
    QTest::newRow("the other player's kind 5 is written back")
        << 5 << 0 << 1 << QStringLiteral("KEY") << QStringLiteral("PAD") << QByteArray("\x05\x01");
}

void FormKeyTest::togglesTheControlKind()
{
    QFETCH(int, playerOneKind);
    QFETCH(int, playerTwoKind);
    QFETCH(int, shownPlayer);
    QFETCH(QString, captionBefore);
    QFETCH(QString, captionAfter);
    QFETCH(QByteArray, writtenKinds);
    QByteArray file = standardKeyFile();
    file[16] = static_cast<char>(playerOneKind);
    file[17] = static_cast<char>(playerTwoKind);
    writeFile(m_keyFile, file);
    const std::unique_ptr<FormKey> form = openForm();
    // The form opens on player 1, so kind 5 of player 2 is met with player 1's caption still on
    // the button. The rows that keep a caption depend on this order.
    if (shownPlayer == 1)
        button(*form, "OptionPlay(1)")->click();
    QPushButton* control = button(*form, "OptionControl");
    QCOMPARE(control->text(), captionBefore);

    control->click();
    QCOMPARE(control->text(), captionAfter);
    QCOMPARE(readFile(m_keyFile), file); // nothing is written before OK

    button(*form, "Button_Ok")->click();
    QVERIFY(!form->isVisible());
    QByteArray expected = file;
    // Replaces bytes 16 and 17 alone; bindings and the emulator's tail must come back exactly as
    // they were read.
    expected.replace(16, 2, writtenKinds);
    QCOMPARE(readFile(m_keyFile), expected);
}

void FormKeyTest::marksKeysBoundTwice()
{
    QByteArray file = standardKeyFile();
    // Byte 9 is player 2's slot 1. Player 1's slot 4 has code 30 as well, so the double spans both
    // players and must show although only one of them is visible.
    file[9] = 30; // player 2's DOWN is player 1's FIRE 1
    writeFile(m_keyFile, file);
    const std::unique_ptr<FormKey> form = openForm();
    const auto marked = [&form](int slot) {
        return keyButton(*form, slot)->palette().color(QPalette::ButtonText) != normalKeyColour;
    };
    QVERIFY(marked(4));
    QCOMPARE(keyButton(*form, 4)->toolTip(), QStringLiteral("SAME KEY AS PLAYER 2 DOWN"));
    QVERIFY(!marked(0));
    QVERIFY(keyButton(*form, 0)->toolTip().isEmpty());
    QCOMPARE(keyButton(*form, 0)->palette().color(QPalette::ButtonText), normalKeyColour);

    // A capture that makes a double shows at once; nothing is refused.
    keyButton(*form, 0)->click();
    // Code 30 now sits in three places: player 1's slots 0 and 4 and player 2's slot 1. The tip on
    // slot 0 names the other two, player 1's first, and leaves itself out.
    pressKey(textKey(*form), Qt::Key_A, native(evdevA), QStringLiteral("a"));
    QCOMPARE(m_state.KeyCodes[0][0], 30);
    QVERIFY(marked(0));
    QCOMPARE(keyButton(*form, 0)->toolTip(),
             QStringLiteral("SAME KEY AS PLAYER 1 FIRE 1, PLAYER 2 DOWN"));

    // Unbound slots (code 0) are not doubles of each other.
    button(*form, "OptionPlay(1)")->click();
    QVERIFY(marked(1));
    QVERIFY(!marked(6) && !marked(7));

    // Rebinding undoes the mark.
    keyButton(*form, 1)->click();
    // Code 15 is bound nowhere else, so player 2's slot 1 loses its mark and its tip, even though
    // the two slots of player 1 still share code 30.
    pressKey(textKey(*form), Qt::Key_Tab, native(15));
    QVERIFY(!marked(1));
    QVERIFY(keyButton(*form, 1)->toolTip().isEmpty());
}

void FormKeyTest::closesOnlyThroughItsButtonsAndACloseRequest()
{
    const std::unique_ptr<FormKey> form = openForm();
    // Escape and a direct call of reject() are the usual ways out of a QDialog; the form has to
    // ignore both.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    form->reject();
    QVERIFY(form->isVisible());

    // Neither button is the default: Enter where no button has the focus presses nothing.
    QWidget* label = form->findChild<QWidget*>(QStringLiteral("Label1(8)"));
    QVERIFY(label);
    // A label does not use Enter, so the key travels up to the dialog, which would press a default
    // button if there were one. The hidden frame shows that no slot was pressed either.
    QTest::keyClick(label, Qt::Key_Return);
    QTest::keyClick(form.get(), Qt::Key_Enter);
    QVERIFY(form->isVisible());
    QVERIFY(!frameKey(*form)->isVisible());

    // Enter presses the focused button, as Space does.
    button(*form, "Button_No")->setFocus();
    QTest::keyClick(button(*form, "Button_No"), Qt::Key_Return);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QCOMPARE(readFile(m_keyFile), standardKeyFile());

    // The window manager's close request is cancel, also in the middle of a capture: the
    // binding just made is thrown away with the rest.
    const std::unique_ptr<FormKey> again = openForm();
    keyButton(*again, 0)->click();
    // This binding is complete, and the next click starts a second capture. Closing must drop
    // both, leaving the file as it was.
    pressKey(textKey(*again), Qt::Key_Q, native(16));
    keyButton(*again, 1)->click();
    QVERIFY(sendCloseRequest(again.get()));
    QVERIFY(!again->isVisible());
    QCOMPARE(again->result(), int(QDialog::Rejected));
    QCOMPARE(readFile(m_keyFile), standardKeyFile());
}

void FormKeyTest::okDuringCaptureWritesTheTablesAsTheyStand()
{
    // Mode 0640 differs from what a newly created file would commonly get, so a save that replaced
    // the file without copying its permissions would show in the last check.
    QVERIFY(QFile::setPermissions(m_keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup));
    const std::unique_ptr<FormKey> form = openForm();
    keyButton(*form, 2)->click();
    pressKey(textKey(*form), Qt::Key_Escape, native(1));
    button(*form, "OptionPlay(1)")->click();
    keyButton(*form, 7)->click();
    pressKey(textKey(*form), Qt::Key_Shift, native(54));
    keyButton(*form, 3)->click(); // still capturing when OK is pressed

    button(*form, "Button_Ok")->click();
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QByteArray expected = standardKeyFile();
    // Player 1's slot 2 is byte 2 and now holds Escape, code 1. Player 2's slot 7 is byte 8 + 7 =
    // 15 and holds right Shift, code 54. The capture still open for slot 3 adds nothing, so byte
    // 11 stays 19.
    expected[2] = 1;
    expected[15] = 54;
    QCOMPARE(readFile(m_keyFile), expected);
    // Qt reports the current user's rights in addition to the owner's, hence the User flags that
    // were not set above.
    QCOMPARE(QFile::permissions(m_keyFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                QFileDevice::ReadGroup);
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormKeyTest::failedWriteKeepsTheDialogOpen_data()
{
    // Names what happens to the file after the dialog has loaded it. The messages keep %1 open
    // because the path is known only once init() has run for the row.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("read-only key file")
        << QStringLiteral("read-only")
        << QStringLiteral("Key file %1 could not be written: it is read-only");
    QTest::newRow("full disk") << QStringLiteral("size limit")
                               << QStringLiteral(
                                      "Key file %1 could not be written: File too large");
    QTest::newRow("vanished meanwhile")
        << QStringLiteral("delete") << QStringLiteral("Key file %1 not found");
    QTest::newRow("shrunk meanwhile")
        << QStringLiteral("shrink")
        << QStringLiteral("Key file %1 is too short: 4 bytes, at least 18 needed");
}

void FormKeyTest::failedWriteKeepsTheDialogOpen()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    const std::unique_ptr<FormKey> form = openForm();
    keyButton(*form, 0)->click();
    // An unsaved change that has to survive the failed save; it is looked for again on the button
    // and, after the second OK, in the file.
    pressKey(textKey(*form), Qt::Key_A, native(evdevA), QStringLiteral("a"));

    // Empty unless the row needs it. With a limit of 20 bytes the 58-byte file cannot be written
    // whole, which the system reports as "File too large".
    std::unique_ptr<FileSizeLimit> sizeLimit;
    if (change == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(m_keyFile, QFileDevice::ReadOwner));
    else if (change == QLatin1String("size limit"))
        sizeLimit = std::make_unique<FileSizeLimit>(20);
    else if (change == QLatin1String("delete"))
        QVERIFY(QFile::remove(m_keyFile));
    else if (change == QLatin1String("shrink"))
        QVERIFY(QFile::resize(m_keyFile, 4));
    // Read after the change, so the comparison below asks whether the failed save left the file in
    // just that condition, without a partial write.
    const QByteArray onDisk = readFile(m_keyFile);

    button(*form, "Button_Ok")->click();
    // The limit is lifted right after the click, so that it cannot disturb the later steps, which
    // write a full-sized file.
    sizeLimit.reset();
    QCOMPARE(m_services->messages.shown.size(), 1);
    QCOMPARE(m_services->messages.shown.first().text, message.arg(m_keyFile));
    QCOMPARE(m_services->messages.shown.first().style, MessageService::Critical);
    QVERIFY(form->isVisible());
    QCOMPARE(readFile(m_keyFile), onDisk);
    QCOMPARE(keyButton(*form, 0)->text(), QStringLiteral("A"));

    // Once the file is usable again, the same OK saves what the user set.
    QFile::remove(m_keyFile);
    writeFile(m_keyFile, standardKeyFile());
    button(*form, "Button_Ok")->click();
    QVERIFY(!form->isVisible());
    // Byte 0 is 30, the key captured before the failure, not the 72 just put on disk: the second
    // OK saves from memory.
    QCOMPARE(readFile(m_keyFile).at(0), char(30));
}

void FormKeyTest::cancelThenReopenShowsTheFile()
{
    QStringList shownOnReopen;
    bool edited = false;
    // Queued before the dialog exists. The timer fires in the event loop that the modal dialog
    // runs, so the lambda acts on the open dialog and ends it with the cancel button.
    QTimer::singleShot(0, this, [&] {
        auto* form = qobject_cast<FormKey*>(QApplication::activeModalWidget());
        QVERIFY(form);
        keyButton(*form, 0)->click();
        pressKey(textKey(*form), Qt::Key_A, native(evdevA), QStringLiteral("a"));
        button(*form, "OptionControl")->click();
        // Read inside the lambda, as the form cannot be reached after the call. It also proves
        // that the lambda ran to this point, since a failed QVERIFY in it leaves only the lambda.
        edited = keyButton(*form, 0)->text() == QLatin1String("A");
        button(*form, "Button_No")->click();
    });
    ButtonSetKey_Click(m_state, m_services->services, nullptr);
    QVERIFY(edited);
    QCOMPARE(readFile(m_keyFile), standardKeyFile());
    QCOMPARE(m_state.KeyCodes[0][0], 30); // the cancelled edit stays in memory until the next load

    QTimer::singleShot(0, this, [&] {
        auto* form = qobject_cast<FormKey*>(QApplication::activeModalWidget());
        QVERIFY(form);
        // The captions are collected before cancelling and compared later. Code 30 and the toggled
        // kind are still in memory at this moment, so seeing UP and KEY proves that opening read
        // the file again.
        shownOnReopen = captions(*form);
        shownOnReopen.append(button(*form, "OptionControl")->text());
        button(*form, "Button_No")->click();
    });
    ButtonSetKey_Click(m_state, m_services->services, nullptr);
    QStringList expected = playerOneCaptions;
    expected.append(QStringLiteral("KEY"));
    QCOMPARE(shownOnReopen, expected);
    QCOMPARE(m_state.KeyCodes[0][0], 72);
    QCOMPARE(m_state.ControlKinds[0], std::int16_t{0});
    QVERIFY(m_services->messages.shown.isEmpty());
}

void FormKeyTest::noDialogWhenTheKeyFileCannotServe_data()
{
    // Either a word for a special case or a number, which is the length to which the standard file
    // is cut. The 17-byte row is one short of the 18 bytes the dialog needs.
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringLiteral("missing")
                             << QStringLiteral("Key file %1 not found");
    QTest::newRow("empty") << QStringLiteral("0")
                           << QStringLiteral(
                                  "Key file %1 is too short: 0 bytes, at least 18 needed");
    QTest::newRow("17 bytes") << QStringLiteral("17")
                              << QStringLiteral("Key file %1 is too short: 17 bytes, at least 18 "
                                                "needed");
    QTest::newRow("a directory in its place")
        << QStringLiteral("directory")
        << QStringLiteral("Key file %1 could not be read: it is a directory");
    QTest::newRow("a FIFO in its place")
        << QStringLiteral("fifo") << QStringLiteral("Key file %1 not found");
    // 3 * 2^30 is 3221225472 bytes, against an upper limit of 1048576. The size has to be judged
    // before reading, or the program would load gigabytes.
    QTest::newRow("sparse 3 GB") << QStringLiteral("3 GB")
                                 << QStringLiteral("Key file %1 is 3221225472 bytes, far more than "
                                                   "a key file holds (at most 1048576): it is "
                                                   "left as it is");
}

void FormKeyTest::noDialogWhenTheKeyFileCannotServe()
{
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    QVERIFY(QFile::remove(m_keyFile));
    const QByteArray path = QFile::encodeName(m_keyFile);
    if (setUp == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(m_keyFile));
    } else if (setUp == QLatin1String("fifo")) {
        // Opening a FIFO for reading waits for a writer, so the program has to recognise it
        // without opening it.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (setUp == QLatin1String("3 GB")) {
        // Bindings first, then the emulator's part, sparse up to 3 GB: only its head and its
        // size are compared afterwards.
        writeFile(m_keyFile, standardKeyFile());
        // Growing with truncate leaves a hole, so hardly any disk space is used. The LL matters: 3
        // << 30 does not fit a 32-bit int.
        QCOMPARE(::truncate(path.constData(), 3LL << 30), 0);
    } else if (setUp != QLatin1String("missing")) {
        writeFile(m_keyFile, standardKeyFile().left(setUp.toInt()));
    }
    // The file's size and its first kilobyte stand for it (a FIFO's are empty).
    const auto contents = [&] {
        QFile file(m_keyFile);
        const QFileInfo info(m_keyFile);
        // isFile() is asked first and stops the expression for a directory or FIFO, so this helper
        // cannot block on opening one. A 17-byte file gives "17:" followed by its bytes.
        const QByteArray head =
            info.isFile() && file.open(QIODevice::ReadOnly) ? file.read(1024) : QByteArray();
        return QByteArray::number(info.size()) + ':' + head;
    };
    const QByteArray before = contents();
    // A missing and an empty file both give "0:" above, so the list of names is compared too.
    // Hidden entries are included to catch a temporary file left behind.
    const QStringList entries =
        QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden);

    // Should a dialog open after all, close it so that the test can fail instead of hang.
    bool dialogShown = false;
    // A local timer, unlike the single shots in the previous test: if no dialog opens, it is
    // destroyed with the function and its lambda does not run later on variables that are gone.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&dialogShown] {
        if (auto* form = qobject_cast<FormKey*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            button(*form, "Button_No")->click();
        }
    });
    guard.start(0);
    // Expected to report the problem through the message service and return at once, without a
    // nested event loop in which the guard could fire.
    ButtonSetKey_Click(m_state, m_services->services, nullptr);

    QVERIFY(!dialogShown);
    QCOMPARE(m_services->messages.shown.size(), 1);
    QCOMPARE(m_services->messages.shown.first().text, message.arg(m_keyFile));
    QCOMPARE(m_services->messages.shown.first().style, MessageService::Critical);
    // The refused file must be neither repaired nor replaced: size, beginning and directory
    // listing are the same as before the call.
    QCOMPARE(contents(), before);
    QCOMPARE(QDir(m_state.EmulatorDir).entryList(QDir::AllEntries | QDir::Hidden), entries);
}

// Supplies main() with a QApplication, which the widgets need. The generated moc code is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FormKeyTest)
#include "form_key_test.moc"
