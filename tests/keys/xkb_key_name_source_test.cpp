/*
 * Checks how keys are named from XKB layout data, by scan code. One table asks for fixed layouts
 * by name; the other two tests build the source without a layout, so that it takes the default
 * from the environment or follows a running X server. Which of those two can run depends on the Qt
 * platform, and the other is skipped. Where XKB has no layout data, the first two skip as well,
 * since there is nothing to compare.
 */
#include "keys/gui/xkb_key_name_source.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class XkbKeyNameSourceTest : public QObject
{
    Q_OBJECT
private slots:
    void namesKeysOfALayout_data();
    void namesKeysOfALayout();
    void followsTheDefaultLayoutWithoutAnXServer();
    void followsTheXServersLayoutAsItChanges();
};

void XkbKeyNameSourceTest::namesKeysOfALayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<QString>("name");
    QTest::newRow("us letter in capitals") << QStringLiteral("us") << 30 << QStringLiteral("A");
    QTest::newRow("us digit") << QStringLiteral("us") << 2 << QStringLiteral("1");
    QTest::newRow("us punctuation") << QStringLiteral("us") << 39 << QStringLiteral(";");
    QTest::newRow("French A where us has Q") << QStringLiteral("fr") << 16 << QStringLiteral("A");
    // The name comes from what the key types without Shift: the French digit row gives & there,
    // and 1 only with Shift.
    QTest::newRow("French digit key types &") << QStringLiteral("fr") << 2 << QStringLiteral("&");
    QTest::newRow("German Z where us has Y") << QStringLiteral("de") << 21 << QStringLiteral("Z");
    // Capitals are used only where they stay one character; upper-casing ß would turn it into
    // "SS".
    QTest::newRow("German sharp s keeps its form")
        << QStringLiteral("de") << 12 << QStringLiteral("ß");
    // A dead key types nothing by itself, so it is named by the accent it stands for.
    QTest::newRow("German dead circumflex") << QStringLiteral("de") << 41 << QStringLiteral("^");
    QTest::newRow("German dead acute") << QStringLiteral("de") << 13 << QStringLiteral("´");
    QTest::newRow("Italian accented letter") << QStringLiteral("it") << 39 << QStringLiteral("Ò");
    QTest::newRow("Esc types a control character")
        << QStringLiteral("us") << 1 << QStringLiteral("Esc");
    QTest::newRow("Tab") << QStringLiteral("it") << 15 << QStringLiteral("Tab");
    QTest::newRow("Enter") << QStringLiteral("us") << 28 << QStringLiteral("Enter");
    QTest::newRow("Backspace") << QStringLiteral("de") << 14 << QStringLiteral("Backspace");
    QTest::newRow("Ctrl types nothing") << QStringLiteral("us") << 29 << QStringLiteral("Ctrl");
    QTest::newRow("F5") << QStringLiteral("fr") << 63 << QStringLiteral("F5");
    QTest::newRow("Space") << QStringLiteral("us") << 57 << QStringLiteral("Space");
    // Code 72 would type 8 with Num Lock on, but must not be confused with the 8 of the digit row,
    // hence the fixed name.
    QTest::newRow("keypad 8 is not the main 8")
        << QStringLiteral("us") << 72 << QStringLiteral("Num 8");
    QTest::newRow("Windows key") << QStringLiteral("us") << 91 << QStringLiteral("Left Windows");
    QTest::newRow("no key at 0") << QStringLiteral("us") << 0 << QString();
    QTest::newRow("no key beyond the table") << QStringLiteral("us") << 150 << QString();
}

void XkbKeyNameSourceTest::namesKeysOfALayout()
{
    QFETCH(QString, layout);
    QFETCH(int, scanCode);
    QFETCH(QString, name);
    const XkbKeyNameSource source(layout);
    if (!source.hasLayout())
        QSKIP("no XKB layout data on this system");
    QCOMPARE(source.keyName(scanCode), name);
}

void XkbKeyNameSourceTest::followsTheDefaultLayoutWithoutAnXServer()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("the X server's layout applies");
    // The variable is set just while the source is built. The names are asked for after it is
    // gone, so the layout must have been read in the constructor.
    qputenv("XKB_DEFAULT_LAYOUT", "fr");
    const XkbKeyNameSource source;
    qunsetenv("XKB_DEFAULT_LAYOUT");
    if (!source.hasLayout())
        QSKIP("no XKB layout data on this system");
    QCOMPARE(source.keyName(16), QStringLiteral("A"));
    QCOMPARE(source.keyName(1), QStringLiteral("Esc"));
}

void XkbKeyNameSourceTest::followsTheXServersLayoutAsItChanges()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    const XkbKeyNameSource source;
    QVERIFY(source.hasLayout());
    // Which layout the server has is unknown here, so the check asks just that code 31 has some
    // name.
    QVERIFY(!source.keyName(31).isEmpty());

    // Switching layouts on the user's own display would be rude: only on the server that
    // ctest starts for this test.
    if (qEnvironmentVariableIsEmpty("VANTREL_TEST_OWN_X_SERVER"))
        QSKIP("not on a private X server");
    const QString setxkbmap = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
    if (setxkbmap.isEmpty())
        QSKIP("setxkbmap is not installed");
    // execute() waits for setxkbmap to end and gives its exit status, so on true the command has
    // finished before the next name is asked for.
    const auto setLayout = [&setxkbmap](const QString& layout) {
        return QProcess::execute(setxkbmap, {layout}) == 0;
    };
    QVERIFY(setLayout(QStringLiteral("fr")));
    // No event loop runs between the switch and this call: the same source object must notice the
    // new layout when asked. Code 16 is A on the French layout and Q on the US one.
    QCOMPARE(source.keyName(16), QStringLiteral("A"));
    QVERIFY(setLayout(QStringLiteral("us")));
    QCOMPARE(source.keyName(16), QStringLiteral("Q"));
    // Keypad names do not come from the layout and so outlast the switch.
    QCOMPARE(source.keyName(72), QStringLiteral("Num 8"));
}

// QTEST_MAIN rather than the guiless form, because platformName() and the X connection need a GUI
// application.
QTEST_MAIN(XkbKeyNameSourceTest)
#include "xkb_key_name_source_test.moc"
