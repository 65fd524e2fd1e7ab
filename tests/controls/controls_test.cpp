/*
 * Drives the form's button, three-valued check box and list box with synthetic keys and clicks,
 * then compares the signals raised, the values and rows reached, and in places the pixels painted.
 * Tests with a data table run once per row of it, and each run builds its own controls, so nothing
 * carries over from one to the next. The last test forks, because the behaviour it checks ends the
 * process.
 */
#include "controls/gui/controls.h"
#include "controls/gui/form_layout.h"
#include "controls/gui/list_box.h"

#include <QComboBox>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class ControlsTest : public QObject
{
    Q_OBJECT
private slots:
    void buttonKeys_data();
    void buttonKeys();
    void checkBoxUserClicksOnlyTickAndClear_data();
    void checkBoxUserClicksOnlyTickAndClear();
    void listSelectionRaisesClick();
    void listTypeAheadJumpsToTheGame();
    void listMouseClickFindsTheEntrySelected();
    void listShowsTitlesThatArriveLater();
    void listMarksLeaveTheRowsTextAlone();
    void misspeltControlEndsTheProgram_data();
    void misspeltControlEndsTheProgram();
};

void ControlsTest::buttonKeys_data()
{
    // Key and modifiers are stored as plain ints here; buttonKeys casts them back to the Qt types.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("clicks");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    // Shift cancels Return but not Space, so the modifier has to be judged together with the key.
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << 1;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
}

void ControlsTest::buttonKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, clicks);
    FormButton button;
    button.show();
    button.setFocus();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // keyClick sends a press and a release, so a button that reacted to both would count 2 here.
    QTest::keyClick(&button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.count(), clicks);
    // With auto-default on, QPushButton itself clicks on Return whatever the modifiers, which
    // would break the Shift+Return row.
    QVERIFY(!button.autoDefault());
    // What the main window relies on to tell a press of PLAY GAME from other keys.
    const QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    // The table holds only 0 or 1 clicks, so one column gives the expected answer for both the
    // real key and this event, which is built but not sent.
    QCOMPARE(FormButton::isPressedBy(press), clicks == 1);
}

void ControlsTest::checkBoxUserClicksOnlyTickAndClear_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("afterClick");
    QTest::newRow("clear ticks") << 0 << 1;
    QTest::newRow("ticked clears") << 1 << 0;
    // Value 2 can be set by the program, but a user's click must leave it and not return to it.
    QTest::newRow("greyed ticks") << 2 << 1;
}

void ControlsTest::checkBoxUserClicksOnlyTickAndClear()
{
    QFETCH(int, start);
    QFETCH(int, afterClick);
    TriStateCheckBox box;
    box.setValue(start);
    QCOMPARE(box.value(), start);
    box.click();
    QCOMPARE(box.value(), afterClick);
    box.click();
    // From the greyed start the values run 2, 1, 0: afterClick is 1, so the second click must give
    // 1 - 1 = 0.
    QCOMPARE(box.value(), 1 - afterClick);
}

void ControlsTest::listSelectionRaisesClick()
{
    ListBox list;
    list.setItems({QStringLiteral("AOF"), QStringLiteral("KOF98"), QStringLiteral("MSLUG")});
    // Attached after setItems, so only signals raised by the selections below are counted.
    QSignalSpy clicks(&list, &ListBox::Click);
    QCOMPARE(list.currentRow(), -1);
    list.setCurrentRow(2);
    QCOMPARE(list.currentRow(), 2);
    list.setCurrentRow(2); // selecting the same entry again still counts
    QCOMPARE(clicks.count(), 2);
    list.setCurrentRow(-1);
    QCOMPARE(list.currentRow(), -1);
    // Row -1 means no selection, and asking for its text gives an empty string.
    QCOMPARE(list.text(-1), QString());
    QCOMPARE(list.text(1), QStringLiteral("KOF98"));
}

void ControlsTest::listTypeAheadJumpsToTheGame()
{
    ListBox list;
    list.setItems({QStringLiteral("AOF"), QStringLiteral("KOF98"), QStringLiteral("MSLUG"),
                   QStringLiteral("MSLUG2")});
    list.show();
    list.setFocus();
    list.setCurrentRow(0);
    QSignalSpy clicks(&list, &ListBox::Click);
    QTest::keyClicks(&list, QStringLiteral("ms"));
    // Lower-case letters match, and the first of the two entries starting with MS wins: row 2, not
    // row 3.
    QCOMPARE(list.currentRow(), 2);
    // The exact number is left open, since each typed letter may select the row again.
    QVERIFY(clicks.count() >= 1);
}

void ControlsTest::listMouseClickFindsTheEntrySelected()
{
    ListBox list;
    list.setItems({QStringLiteral("AOF"), QStringLiteral("KOF98"), QStringLiteral("MSLUG")});
    list.resize(200, 200);
    list.show();
    // The row rectangles used for the clicks are taken only once the window is on the screen and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QList<int> rowsSeen;
    // The row is read inside the handler, so this fails if Click is raised before the current row
    // has changed.
    connect(&list, &ListBox::Click, &list, [&] { rowsSeen.append(list.currentRow()); });
    for (int row : {1, 2, 0}) {
        const QRect area = list.visualRect(list.model()->index(row, 0));
        // An item view gets its mouse events through the viewport, and visualRect is in viewport
        // coordinates.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, area.center());
    }
    QCOMPARE(rowsSeen, (QList<int>{1, 2, 0}));
}

void ControlsTest::listMarksLeaveTheRowsTextAlone()
{
    // A mark is drawn at the row's right end; the row's text, its order and type-ahead are
    // those of the list without marks.
    const StringBlock items{QStringLiteral("AOF"), QStringLiteral("KOF98"),
                            QStringLiteral("MSLUG")};
    ListBoxModel::RowMarks kofMarks = ListBoxModel::Favourite | ListBoxModel::SetProblem;
    ListBox plain;
    ListBox marked;
    // The callback refers to kofMarks in this function, which is declared before both lists and so
    // outlives them.
    marked.setAnnotations({.marks = [&](QStringView entry) {
        return entry == QLatin1String("KOF98") ? kofMarks : ListBoxModel::RowMarks();
    }});
    for (ListBox* list : {&plain, &marked}) {
        list->setItems(items);
        list->resize(200, 120);
        list->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&marked));
    const QAbstractItemModel& model = *marked.model();
    QCOMPARE(model.index(1, 0).data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
             kofMarks);
    QCOMPARE(model.index(0, 0).data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
             ListBoxModel::RowMarks());
    QCOMPARE(model.index(1, 0).data(Qt::DisplayRole).toString(), QStringLiteral("KOF98"));

    const QRect row = marked.visualRect(model.index(1, 0));
    const QImage withMarks = marked.viewport()->grab().toImage();
    const QImage without = plain.viewport()->grab().toImage();
    // The loops below take their bounds from the first image, so equal sizes keep the reads of the
    // second in range.
    QCOMPARE(withMarks.size(), without.size());
    // Grows to the bounding box of the differing pixels: differences at (150, 30) and (160, 35)
    // would give x 150 to 160 and y 30 to 35. Both lists have the same entries and size, so the
    // marks account for the difference.
    QRect changed;
    for (int y = 0; y < withMarks.height(); ++y) {
        for (int x = 0; x < withMarks.width(); ++x) {
            if (withMarks.pixel(x, y) != without.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(!changed.isEmpty(), "no mark drawn");
    QVERIFY2(row.contains(changed), "a mark outside its row");
    // Two marks side by side at the right end, clear of the entry's text at the left.
    QVERIFY2(changed.left() > row.left() + row.width() / 2,
             qPrintable(QString::number(changed.left())));

    marked.setFocus();
    QTest::keyClicks(&marked, QStringLiteral("MS"));
    QCOMPARE(marked.currentRow(), 2);
}

void ControlsTest::listShowsTitlesThatArriveLater()
{
    // The titles of a player's DATs arrive after the list is on the screen: the rows shown
    // must be painted again with them.
    ListBox list;
    QString title = QStringLiteral("Art of Fighting");
    // The title is captured by reference: assigning to it later changes what the callback returns,
    // but the list learns of it only through annotationsChanged.
    list.setAnnotations({.title = [&](QStringView) { return title; },
                         .description = [](QStringView) { return QString(); },
                         .titleShown = true});
    list.setItems({QStringLiteral("AOF"), QStringLiteral("KOF98")});
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    struct PaintCount final : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            // Returning false lets the event go on to the viewport, so counting does not stop the
            // painting.
            return false;
        }
    } count;
    // Delivers events still pending from showing the list before the filter goes in, so that they
    // are not counted as the repaint under test.
    QCoreApplication::processEvents();
    list.viewport()->installEventFilter(&count);
    const QRect rowBefore = list.visualRect(list.model()->index(1, 0));

    title = QStringLiteral("Art of Fighting (my DAT)");
    list.annotationsChanged();
    // A repaint may be delivered later through the event loop, so this keeps processing events
    // until one arrives or the time runs out.
    QTRY_VERIFY(count.paints > 0);
    QCOMPARE(list.model()->index(0, 0).data().toString(),
             QStringLiteral("AOF  Art of Fighting (my DAT)"));
    // The longer title must not move or resize the rows.
    QCOMPARE(list.visualRect(list.model()->index(1, 0)), rowBefore);
}

void ControlsTest::misspeltControlEndsTheProgram_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a name the table does not have") << QByteArray("ComboVidoe");
    // This name is in the table, but as a FormButton, while the test asks for a QComboBox.
    QTest::newRow("a control of another type") << QByteArray("Button_Run");
}

// A window asks its table for each control it keeps: a wrong name must stop the program at
// once, in every build, naming the control, instead of handing back a null pointer.
void ControlsTest::misspeltControlEndsTheProgram()
{
    QFETCH(QByteArray, name);
    QWidget form;
    FormControls controls;
    controls.insert(QStringLiteral("Button_Run"), new FormButton(&form));

    int messages[2];
    QCOMPARE(::pipe(messages), 0);
    // The abort has to happen in a child process, or it would take the whole test run with it; the
    // pipe brings the child's error output back.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Qt's own report and abort, not the test framework's handlers.
        qInstallMessageHandler(nullptr);
        // With the default action restored, abort ends the child by SIGABRT, which the parent can
        // see in the wait status.
        std::signal(SIGABRT, SIG_DFL);
        ::dup2(messages[1], STDERR_FILENO);
        controls.get<QComboBox>(name.constData());
        ::_exit(0); // reached only when get() let the name pass
    }
    ::close(messages[1]);
    // The parent has closed its own write end by now, otherwise read would never report the end.
    // Reading comes before waitpid so that a child with much to say cannot block on a full pipe
    // while the parent waits.
    QByteArray said;
    char buffer[512];
    for (ssize_t got; (got = ::read(messages[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    ::close(messages[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A child that got past get() exits normally with 0, so WIFSIGNALED is false and the test
    // fails, showing what the child wrote.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, said.constData());
    QVERIFY2(said.contains(name), said.constData());
}

// Supplies main with the application object that widgets need; the moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
