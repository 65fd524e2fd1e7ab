#include "games/emulator_options.h"

#include <QTest>

class EmulatorOptionsTest : public QObject
{
    Q_OBJECT
private slots:
    void optionString_data();
    void optionString();
    void listItems();
};

void EmulatorOptionsTest::optionString_data()
{
    QTest::addColumn<EmulatorOptions>("options");
    QTest::addColumn<QString>("expected");

    // video, frame, lines, vsync, joy, skip
    QTest::newRow("nothing selected") << EmulatorOptions{-1, -1, -1, 0, 0, 0} << QString();
    QTest::newRow("all defaults") << EmulatorOptions{0, 0, 0, 0, 0, 0} << QString();
    QTest::newRow("VGA") << EmulatorOptions{1, 0, 0, 0, 0, 0} << QStringLiteral("-vga");
    QTest::newRow("Mode X") << EmulatorOptions{2, 0, 0, 0, 0, 0} << QStringLiteral("-modex");
    QTest::newRow("video out of range") << EmulatorOptions{3, 0, 0, 0, 0, 0} << QString();
    QTest::newRow("frame One") << EmulatorOptions{0, 1, 0, 0, 0, 0} << QStringLiteral("-f1");
    QTest::newRow("frame Two") << EmulatorOptions{0, 2, 0, 0, 0, 0} << QStringLiteral("-f2");
    QTest::newRow("frame Three") << EmulatorOptions{0, 3, 0, 0, 0, 0} << QStringLiteral("-f3");
    QTest::newRow("frame Four, trailing blank trimmed")
        << EmulatorOptions{0, 4, 0, 0, 0, 0} << QStringLiteral("-f4");
    QTest::newRow("lines Normal") << EmulatorOptions{0, 0, 1, 0, 0, 0} << QStringLiteral("-s");
    QTest::newRow("lines 25%") << EmulatorOptions{0, 0, 2, 0, 0, 0} << QStringLiteral("-s25");
    QTest::newRow("lines 50%") << EmulatorOptions{0, 0, 3, 0, 0, 0} << QStringLiteral("-s50");
    QTest::newRow("lines double") << EmulatorOptions{0, 0, 4, 0, 0, 0} << QStringLiteral("-s100");
    QTest::newRow("vsync") << EmulatorOptions{0, 0, 0, 1, 0, 0} << QStringLiteral("-v");
    QTest::newRow("joy") << EmulatorOptions{0, 0, 0, 0, 1, 0} << QStringLiteral("-j");
    QTest::newRow("skip") << EmulatorOptions{0, 0, 0, 0, 0, 1} << QStringLiteral("-noanalyse");
    QTest::newRow("greyed boxes add nothing") << EmulatorOptions{0, 0, 0, 2, 2, 2} << QString();
    QTest::newRow("mode X, three, double pixel, vsync")
        << EmulatorOptions{2, 3, 4, 1, 0, 0} << QStringLiteral("-modex -f3 -s100 -v");
    QTest::newRow("joy and skip only")
        << EmulatorOptions{0, 0, 0, 0, 1, 1} << QStringLiteral("-j -noanalyse");
    QTest::newRow("everything, in order")
        << EmulatorOptions{1, 2, 3, 1, 1, 1} << QStringLiteral("-vga -f2 -s50 -v -j -noanalyse");
    QTest::newRow("none selected with boxes ticked")
        << EmulatorOptions{-1, -1, -1, 1, 2, 1} << QStringLiteral("-v -noanalyse");
}

void EmulatorOptionsTest::optionString()
{
    QFETCH(EmulatorOptions, options);
    QFETCH(QString, expected);
    QCOMPARE(BuildEmulatorOptions(options), expected);
}

void EmulatorOptionsTest::listItems()
{
    QCOMPARE(videoModeItems(), (QStringList{QStringLiteral("Default"), QStringLiteral("VGA"),
                                            QStringLiteral("Mode X")}));
    QCOMPARE(frameSkipItems().size(), 5);
    QCOMPARE(frameSkipItems().last(), QStringLiteral("Four"));
    QCOMPARE(scanLineItems(),
             (QStringList{QStringLiteral("None"), QStringLiteral("Normal"),
                          QStringLiteral("25% Thinner"), QStringLiteral("50% Thinner"),
                          QStringLiteral("Double Pixel")}));
}

QTEST_APPLESS_MAIN(EmulatorOptionsTest)
#include "emulator_options_test.moc"
