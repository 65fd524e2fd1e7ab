/*
 * Checks how a set of chosen options becomes the emulator's command line, and that the option
 * table offers the list items behind those choices. Each data row pairs an EmulatorOptions value
 * with the text expected from BuildEmulatorOptions, and optionString() runs once per row.
 * listItems() reads emulatorOptions() directly and uses no rows. The two halves belong together:
 * the lists fix which text sits at an index, the rows fix which switch that index gives.
 */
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

// Designated initializers must name the fields in declaration order, which is also the order of
// the switches in the result. Rows for a single control hold the other lists at 0, which adds no
// switch, so the expected text shows that control's part alone.
void EmulatorOptionsTest::optionString_data()
{
    QTest::addColumn<EmulatorOptions>("options");
    QTest::addColumn<QString>("expected");

    // Fields left out keep their defaults: no list item selected, every box clear.
    QTest::newRow("nothing selected") << EmulatorOptions{} << QString();
    QTest::newRow("all defaults") << EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 0}
                                  << QString();
    QTest::newRow("VGA") << EmulatorOptions{.videoMode = 1, .frameSkip = 0, .scanLines = 0}
                         << QStringLiteral("-vga");
    QTest::newRow("Mode X") << EmulatorOptions{.videoMode = 2, .frameSkip = 0, .scanLines = 0}
                            << QStringLiteral("-modex");
    // The video list ends at index 2, so 3 is one past its last item. It must add nothing rather
    // than fail or read beyond the list.
    QTest::newRow("video out of range")
        << EmulatorOptions{.videoMode = 3, .frameSkip = 0, .scanLines = 0} << QString();
    QTest::newRow("frame One") << EmulatorOptions{.videoMode = 0, .frameSkip = 1, .scanLines = 0}
                               << QStringLiteral("-f1");
    QTest::newRow("frame Two") << EmulatorOptions{.videoMode = 0, .frameSkip = 2, .scanLines = 0}
                               << QStringLiteral("-f2");
    QTest::newRow("frame Three") << EmulatorOptions{.videoMode = 0, .frameSkip = 3, .scanLines = 0}
                                 << QStringLiteral("-f3");
    QTest::newRow("frame Four, trailing blank trimmed")
        << EmulatorOptions{.videoMode = 0, .frameSkip = 4, .scanLines = 0} << QStringLiteral("-f4");
    QTest::newRow("lines Normal") << EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 1}
                                  << QStringLiteral("-s");
    // The index is a position, not a percentage: 2 gives -s25, 3 gives -s50 and 4 gives -s100,
    // while 1 gives the bare -s.
    QTest::newRow("lines 25%") << EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 2}
                               << QStringLiteral("-s25");
    QTest::newRow("lines 50%") << EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 3}
                               << QStringLiteral("-s50");
    QTest::newRow("lines double") << EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 4}
                                  << QStringLiteral("-s100");
    QTest::newRow("vsync") << EmulatorOptions{.videoMode = 0,
                                              .frameSkip = 0,
                                              .scanLines = 0,
                                              .vsync = 1}
                           << QStringLiteral("-v");
    QTest::newRow("joy") << EmulatorOptions{.videoMode = 0,
                                            .frameSkip = 0,
                                            .scanLines = 0,
                                            .forceJoy = 1}
                         << QStringLiteral("-j");
    QTest::newRow("skip") << EmulatorOptions{.videoMode = 0,
                                             .frameSkip = 0,
                                             .scanLines = 0,
                                             .skipAnalyse = 1}
                          << QStringLiteral("-noanalyse");
    // A box has a third state, 2, besides clear and ticked. Code that took any nonzero value as
    // ticked would give "-v -j -noanalyse" here.
    QTest::newRow("greyed boxes add nothing") << EmulatorOptions{.videoMode = 0,
                                                                 .frameSkip = 0,
                                                                 .scanLines = 0,
                                                                 .vsync = 2,
                                                                 .forceJoy = 2,
                                                                 .skipAnalyse = 2}
                                              << QString();
    // Four controls at once: the parts are joined by single blanks, with none at either end.
    QTest::newRow("mode X, three, double pixel, vsync")
        << EmulatorOptions{.videoMode = 2, .frameSkip = 3, .scanLines = 4, .vsync = 1}
        << QStringLiteral("-modex -f3 -s100 -v");
    // The three lists add nothing ahead of the boxes, so a blank put in for each empty part would
    // show up at the front.
    QTest::newRow("joy and skip only") << EmulatorOptions{.videoMode = 0,
                                                          .frameSkip = 0,
                                                          .scanLines = 0,
                                                          .forceJoy = 1,
                                                          .skipAnalyse = 1}
                                       << QStringLiteral("-j -noanalyse");
    QTest::newRow("everything, in order") << EmulatorOptions{.videoMode = 1,
                                                             .frameSkip = 2,
                                                             .scanLines = 3,
                                                             .vsync = 1,
                                                             .forceJoy = 1,
                                                             .skipAnalyse = 1}
                                          << QStringLiteral("-vga -f2 -s50 -v -j -noanalyse");
    // The lists stay unselected, which must not stop the boxes from being read. The greyed box
    // between two ticked ones must leave no double blank.
    QTest::newRow("none selected with boxes ticked")
        << EmulatorOptions{.vsync = 1, .forceJoy = 2, .skipAnalyse = 1}
        << QStringLiteral("-v -noanalyse");
}

void EmulatorOptionsTest::optionString()
{
    QFETCH(EmulatorOptions, options);
    QFETCH(QString, expected);
    QCOMPARE(BuildEmulatorOptions(options), expected);
}

void EmulatorOptionsTest::listItems()
{
    const auto itemsOf = [](const char* control) {
        for (const EmulatorOption& option : emulatorOptions()) {
            if (qstrcmp(option.control, control) == 0)
                return option.items;
        }
        // A control missing from the table gives a list that is not empty. With an empty one, the
        // check boxes below would pass even if their entries were gone.
        return QStringList{QStringLiteral("<no such control>")};
    };
    QCOMPARE(itemsOf("ComboVideo"), (QStringList{QStringLiteral("Default"), QStringLiteral("VGA"),
                                                 QStringLiteral("Mode X")}));
    // Five items make 0 to 4 the valid indexes, and "Four" at index 4 agrees with the row that
    // expects -f4.
    QCOMPARE(itemsOf("ComboFrame").size(), 5);
    QCOMPARE(itemsOf("ComboFrame").last(), QStringLiteral("Four"));
    QCOMPARE(itemsOf("ComboLines"),
             (QStringList{QStringLiteral("None"), QStringLiteral("Normal"),
                          QStringLiteral("25% Thinner"), QStringLiteral("50% Thinner"),
                          QStringLiteral("Double Pixel")}));
    // Check boxes have no items to choose from; the control's name is the failure message, as the
    // loop covers three.
    for (const char* box : {"CheckVsync", "CheckJoy", "CheckSkip"})
        QVERIFY2(itemsOf(box).isEmpty(), box);
}

// Only strings and tables are handled, so no application object is created.
QTEST_APPLESS_MAIN(EmulatorOptionsTest)
#include "emulator_options_test.moc"
