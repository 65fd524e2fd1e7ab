// The pad steers an open menu as the keyboard does: the D-pad moves, A chooses, B closes.

#include "pad/gui/pad_navigator.h"

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <vector>

// QTest keeps a row's columns in QVariants, so the vector type has to be declared to the meta-type
// system.
Q_DECLARE_METATYPE(std::vector<PadAction>)

class PadNavigatorTest : public QObject
{
    Q_OBJECT
private slots:
    void steersAnOpenMenu_data();
    void steersAnOpenMenu();
};

void PadNavigatorTest::steersAnOpenMenu_data()
{
    using A = PadAction;
    QTest::addColumn<std::vector<PadAction>>("presses");
    QTest::addColumn<QString>("chosen"); // empty: the menu closed with nothing chosen
    // The first Down lands on "first" and the next on "second", so A chooses "second".
    QTest::newRow("down twice and A")
        << std::vector{A::Down, A::Down, A::Accept} << QStringLiteral("second");
    QTest::newRow("down, up and Start")
        << std::vector{A::Down, A::Down, A::Up, A::Start} << QStringLiteral("first");
    QTest::newRow("B closes") << std::vector{A::Down, A::Cancel} << QString();
    QTest::newRow("Back closes") << std::vector{A::Down, A::Menu} << QString();
}

void PadNavigatorTest::steersAnOpenMenu()
{
    QFETCH(std::vector<PadAction>, presses);
    QFETCH(QString, chosen);
    QWidget window;
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMenu menu(&window);
    menu.addAction(QStringLiteral("first"));
    menu.addAction(QStringLiteral("second"));
    bool stillOpen = false;
    // exec() blocks in an event loop of its own, so the presses are queued beforehand and run
    // inside that loop once the menu shows.
    QTimer::singleShot(0, &menu, [&] {
        QTRY_VERIFY(menu.isVisible());
        for (const PadAction action : presses)
            PadNavigator::dispatch(action);
        // Read before the close below, which ends exec() even when the presses left the menu open
        // and would otherwise hide that failure.
        stillOpen = menu.isVisible();
        menu.close();
    });
    // exec() gives null when nothing was chosen; that becomes the empty string of the "closes"
    // rows.
    const QAction* taken = menu.exec(window.mapToGlobal(QPoint(10, 10)));
    QVERIFY(!stillOpen);
    QCOMPARE(taken ? taken->text() : QString(), chosen);
}

QTEST_MAIN(PadNavigatorTest)
#include "pad_navigator_test.moc"
