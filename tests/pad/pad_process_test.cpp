// The pad helper's actions on their way to the window: bounded however fast they come, and
// never ahead of what else the window has to answer.
#include "pad/pad_process.h"
#include "pad/pad_queue.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

Q_DECLARE_METATYPE(std::vector<PadAction>)

namespace {

using Actions = std::vector<PadAction>;
constexpr PadAction Up = PadAction::Up, Down = PadAction::Down, PageDown = PadAction::PageDown,
                    A = PadAction::Accept, B = PadAction::Cancel, Start = PadAction::Start;

} // namespace

class PadProcessTest : public QObject
{
    Q_OBJECT
private slots:
    void queueKeepsAHandful_data();
    void queueKeepsAHandful();
    void burstLeavesTheWindowFree();
};

void PadProcessTest::queueKeepsAHandful_data()
{
    QTest::addColumn<Actions>("added"); // while the window takes nothing
    QTest::addColumn<Actions>("taken"); // what it takes afterwards, in order
    QTest::newRow("a few, each kept") << Actions{A, B, Down} << Actions{A, B, Down};
    QTest::newRow("directions in a row: the newest")
        << Actions{Down, Down, Down, Up, PageDown} << Actions{PageDown};
    QTest::newRow("directions apart stay apart")
        << Actions{Down, A, Down, Down, B, Up} << Actions{Down, A, Down, B};
    QTest::newRow("a burst of presses: the first four")
        << Actions{A, B, A, B, Start, A} << Actions{A, B, A, B};
    QTest::newRow("a direction after a full queue still turns it")
        << Actions{A, B, Start, Down, Up} << Actions{A, B, Start, Up};
    QTest::newRow("a direction does not take a press's place")
        << Actions{A, B, A, B, Down} << Actions{A, B, A, B};
}

void PadProcessTest::queueKeepsAHandful()
{
    QFETCH(Actions, added);
    QFETCH(Actions, taken);
    PadQueue queue;
    for (size_t index = 0; index < added.size(); ++index)
        QCOMPARE(queue.add(added[index]), index == 0); // told once, when it was empty
    Actions got;
    while (const std::optional<PadAction> action = queue.take())
        got.push_back(*action);
    QCOMPARE(got, taken);
    QVERIFY(queue.add(A)); // empty again: told again
}

// A helper that writes thousands of lines at once while the window is busy: once the window
// is free, what it has to answer besides (here a queued call, as a click on EXIT is an event)
// comes after at most one action, and the last press is not lost among the directions.
void PadProcessTest::burstLeavesTheWindowFree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString written = dir.filePath(QStringLiteral("written"));
    const QString helper = dir.filePath(QStringLiteral("helper"));
    writeFile(helper,
              QStringLiteral("#!/bin/sh\nawk 'BEGIN { for (i = 0; i < 5000; i++) print \"down\"; "
                             "print \"a\" }'\n: >'%1'\nexec cat >/dev/null\n")
                  .arg(written)
                  .toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Actions delivered;
    PadProcess process;
    connect(&process, &PadProcess::pressed, this,
            [&delivered](PadAction action) { delivered.push_back(action); });
    process.start(helper, {});
    // The window busy while the burst comes: no event of this thread runs.
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(written) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(QFile::exists(written));
    QThread::msleep(500); // the helper's thread reads the rest of it meanwhile

    size_t deliveredBefore = 0;
    bool answered = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            deliveredBefore = delivered.size();
            answered = true;
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(answered);
    QCOMPARE_LE(deliveredBefore, size_t(1));
    QTRY_VERIFY(!delivered.empty() && delivered.back() == A);
}

QTEST_GUILESS_MAIN(PadProcessTest)
#include "pad_process_test.moc"
