/*
 * Plays timed histories of presses, releases and stick values into a PadState and compares the
 * actions that come out. Each data row is a list of steps; the test feeds them in order to one
 * fresh PadState and joins what the calls return. Time is a number handed in with each step, so a
 * hold of seconds costs no waiting. The last test checks the other half of repeating: the moment
 * at which the caller has to ask again.
 */
#include "pad/pad_state.h"

#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<PadAction>)

namespace {

// One step of a pad's history: at a time, a control pressed or let go, the stick moved, or
// the repeats asked for.
struct Step
{
    enum Kind
    {
        Press,
        Release,
        StickX,
        StickY,
        Repeat
    } kind;
    std::int64_t at;
    // Steps are filled by position, so a stick step has to write some control to reach its value;
    // the control is ignored there.
    PadControl control = PadControl::A;
    int value = 0;
};

using Steps = std::vector<Step>;

} // namespace

// The macro specialises a Qt template and has to stand at global scope, hence after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Steps)

class PadStateTest : public QObject
{
    Q_OBJECT
private slots:
    void actionsOfAHistory_data();
    void actionsOfAHistory();
    void nextRepeatIsWhenAHeldDirectionRepeats();
};

void PadStateTest::actionsOfAHistory_data()
{
    using A = PadAction;
    using C = PadControl;
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<std::vector<PadAction>>("actions");

    // A is still held at 5000, yet the repeat request gives nothing: holding this button does not
    // repeat it.
    QTest::newRow("a press is one action, its release none")
        << Steps{{Step::Press, 0, C::A}, {Step::Repeat, 5000}, {Step::Release, 6000, C::A}}
        << std::vector{A::Accept};
    QTest::newRow("buttons by place") << Steps{{Step::Press, 0, C::B},
                                               {Step::Press, 1, C::Start},
                                               {Step::Press, 2, C::LeftShoulder},
                                               {Step::Press, 3, C::RightShoulder},
                                               {Step::Press, 4, C::Back},
                                               {Step::Press, 5, C::Y}}
                                      << std::vector{A::Cancel,   A::Start, A::PageUp,
                                                     A::PageDown, A::Menu,  A::Mark};
    // The press gives the first Down, 400 the second, and the next is then due at 520. The release
    // at 600 drops the one due at 640.
    QTest::newRow("held down: once, after 400 ms, then every 120 ms")
        << Steps{{Step::Press, 0, C::DpadDown}, {Step::Repeat, 399},
                 {Step::Repeat, 400},           {Step::Repeat, 519},
                 {Step::Repeat, 520},           {Step::Release, 600, C::DpadDown},
                 {Step::Repeat, 5000}}
        << std::vector{A::Down, A::Down, A::Down};
    // The repeat was due at 400 but is asked for at 3000. The next one counts from 3000, so 3001
    // gives nothing.
    QTest::newRow("a late caller gets one repeat, not a burst")
        << Steps{{Step::Press, 0, C::DpadUp}, {Step::Repeat, 3000}, {Step::Repeat, 3001}}
        << std::vector{A::Up, A::Up};
    // Right at 300 moves the repeat to 700. At 450 nothing comes, although Down alone would have
    // been due at 400.
    QTest::newRow("the direction pressed last repeats") << Steps{{Step::Press, 0, C::DpadDown},
                                                                 {Step::Press, 300, C::DpadRight},
                                                                 {Step::Repeat, 450},
                                                                 {Step::Repeat, 700}}
                                                        << std::vector{A::Down, A::Right, A::Right};
    // The stick joins at 10 without a second press and keeps Down held after the D-pad's release,
    // so 420 still repeats. Centring it at 430 ends the hold.
    QTest::newRow("D-pad and stick on one direction: one press until both let go")
        << Steps{{Step::Press, 0, C::DpadDown},    {Step::StickY, 10, C::A, 30000},
                 {Step::Release, 20, C::DpadDown}, {Step::Repeat, 420},
                 {Step::StickY, 430, C::A, 0},     {Step::Repeat, 5000}}
        << std::vector{A::Down, A::Down};
    // Half-way is 16384 and a quarter 8192: -16000 does nothing, -16384 presses, -9000 keeps the
    // hold so that the next -16384 adds nothing, -8000 lets go and -20000 presses again. Negative
    // Y is up.
    QTest::newRow("the stick: half-way presses, a quarter lets go, between keeps")
        << Steps{{Step::StickY, 0, C::A, -16000}, {Step::StickY, 1, C::A, -16384},
                 {Step::StickY, 2, C::A, -9000},  {Step::StickY, 3, C::A, -16384},
                 {Step::StickY, 4, C::A, -8000},  {Step::StickY, 5, C::A, -20000},
                 {Step::StickX, 6, C::A, 32767},  {Step::StickX, 7, C::A, -32768}}
        << std::vector{A::Up, A::Up, A::Right, A::Left};
    // Down is still held at 5000 but does not take the repeat back from the released Up.
    QTest::newRow("letting go of the repeating direction stops the repeat")
        << Steps{{Step::Press, 0, C::DpadDown},
                 {Step::Press, 100, C::DpadUp},
                 {Step::Release, 200, C::DpadUp},
                 {Step::Repeat, 5000}}
        << std::vector{A::Down, A::Up};
}

void PadStateTest::actionsOfAHistory()
{
    QFETCH(Steps, steps);
    QFETCH(std::vector<PadAction>, actions);
    PadState pad;
    std::vector<PadAction> got;
    for (const Step& step : steps) {
        std::vector<PadAction> now;
        switch (step.kind) {
        case Step::Press:
            now = pad.press(step.control, step.at);
            break;
        case Step::Release:
            now = pad.release(step.control, step.at);
            break;
        case Step::StickX:
        case Step::StickY:
            now = pad.stick(step.kind == Step::StickY, step.value, step.at);
            break;
        case Step::Repeat:
            if (const std::optional<PadAction> repeat = pad.repeatDue(step.at))
                now = {*repeat};
            break;
        }
        // A step may give no action, so the joined list can be shorter than the history.
        got.insert(got.end(), now.begin(), now.end());
    }
    QCOMPARE(got, actions);
}

void PadStateTest::nextRepeatIsWhenAHeldDirectionRepeats()
{
    // The helper sleeps until this moment, and forever while it is empty.
    PadState pad;
    QCOMPARE(pad.nextRepeat(), std::nullopt);
    pad.press(PadControl::A, 0);
    QCOMPARE(pad.nextRepeat(), std::nullopt);
    pad.press(PadControl::DpadLeft, 1000);
    // 1000 for the press plus the first delay of 400.
    QCOMPARE(pad.nextRepeat(), std::optional<std::int64_t>(1400));
    QVERIFY(pad.repeatDue(1450));
    // Counted from the call at 1450 plus 120, not from the 1400 at which the repeat was due.
    QCOMPARE(pad.nextRepeat(), std::optional<std::int64_t>(1570));
    pad.release(PadControl::DpadLeft, 1500);
    QCOMPARE(pad.nextRepeat(), std::nullopt);
}

// PadState needs no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(PadStateTest)
#include "pad_state_test.moc"
