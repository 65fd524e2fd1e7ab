// The command line: --help and --version answer without starting anything, the commands are
// handed back with what they name, everything else is refused with one line and a non-zero
// status.

#include "startup/command_line.h"

#include <QTest>

// Every check comes as a pair: Qt Test calls the _data slot to fill a table, then runs the slot of
// the same name once per row. The arguments go to CommandLine::answer() as a list and the result
// is inspected, so the program itself never has to be started.
class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void refusesEverythingElse_data();
    void refusesEverythingElse();
    void handsCommandsBack_data();
    void handsCommandsBack();
};

void CommandLineTest::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("alsoShown");
    // The first line of the help alone, because answers() compares just the text before the first
    // newline.
    const QString usage = QStringLiteral("Usage: vantrel [options]");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage
                            << QStringLiteral("-v, --version");
    // This row looks for another part of the help than the row above, so together they cover the
    // option list and the settings folder.
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage
                        << QStringLiteral("~/.config/vantrel/");
    // Taken from CommandLine itself, so the rows need no edit when the version changes. It must be
    // a single line without a newline, or it could not equal the first line of the output.
    const QString version = CommandLine::versionText();
    // An empty alsoShown checks nothing more, since every string contains the empty string.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version << QString();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version << QString();
    // --version stands first here, so the result cannot come from taking the first option given.
    QTest::newRow("help wins over version")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--help")} << usage << QString();
}

void CommandLineTest::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QString, alsoShown);
    // The program name goes in front because a real argument list starts with it.
    const CommandLine::Answer answer =
        CommandLine::answer(QStringList{QStringLiteral("vantrel")} + arguments);
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.error, QString());
    QVERIFY(answer.output.endsWith(QLatin1Char('\n')));
    // section(..., 0, 0) is the text before the first newline: "a\nb\n" gives "a".
    QCOMPARE(answer.output.section(QLatin1Char('\n'), 0, 0), firstLine);
    QVERIFY2(answer.output.contains(alsoShown), qPrintable(answer.output));
}

void CommandLineTest::refusesEverythingElse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Begins with the space that parts it from the message and ends with the one newline that
    // refusesEverythingElse() counts.
    const QString hint = QStringLiteral(" Try 'vantrel --help'.\n");
    QTest::newRow("unknown long option")
        << QStringList{QStringLiteral("--fullscreen")}
        << QStringLiteral("vantrel: Unknown option 'fullscreen'.") + hint;
    // A word after a single dash is read as one long name, not as the letters p, l, a and so on.
    // The stray word "offscreen" is not mentioned: the unknown option is reported first.
    QTest::newRow("one dash, one word")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")}
        << QStringLiteral("vantrel: Unknown option 'platform'.") + hint;
    // A mistake beats a request for help; here --help must not turn the answer into a success.
    QTest::newRow("unknown beside --help")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--x")}
        << QStringLiteral("vantrel: Unknown option 'x'.") + hint;
    QTest::newRow("value given to --version")
        << QStringList{QStringLiteral("--version=2")}
        << QStringLiteral("vantrel: Unexpected value after '--version'.") + hint;
    QTest::newRow("a file") << QStringList{QStringLiteral("mslug.zip")}
                            << QStringLiteral("vantrel: Unexpected argument 'mslug.zip'; "
                                              "Vantrel takes no files.") +
                                   hint;
    // --version alone would answer, but a stray argument beside it is still refused. The quotes
    // keep a name with a space readable as one argument.
    QTest::newRow("a file after --version")
        << QStringList{QStringLiteral("--version"), QStringLiteral("x y")}
        << QStringLiteral("vantrel: Unexpected argument 'x y'; Vantrel takes no files.") + hint;
    QTest::newRow("two commands")
        << QStringList{QStringLiteral("--check"), QStringLiteral("--list")}
        << QStringLiteral("vantrel: '--check' and '--list' cannot be given together.") + hint;
    // Nothing follows the option, so it has no value at all. In the next row "--play=" does have a
    // value, an empty one, and gets a different message.
    QTest::newRow("--play without its set")
        << QStringList{QStringLiteral("--play")}
        << QStringLiteral("vantrel: Missing value after '--play'.") + hint;
    QTest::newRow("--play with an empty set")
        << QStringList{QStringLiteral("--play=")}
        << QStringLiteral("vantrel: '--play' needs the name of a set.") + hint;
    // A second --play is an error; neither the first nor the last set wins.
    QTest::newRow("--play twice") << QStringList{QStringLiteral("--play"), QStringLiteral("kof98"),
                                                 QStringLiteral("--play"), QStringLiteral("mslug")}
                                  << QStringLiteral("vantrel: '--play' takes one set.") + hint;
    // --play takes exactly one word as its value, so the next word is a plain argument and is
    // refused like a file.
    QTest::newRow("--play and a file")
        << QStringList{QStringLiteral("--play"), QStringLiteral("kof98"),
                       QStringLiteral("mslug.zip")}
        << QStringLiteral("vantrel: Unexpected argument 'mslug.zip'; Vantrel takes no files.") +
               hint;
    // Unlike --check, --list accepts no set names after it.
    QTest::newRow("--list with a set")
        << QStringList{QStringLiteral("--list"), QStringLiteral("kof98")}
        << QStringLiteral("vantrel: Unexpected argument 'kof98'; Vantrel takes no files.") + hint;
    QTest::newRow("--remove alone")
        << QStringList{QStringLiteral("--remove")}
        << QStringLiteral("vantrel: '--remove' goes with '--desktop-entry'.") + hint;
    // "--" ends the options and leaves neither an option nor an argument behind, yet it is refused
    // with a message of its own.
    QTest::newRow("only the end of options")
        << QStringList{QStringLiteral("--")}
        << QStringLiteral("vantrel: Nothing to do with '--'.") + hint;
}

void CommandLineTest::refusesEverythingElse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CommandLine::Answer answer =
        CommandLine::answer(QStringList{QStringLiteral("vantrel")} + arguments);
    // Any non-zero status will do; the exact number is left open.
    QVERIFY(answer.exitCode != 0);
    QCOMPARE(answer.output, QString());
    QCOMPARE(answer.error, error);
    // Guards the table too: a row that expected a message of two lines would match above and fail
    // here.
    QCOMPARE(answer.error.count(QLatin1Char('\n')), 1);
}

void CommandLineTest::handsCommandsBack_data()
{
    using Command = CommandLine::Command;
    QTest::addColumn<QStringList>("arguments");
    // The type given here must be the one that QFETCH names in handsCommandsBack(), or the fetch
    // fails.
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<bool>("remove");
    // The empty list stands for every set; no names are filled in at this point.
    QTest::newRow("--check, every set")
        << QStringList{QStringLiteral("--check")} << Command::Check << QStringList() << false;
    // Names keep their order, and "a b" stays one name.
    QTest::newRow("--check, sets named")
        << QStringList{QStringLiteral("--check"), QStringLiteral("kof98"), QStringLiteral("a b")}
        << Command::Check << QStringList{QStringLiteral("kof98"), QStringLiteral("a b")} << false;
    // Capitals, quotes, the dollar sign and the space must come through unchanged.
    QTest::newRow("--play, a set as it is given")
        << QStringList{QStringLiteral("--play"), QStringLiteral("KoF98 '$x'")} << Command::Play
        << QStringList{QStringLiteral("KoF98 '$x'")} << false;
    // Everything after the equals sign is the value, so "--list" is a set name here and not a
    // second command.
    QTest::newRow("--play=SET, a set that looks like an option")
        << QStringList{QStringLiteral("--play=--list")} << Command::Play
        << QStringList{QStringLiteral("--list")} << false;
    QTest::newRow("--list") << QStringList{QStringLiteral("--list")} << Command::List
                            << QStringList() << false;
    QTest::newRow("--desktop-entry")
        << QStringList{QStringLiteral("--desktop-entry"), QStringLiteral("mslug")}
        << Command::DesktopEntry << QStringList{QStringLiteral("mslug")} << false;
    // --remove comes first to show that the order of the two options does not matter. This is the
    // one row that expects remove to be true.
    QTest::newRow("--desktop-entry --remove")
        << QStringList{QStringLiteral("--remove"), QStringLiteral("--desktop-entry"),
                       QStringLiteral("mslug")}
        << Command::DesktopEntry << QStringList{QStringLiteral("mslug")} << true;
}

void CommandLineTest::handsCommandsBack()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Command, command);
    QFETCH(QStringList, sets);
    QFETCH(bool, remove);
    const CommandLine::Answer answer =
        CommandLine::answer(QStringList{QStringLiteral("vantrel")} + arguments);
    // A command that is handed back has nothing to print yet, so both texts must be empty.
    QCOMPARE(answer.error, QString());
    QCOMPARE(answer.output, QString());
    QCOMPARE(answer.command, command);
    QCOMPARE(answer.sets, sets);
    QCOMPARE(answer.remove, remove);
}

// Sets up a QCoreApplication without any GUI, so the test runs where there is no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
