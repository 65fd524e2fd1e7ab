/*
 * Writes small ROM folders and a reference DAT, opens the main window over them and compares what
 * its set check reports: the marks and descriptions of the rows, the CHECK SETS window, and the
 * text added when a game fails to start. openChecked prepares the folder and returns the window
 * once the check has ended. CHECK SETS is modal and blocks the key event that opens it, so
 * answerCheckSets has to be armed first; its timer works the window from inside and leaves the
 * findings in a CheckSetsSeen, which the test compares afterwards. init gives every data row a new
 * folder, state and services.
 */
#include "common/program_state.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_check.h"
#include "games/gui/form_main.h"
#include "test_archives.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_processes.h"
#include "test_services.h"
#include "test_sets.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// What CHECK SETS showed when the test was done with it.
struct CheckSetsSeen
{
    // Stays false when the window did not appear in time; the tests wait for it before they
    // compare the other fields.
    bool shown = false;
    QString counts;
    QString reference;
    QString sets;
    QString deep;
    bool deepEnabled = false;
    bool cancelEnabled = false;
    QString copied;
};

// Answers CHECK SETS from inside its own event loop: begin runs once when it is shown, then
// every few milliseconds finished is asked whether the test is done with it; either way it is
// closed with CLOSE after what it shows is noted (after a minute at the most).
void answerCheckSets(QObject* context, CheckSetsSeen& seen, std::function<void(FormCheck*)> begin,
                     std::function<bool(FormCheck*)> finished)
{
    // The timer outlives this call, which returns at once. The clock and the flag are therefore
    // shared with the lambda by value, while seen is held by reference and has to live until the
    // timer has stopped.
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    auto begun = std::make_shared<bool>(false);
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [=, &seen] {
        auto* form = qobject_cast<FormCheck*>(QApplication::activeModalWidget());
        // Until the window is up each tick just returns. After a minute the timer gives up and
        // leaves shown false, so the test fails at its own wait instead of hanging.
        if (!form || !form->isVisible()) {
            if (clock->elapsed() > 60000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // The flag is set before begin runs, so a tick arriving while begin is at work could not
        // start it a second time.
        if (!*begun) {
            *begun = true;
            if (begin)
                begin(form);
        }
        // With an empty finished the window is noted and closed on the first tick that sees it.
        // The time limit lets a check that does not end be closed as well, with whatever it shows
        // by then.
        if (finished && !finished(form) && clock->elapsed() < 60000)
            return;
        // Stopped first, so that no further tick handles the same window. The deletion is deferred
        // because this code runs in the timer's own signal.
        timer->stop();
        timer->deleteLater();
        seen.shown = true;
        seen.counts = form->findChild<QLabel*>(QStringLiteral("Label_Counts"))->text();
        seen.reference = form->findChild<QLabel*>(QStringLiteral("Label_Reference"))->text();
        seen.sets = form->findChild<QPlainTextEdit*>(QStringLiteral("Text_Sets"))->toPlainText();
        seen.deep = form->findChild<QLabel*>(QStringLiteral("Label_Deep"))->text();
        seen.deepEnabled =
            form->findChild<QPushButton*>(QStringLiteral("Button_Deep"))->isEnabled();
        seen.cancelEnabled =
            form->findChild<QPushButton*>(QStringLiteral("Button_Cancel"))->isEnabled();
        // Copied while the window is still open, after its texts are noted, so that the test can
        // compare the clipboard with exactly those texts.
        form->findChild<QPushButton*>(QStringLiteral("Button_Copy"))->click();
        seen.copied = QGuiApplication::clipboard()->text();
        // Closing ends the modal loop and lets the sendKey call that opened the window return.
        form->findChild<QPushButton*>(QStringLiteral("Button_No"))->click();
    });
    timer->start();
}

// The name is the widget's object name, not the label the user reads.
QPushButton* buttonOf(FormCheck* form, const char* name)
{
    return form->findChild<QPushButton*>(QString::fromUtf8(name));
}

QString deepText(FormCheck* form)
{
    return form->findChild<QLabel*>(QStringLiteral("Label_Deep"))->text();
}

} // namespace

class FormCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void setThatWillNotPlayIsMarkedAndSaysWhy_data();
    void setThatWillNotPlayIsMarkedAndSaysWhy();
    void checkSetsShowsEverySetAndTheCounts_data();
    void checkSetsShowsEverySetAndTheCounts();
    void deepCheckFindsADamagedMember();
    void deepCheckIsCancelled();
    void failedStartAddsTheSetsProblem_data();
    void failedStartAddsTheSetsProblem();

private:
    // The window over the ROM folder of lines (TestSets::writeFolder) and the test DAT, shown,
    // once its set check is done.
    std::unique_ptr<Form_Main> openChecked(const QStringList& lines, Services& services);
    // For the tests that start no game; failedStartAddsTheSetsProblem passes its own services,
    // with a launcher, to the other overload.
    std::unique_ptr<Form_Main> openChecked(const QStringList& lines)
    {
        return openChecked(lines, m_services->services);
    }
    static ListBox* listOf(Form_Main& window)
    {
        return window.findChild<ListBox*>(QStringLiteral("ListGame"));
    }
    // Gives -1 for a game that is not listed. The model index made from that is invalid and its
    // data empty, so the comparisons that follow fail.
    static int rowOf(Form_Main& window, const QString& game)
    {
        return listOf(window)->items().indexOf(game);
    }
    // sendEvent delivers at once and returns after the handler has. A key that opens a modal
    // window or a menu therefore blocks here until that is closed, and whatever is to answer it
    // must be set up before.
    static void sendKey(QWidget* target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    ProgramState m_state;
};

void FormCheckTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeInstallation(m_dir->path() + QLatin1Char('/'), m_state);
    // A failed check inside a helper leaves only the helper, so the failure has to be asked for
    // here before going on.
    if (QTest::currentTestFailed())
        return;
    m_services = std::make_unique<TestServices>();
}

std::unique_ptr<Form_Main> FormCheckTest::openChecked(const QStringList& lines, Services& services)
{
    // The folder and the DAT must be complete before the window is made, since its check reads
    // them. An empty list adds no archives, which lets a test prepare the folder itself and pass
    // {}.
    TestSets::writeFolder(m_state.RomDir, lines);
    writeFile(m_state.RomDir + QStringLiteral("sets.dat"), TestSets::dat());
    auto window = std::make_unique<Form_Main>(m_state, services);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    // On failure the QTRY macro executes a plain return, which a function with a return value does
    // not allow; the lambda takes it. After a timeout the window is still returned, but the test
    // is already marked as failed.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!window->setCheckRunning(), 30000); }();
    return window;
}

void FormCheckTest::setThatWillNotPlayIsMarkedAndSaysWhy_data()
{
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QString>("game");
    QTest::addColumn<QStringList>("lines"); // the row's description ends with them; none: good

    const QString bios = TestSets::goodBios();
    QTest::newRow("good") << QStringList{bios, u"alpha.zip: a-p1 a-c1"_s} << u"ALPHA"_s
                          << QStringList();
    // A ROM for which no good dump exists cannot be supplied by anybody, so its absence is no
    // problem: no mark and no lines are expected.
    QTest::newRow("best available: a ROM without a good dump missing")
        << QStringList{bios, u"nodump.zip: n-p1"_s} << u"NODUMP"_s << QStringList();
    QTest::newRow("a clone without its parent")
        << QStringList{bios, u"alphab.zip: ab-p1"_s} << u"ALPHAB"_s
        << QStringList{u"Set alphab.zip: needs alpha.zip (its parent), not found"_s,
                       u"To mend it: needs alpha.zip, its parent"_s};
    // One changed byte keeps the length but not the CRC. a-c1 is right, so the count in the advice
    // is 1.
    QTest::newRow("a byte flipped")
        << QStringList{bios, u"alpha.zip: a-p1=flip a-c1"_s} << u"ALPHA"_s
        << QStringList{u"Set alpha.zip: bad"_s,
                       u"To mend it: 1 ROM missing or wrong: get the set for Test Sets (7)"_s};
    // The one folder here without neogeo.zip; having a single archive, it also skips the check of
    // the BIOS row at the end of the test.
    QTest::newRow("the BIOS missing")
        << QStringList{u"alpha.zip: a-p1 a-c1"_s} << u"ALPHA"_s
        << QStringList{u"Set alpha.zip: needs neogeo.zip (the BIOS), not found"_s,
                       u"To mend it: needs neogeo.zip, the BIOS"_s};
    QTest::newRow("not an archive")
        << QStringList{bios, u"alpha.zip: !garbage"_s} << u"ALPHA"_s
        << QStringList{u"To mend it: not a readable archive: get alpha.zip again"_s};
}

void FormCheckTest::setThatWillNotPlayIsMarkedAndSaysWhy()
{
    QFETCH(QStringList, folder);
    QFETCH(QString, game);
    QFETCH(QStringList, lines);
    const auto window = openChecked(folder);
    QVERIFY(window);
    ListBox* list = listOf(*window);
    // The marks change nothing of the rows' text.
    QCOMPARE(list->count(), folder.size());
    const QModelIndex row = list->model()->index(rowOf(*window, game), 0);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), game);
    const auto marks = row.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>();
    // The mark and the lines go together: SetProblem is expected exactly when the row has lines to
    // show.
    QCOMPARE(marks.testFlag(ListBoxModel::SetProblem), !lines.isEmpty());
    const QString description = row.data(Qt::ToolTipRole).toString();
    // Screen readers get the same text as the tooltip.
    QCOMPARE(row.data(Qt::AccessibleDescriptionRole).toString(), description);
    if (lines.isEmpty()) {
        QVERIFY2(!description.contains(u"Set "_s), qPrintable(description));
    } else {
        // Its own lines, after the title (what was played may follow).
        QVERIFY2(description.contains(u'\n' + lines.join(u'\n')), qPrintable(description));
    }
    // The BIOS beside it is good, and not marked.
    if (folder.size() > 1) {
        const QModelIndex neogeo = list->model()->index(rowOf(*window, u"NEOGEO"_s), 0);
        QCOMPARE(neogeo.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
                 ListBoxModel::RowMarks());
    }
}

void FormCheckTest::checkSetsShowsEverySetAndTheCounts_data()
{
    QTest::addColumn<QString>("opening"); // "F7", "the Menu key's menu"
    QTest::newRow("F7") << u"F7"_s;
    QTest::newRow("the game list's menu") << u"menu"_s;
}

void FormCheckTest::checkSetsShowsEverySetAndTheCounts()
{
    QFETCH(QString, opening);
    const auto window =
        openChecked({TestSets::goodBios(), u"alpha.zip: a-p1 a-c1"_s, u"alphab.zip: ab-p1=short"_s,
                     u"nodump.zip: n-p1"_s, u"junk.zip: !garbage"_s, u"unknown.zip: x-p1"_s});
    QVERIFY(window);
    CheckSetsSeen seen;
    // No begin and no finished: the window is noted as it first appears, before any deep check.
    answerCheckSets(this, seen, {}, {});
    if (opening == u"F7"_s) {
        sendKey(listOf(*window), Qt::Key_F7);
    } else {
        // The menu is a popup of its own loop: its item is chosen from a timer.
        QTimer::singleShot(50, this, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    // Found by object name, so the wording of the menu item can change without
                    // breaking the test.
                    if (action->objectName() == u"CheckSets"_s)
                        action->trigger();
                }
                menu->close();
            }
        });
        sendKey(listOf(*window), Qt::Key_Menu);
    }
    QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 20000);
    // alpha and neogeo are good, nodump is best available, alphab is bad, junk is not readable and
    // unknown is not known: 2 + 1 + 1 + 1 + 1 = 6. The last part is left out when it is zero, as
    // the counts of the deep check show.
    QCOMPARE(seen.counts,
             u"6 sets: 2 good, 1 best available, 1 bad, 1 not readable, 1 not known"_s);
    QCOMPARE(seen.reference, u"Checked against Test Sets (7)."_s);
    // Every set in the list's order, each problem below it.
    const QStringList sets = seen.sets.split(u'\n');
    QCOMPARE(sets.value(0), u"alpha: good"_s);
    QCOMPARE(sets.value(1), u"alphab: bad"_s);
    QVERIFY2(sets.value(2).startsWith(u"  ab-p1: INCORRECT LENGTH"_s), qPrintable(seen.sets));
    QVERIFY2(sets.value(3).startsWith(u"junk: not a readable archive: "_s), qPrintable(seen.sets));
    QCOMPARE(sets.value(4), u"neogeo: good (the BIOS)"_s);
    QCOMPARE(sets.value(5), u"nodump: best available"_s);
    QCOMPARE(sets.value(6), u"unknown: not a set the reference knows"_s);
    // The copy holds the counts, the reference and every line.
    QCOMPARE(seen.copied, seen.counts + u'\n' + seen.reference + u"\n\n"_s + seen.sets);
    // Nothing is running when the window opens: a deep check can be started and there is none to
    // cancel.
    QVERIFY(seen.deepEnabled);
    QVERIFY(!seen.cancelEnabled);
}

void FormCheckTest::deepCheckFindsADamagedMember()
{
    // a-c1 stored, one byte of it damaged in the file: its directory still gives the CRC the
    // reference wants, so that only reading it through can tell.
    TestSets::writeFolder(m_state.RomDir, {TestSets::goodBios(), u"alpha.zip: a-p1 a-c1=stored"_s});
    QByteArray bytes = readFile(m_state.RomDir + u"alpha.zip"_s);
    // The ROM's bytes can be found in the file only because the member is stored; compressed, they
    // would not appear as they are.
    const qsizetype at = bytes.indexOf(TestSets::romBytes(u"a-c1"_s));
    // A ZIP file begins with a header, so a member's data cannot be at 0, and -1 would mean that
    // it was not found.
    QVERIFY(at > 0);
    // Flipping one bit is sure to change the byte, and it leaves the file's length and every
    // offset in it as they were.
    bytes[at + 5] = char(bytes.at(at + 5) ^ 0x40);
    writeFile(m_state.RomDir + u"alpha.zip"_s, bytes);
    const auto window = openChecked({});
    QVERIFY(window);
    const QModelIndex alpha = listOf(*window)->model()->index(rowOf(*window, u"ALPHA"_s), 0);
    // The ordinary check has to pass this set first; otherwise the mark found at the end would
    // prove nothing about the deep check.
    QCOMPARE(alpha.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
             ListBoxModel::RowMarks());

    CheckSetsSeen seen;
    // begin starts the deep check and finished watches its label, so the window stays open until
    // the result is there.
    answerCheckSets(
        this, seen, [](FormCheck* form) { buttonOf(form, "Button_Deep")->click(); },
        [](FormCheck* form) { return deepText(form).startsWith(u"Deep check done"_s); });
    sendKey(listOf(*window), Qt::Key_F7);
    QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 60000);
    // The two sets are neogeo and alpha, and only alpha was damaged.
    QCOMPARE(seen.deep, u"Deep check done: 1 of 2 sets will not play."_s);
    QVERIFY2(seen.sets.contains(u"alpha: bad\n  a-c1: DAMAGED DATA (CRC "_s),
             qPrintable(seen.sets));
    // The deep result replaces the earlier one in the counts: alpha moves from good to bad and the
    // total stays 2.
    QCOMPARE(seen.counts, u"2 sets: 1 good, 0 best available, 1 bad, 0 not readable"_s);
    QVERIFY(seen.deepEnabled);
    // The list shows it too, once the window is closed.
    QCOMPARE(alpha.data(ListBoxModel::MarksRole).value<ListBoxModel::RowMarks>(),
             ListBoxModel::RowMarks(ListBoxModel::SetProblem));
    QVERIFY2(
        alpha.data(Qt::ToolTipRole)
            .toString()
            .contains(u"\nSet alpha.zip: bad\nTo mend it: damaged data: get alpha.zip again"_s),
        qPrintable(alpha.data(Qt::ToolTipRole).toString()));
}

void FormCheckTest::deepCheckIsCancelled()
{
    // Sets of large ROMs (zeros, small on disk) that take a while to read through.
    QByteArray dat = "<?xml version=\"1.0\"?>\n<datafile><header><name>Large</name>"
                     "<version>1</version></header>\n";
    // 4 MiB for each ROM; with 8 sets of 8 members the deep check has 256 MiB to read through.
    const QByteArray rom(4 << 20, '\0');
    // The DAT wants eight hex digits, so a CRC with leading zeros is padded. All members have the
    // same content and share this one value.
    const QByteArray crc = QByteArray::number(TestArchives::crcOf(rom), 16).rightJustified(8, '0');
    for (int set = 0; set < 8; ++set) {
        const QByteArray name = "large" + QByteArray::number(set);
        dat += "<machine name=\"" + name + "\"><description>Large</description>";
        QList<TestArchives::Entry> entries;
        for (int member = 0; member < 8; ++member) {
            const QByteArray member_name = name + "-c" + QByteArray::number(member);
            dat += "<rom name=\"" + member_name + "\" size=\"" + QByteArray::number(rom.size()) +
                   "\" crc=\"" + crc + "\"/>";
            entries.append({QString::fromLatin1(member_name), rom});
        }
        dat += "</machine>\n";
        writeFile(m_state.RomDir + QString::fromLatin1(name) + u".zip"_s,
                  TestArchives::zipBytes(entries));
    }
    writeFile(m_state.RomDir + u"large.dat"_s, dat + "</datafile>\n");
    // Made here and not by openChecked, which would add the DAT of the test sets beside large.dat.
    auto window = std::make_unique<Form_Main>(m_state, m_services->services);
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window->setCheckRunning(), 30000);
    QCOMPARE(window->setCheckResults().reports().size(), 8);

    CheckSetsSeen seen;
    answerCheckSets(
        this, seen,
        [](FormCheck* form) {
            // Both clicks happen in one timer call, without a return to the event loop between
            // them, so the cancel follows the start directly while nearly everything is still
            // unread.
            buttonOf(form, "Button_Deep")->click();
            buttonOf(form, "Button_Cancel")->click();
        },
        [](FormCheck* form) { return deepText(form).startsWith(u"Deep check cancelled"_s); });
    sendKey(listOf(*window), Qt::Key_F7);
    QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 60000);
    // How many sets were done by then depends on timing, so only the beginning of the text is
    // compared.
    QVERIFY2(seen.deep.startsWith(u"Deep check cancelled after "_s), qPrintable(seen.deep));
    QVERIFY(seen.deepEnabled);
    QVERIFY(!seen.cancelEnabled);
    // What was found before stays: every set good.
    QCOMPARE(seen.counts, u"8 sets: 8 good, 0 best available, 0 bad, 0 not readable"_s);
}

void FormCheckTest::failedStartAddsTheSetsProblem_data()
{
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("finding"); // the paragraph added; empty: none

    // The same faults as in the marks' test, but worded as a sentence for the message. A good set
    // adds no paragraph, since the failure then has another cause.
    QTest::newRow("a clone without its parent")
        << QStringList{TestSets::goodBios(), u"alphab.zip: ab-p1"_s} << u"ALPHAB"_s
        << u"alphab.zip lacks 1 ROM of its parent alpha.zip, which is not in the ROM folder."_s;
    QTest::newRow("the BIOS missing")
        << QStringList{u"alpha.zip: a-p1 a-c1"_s} << u"ALPHA"_s
        << u"alpha.zip needs the BIOS neogeo.zip, which is not in the ROM folder."_s;
    QTest::newRow("a good set") << QStringList{TestSets::goodBios(), u"alpha.zip: a-p1 a-c1"_s}
                                << u"ALPHA"_s << QString();
}

void FormCheckTest::failedStartAddsTheSetsProblem()
{
    QFETCH(QStringList, folder);
    QFETCH(QString, game);
    QFETCH(QString, finding);
    // Writes its line to the error output and exits with 1 at once, which gives the message both
    // its status and its last lines.
    writeFile(m_state.EmulatorDir + u"NeoRage.exe"_s,
              "#!/bin/sh\necho 'cannot load the set' >&2\nexit 1\n", executable);
    // The launcher and the services are declared before the window, so they are destroyed after
    // it.
    StartingLauncher launcher;
    Services services = m_services->withLauncher(launcher);
    const auto window = openChecked(folder, services);
    QVERIFY(window);
    listOf(*window)->setCurrentRow(rowOf(*window, game));
    window->findChild<QPushButton*>(u"Button_Run"_s)->click();
    QCOMPARE(launcher.processIds.size(), 1);
    // The message comes once the process has ended, some time after the click has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!m_services->messages.shown.isEmpty(), 60000);
    QString expected = u"The game %1 ended as soon as it started: NeoRage.exe exited with "
                       "status 1."_s.arg(game);
    if (!finding.isEmpty())
        expected += u"\n\n"_s + finding;
    expected += u"\n\nIts last lines:\ncannot load the set"_s;
    // The whole list is compared, so a second message would fail the test as well as a wrong text.
    QCOMPARE(m_services->messages.texts(), QStringList{expected});
}

QTEST_MAIN(FormCheckTest)
#include "form_check_test.moc"
