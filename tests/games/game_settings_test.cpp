/*
 * Checks how emulator options travel between an EmulatorOptions value and the sections of an INI
 * file, one section per game. The tests write a NEO.INI byte for byte, load or save through
 * GameSettings with an IniStore, and compare the resulting file or the values read back. Two ways
 * of saving are told apart: key by key, which leaves foreign keys alone, and whole sections, which
 * replaces a game's section but must spare the directories kept in [Path]. Each run has a
 * directory of its own, so no test depends on another's file.
 */
#include "games/game_settings.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class GameSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void valueFromText_data();
    void valueFromText();
    void loadsStoredValues_data();
    void loadsStoredValues();
    void saveOneKeepsOtherKeys();
    void saveAll_data();
    void saveAll();
    void wholeSectionWriteKeepsTheDirectories_data();
    void wholeSectionWriteKeepsTheDirectories();
    void saveAllRefusesUnstorableNames();
    void saveOneRefusesUnstorableName();
    void emptyGameNameIsSavedAndLoaded();
    void everyOptionIsStoredUnderItsKeys();

private:
    // Only builds the path. A test that writes no file first starts without any NEO.INI.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("NEO.INI")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls a slot named init before each test function and again before each of its data
// rows. Assigning the new directory destroys the previous QTemporaryDir, which deletes its files,
// so a row never sees the NEO.INI of the row before it.
void GameSettingsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void GameSettingsTest::valueFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("inRange");
    QTest::newRow("empty") << QString() << 0 << true;
    QTest::newRow("plain") << QStringLiteral("4") << 4 << true;
    QTest::newRow("negative") << QStringLiteral("-1") << -1 << true;
    QTest::newRow("plus sign") << QStringLiteral("+2") << 2 << true;
    QTest::newRow("leading blanks") << QStringLiteral("  \t3") << 3 << true;
    // A half goes to the even neighbour, not simply up: 2.5 gives 2 and 3.5 gives 4. Other
    // fractions go to the nearest number, so 1.6 gives 2.
    QTest::newRow("half to even, down") << QStringLiteral("2.5") << 2 << true;
    QTest::newRow("half to even, up") << QStringLiteral("3.5") << 4 << true;
    QTest::newRow("fraction rounds") << QStringLiteral("1.6") << 2 << true;
    QTest::newRow("negative half") << QStringLiteral("-0.5") << 0 << true;
    // The number at the start of the text counts and the rest is ignored. With no number there at
    // all the result is 0 and still in range, so the flag reports size alone and cannot be used to
    // detect junk.
    QTest::newRow("digits then letters") << QStringLiteral("3abc") << 3 << true;
    QTest::newRow("letters") << QStringLiteral("abc") << 0 << true;
    QTest::newRow("only a dot") << QStringLiteral(".") << 0 << true;
    QTest::newRow("leading dot") << QStringLiteral(".7") << 1 << true;
    QTest::newRow("sign alone") << QStringLiteral("-") << 0 << true;
    QTest::newRow("largest") << QStringLiteral("32767") << 32767 << true;
    // 32767 is the last accepted value. One more yields 0 with the flag cleared, so a caller that
    // looks only at the number cannot tell 32768 from a stored 0.
    QTest::newRow("too large") << QStringLiteral("32768") << 0 << false;
    QTest::newRow("far too large") << QStringLiteral("99999999999999999999999") << 0 << false;
    QTest::newRow("non-ASCII digits are no number") << QStringLiteral("٣") << 0 << true;
}

void GameSettingsTest::valueFromText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(bool, inRange);
    // Starts as false so that the rows expecting true pass only if the function really sets the
    // flag.
    bool actualInRange = false;
    QCOMPARE(GameSettings::valueFromText(text, &actualInRange), value);
    QCOMPARE(actualInRange, inRange);
}

void GameSettingsTest::loadsStoredValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<EmulatorOptions>("expected");
    // Missing keys read as 0, just as empty text does in valueFromText. The three list fields are
    // set to 0 by hand here because the expected value spells out what a missing key gives.
    QTest::newRow("no file: first entries, boxes clear")
        << QByteArray() << EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 0};
    QTest::newRow("whole-section spelling Vsync")
        << QByteArray("[MSLUG]\r\nVideoMode=2\r\nVsync=1\r\nScanLines=4\r\nFrameSkip=3\r\n"
                      "ForceJoy=1\r\nSkipAnalyse=2\r\n")
        << EmulatorOptions{.videoMode = 2,
                           .frameSkip = 3,
                           .scanLines = 4,
                           .vsync = 1,
                           .forceJoy = 1,
                           .skipAnalyse = 2};
    // Neither the section nor the key has to match in case: [mslug] with videomode is found for
    // MSLUG and VideoMode.
    QTest::newRow("section name in other case")
        << QByteArray("[mslug]\nvideomode=1\n")
        << EmulatorOptions{.videoMode = 1, .frameSkip = 0, .scanLines = 0};
    // Values outside what a control offers must leave the same options as a default-constructed
    // EmulatorOptions. VideoMode=7 is a number valueFromText accepts, so the limit of the control
    // has to be applied after it, while ForceJoy=99999 is already beyond 32767.
    QTest::newRow("values a control cannot take")
        << QByteArray("[MSLUG]\nVideoMode=7\nVSync=3\nScanLines=-2\nFrameSkip=-1\nForceJoy=99999\n")
        << EmulatorOptions{};
    // The rules of valueFromText apply to stored values too: 1.5 becomes 2, 2.5 becomes 2, x
    // becomes 0, and the blank before the 1 is skipped.
    QTest::newRow("halves and junk")
        << QByteArray("[MSLUG]\nVideoMode=1.5\nScanLines=2.5\nFrameSkip=x\nVSync= 1\n")
        << EmulatorOptions{.videoMode = 2, .frameSkip = 0, .scanLines = 2, .vsync = 1};
}

void GameSettingsTest::loadsStoredValues()
{
    QFETCH(QByteArray, file);
    QFETCH(EmulatorOptions, expected);
    // Empty bytes stand for a missing file, not for an empty one, so nothing may be written in
    // that row.
    if (!file.isEmpty())
        writeFile(iniPath(), file);
    IniStore ini;
    const EmulatorOptions loaded =
        GameSettings::LoadGameSettings(ini, iniPath(), QStringLiteral("MSLUG"));
    QCOMPARE(GameSettings::valueTexts(loaded), GameSettings::valueTexts(expected));
    if (file.isEmpty())
        QVERIFY(!QFile::exists(iniPath())); // loading writes nothing
}

void GameSettingsTest::saveOneKeepsOtherKeys()
{
    // The section already holds a foreign key and the second option in its other spelling, Vsync,
    // so the save has to find that line without regard to case.
    writeFile(iniPath(), "[Path]\r\nRoms=/r/\r\n[MSLUG]\r\nMine=keep\r\nVsync=0\r\n");
    IniStore ini;
    const IniStore::WriteResult result = GameSettings::SaveGameSettings(
        ini, iniPath(), QStringLiteral("MSLUG"),
        EmulatorOptions{
            .videoMode = 1, .frameSkip = 2, .scanLines = 3, .vsync = 1, .skipAnalyse = 2});
    QVERIFY2(result.written, qPrintable(result.error));
    // Vsync is changed where it stands and keeps its spelling; a second line named VSync would
    // leave two values for one setting. The five missing keys follow at the end of the section in
    // a fixed order, and ForceJoy, not given above, is written as 0.
    QCOMPARE(readFile(iniPath()),
             QByteArray("[Path]\r\nRoms=/r/\r\n[MSLUG]\r\nMine=keep\r\nVsync=1\r\nVideoMode=1\r\n"
                        "ScanLines=3\r\nFrameSkip=2\r\nForceJoy=0\r\nSkipAnalyse=2\r\n"));
}

void GameSettingsTest::saveAll_data()
{
    QTest::addColumn<bool>("wholeSections");
    QTest::addColumn<QByteArray>("expected");
    // Section A keeps Mine and gains the six keys behind it. B did not exist and is added after A.
    // Keys new to the file are spelled VSync in this mode.
    QTest::newRow("key by key keeps other keys")
        << false
        << QByteArray("[A]\r\nMine=keep\r\nVideoMode=1\r\nVSync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                      "ForceJoy=1\r\nSkipAnalyse=0\r\n"
                      "[B]\r\nVideoMode=1\r\nVSync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                      "ForceJoy=1\r\nSkipAnalyse=0\r\n");
    // Section A is replaced as a whole, so Mine goes, and the second key is spelled Vsync. Both
    // spellings are part of the file format these rows pin down.
    QTest::newRow("whole sections hold exactly six keys")
        << true
        << QByteArray("[A]\r\nVideoMode=1\r\nVsync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                      "ForceJoy=1\r\nSkipAnalyse=0\r\n"
                      "[B]\r\nVideoMode=1\r\nVsync=0\r\nScanLines=0\r\nFrameSkip=0\r\n"
                      "ForceJoy=1\r\nSkipAnalyse=0\r\n");
}

void GameSettingsTest::saveAll()
{
    QFETCH(bool, wholeSections);
    QFETCH(QByteArray, expected);
    writeFile(iniPath(), "[A]\r\nMine=keep\r\n");
    IniStore ini;
    // A is listed twice, yet the expected file has one section for it: a repeated name must not
    // add a second header or a second set of keys.
    const GameSettings::SaveAllResult result = GameSettings::SaveSettingsForAllGames(
        ini, iniPath(), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")},
        EmulatorOptions{.videoMode = 1, .frameSkip = 0, .scanLines = 0, .forceJoy = 1},
        wholeSections);
    QVERIFY2(result.write.written, qPrintable(result.write.error));
    QVERIFY(result.refusedGames.isEmpty());
    QCOMPARE(readFile(iniPath()), expected);
    // Both spellings of the second key read back as the same setting.
    QCOMPARE(ini.ReadIniValue(QStringLiteral("b"), QStringLiteral("VSync"), iniPath()),
             QStringLiteral("0"));
}

void GameSettingsTest::wholeSectionWriteKeepsTheDirectories_data()
{
    // An archive called path.zip lists as PATH; a blank in its name stays in the game's.
    QTest::addColumn<QString>("game");
    // True when the game's name means the same section as [Path], once blanks and tabs around it
    // are dropped and case is ignored. Replacing such a section outright would delete the
    // directories, so it must be merged instead.
    QTest::addColumn<bool>("sharesPath");
    QTest::newRow("PATH") << QStringLiteral("PATH") << true;
    QTest::newRow("blank before") << QStringLiteral(" PATH") << true;
    QTest::newRow("blank after") << QStringLiteral("path ") << true;
    QTest::newRow("mixed case") << QStringLiteral("PaTh") << true;
    QTest::newRow("tabs around") << QStringLiteral("\tPATH\t") << true;
    // The no-break space is not trimmed like a blank or a tab, so this name stays different from
    // Path and gets a header of its own.
    QTest::newRow("no-break space: a section of its own") << QStringLiteral("\u00A0PATH") << false;
}

void GameSettingsTest::wholeSectionWriteKeepsTheDirectories()
{
    QFETCH(QString, game);
    QFETCH(bool, sharesPath);
    const QByteArray directories =
        "[Path]\r\nNeoGeo=/emu/\r\nRoms=/roms/\r\nBmp=/shots/\r\nRunner=dosbox\r\n"
        "Titles=/dats/neogeo.dat\r\nShowTitles=1\r\nGamepad=0\r\n";
    writeFile(iniPath(), directories);
    IniStore ini;
    // The first run's defaults, then a later whole-section write over them.
    for (const EmulatorOptions& options :
         {EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 0},
          EmulatorOptions{
              .videoMode = 2, .frameSkip = 1, .scanLines = 3, .vsync = 1, .forceJoy = 1}}) {
        const GameSettings::SaveAllResult result = GameSettings::SaveSettingsForAllGames(
            ini, iniPath(), {QStringLiteral("MSLUG"), game}, options, true);
        QVERIFY2(result.write.written, qPrintable(result.write.error));
        QVERIFY(result.refusedGames.isEmpty());
        // A new store has read nothing yet, so these values have to come from the file and not
        // from anything the writing store still holds.
        IniStore fresh;
        for (const auto& [key, value] :
             {std::pair{"NeoGeo", "/emu/"}, std::pair{"Roms", "/roms/"},
              std::pair{"Bmp", "/shots/"}, std::pair{"Runner", "dosbox"},
              std::pair{"Titles", "/dats/neogeo.dat"}, std::pair{"ShowTitles", "1"},
              std::pair{"Gamepad", "0"}})
            QCOMPARE(fresh.ReadIniValue(QStringLiteral("Path"), QString::fromUtf8(key), iniPath()),
                     QString::fromUtf8(value));
        // Built from the options of this round, in the order and spelling of a whole-section
        // write. The second round differs in five of the six values, so values left over from the
        // first would show.
        const QByteArray six = "VideoMode=" + QByteArray::number(options.videoMode) +
                               "\r\nVsync=" + QByteArray::number(options.vsync) +
                               "\r\nScanLines=" + QByteArray::number(options.scanLines) +
                               "\r\nFrameSkip=" + QByteArray::number(options.frameSkip) +
                               "\r\nForceJoy=" + QByteArray::number(options.forceJoy) +
                               "\r\nSkipAnalyse=" + QByteArray::number(options.skipAnalyse) +
                               "\r\n";
        // With a shared section the six keys stand behind the seven directory keys, under the
        // header as it was, and [MSLUG] follows. The second round must give the same layout: its
        // values replace the first ones in place instead of being added again. A name that is not
        // shared gets its header after [MSLUG], in list order, with its characters unchanged.
        QCOMPARE(readFile(iniPath()), sharesPath ? directories + six + "[MSLUG]\r\n" + six
                                                 : directories + "[MSLUG]\r\n" + six + "[" +
                                                       game.toUtf8() + "]\r\n" + six);
    }
}

void GameSettingsTest::saveAllRefusesUnstorableNames()
{
    writeFile(iniPath(), "[Path]\r\nRoms=/roms/\r\n");
    IniStore ini;
    // Written unchecked between brackets, this name would end its own header and start a line that
    // opens [Path] again, so the options would land among the directories.
    const QString crafted = QStringLiteral("X]\r\n[Path");
    const GameSettings::SaveAllResult result = GameSettings::SaveSettingsForAllGames(
        ini, iniPath(),
        {QStringLiteral("GOOD"), crafted, QString(), QStringLiteral("A]B"), QStringLiteral("a\0b")},
        EmulatorOptions{.videoMode = 0, .frameSkip = 0, .scanLines = 0}, true);
    // Refusal works name by name: the write succeeds for the others, and the refused ones come
    // back unchanged in list order. QStringLiteral takes its length from the literal, so the zero
    // character inside the last name is kept and reaches the check.
    QVERIFY(result.write.written);
    QCOMPARE(result.refusedGames, (QStringList{crafted, QStringLiteral("a\0b")}));
    // A "]" is no reason to refuse: the header's last "]" ends the name.
    QCOMPARE(ini.ReadIniValue(QStringLiteral("A]B"), QStringLiteral("VideoMode"), iniPath()),
             QStringLiteral("0"));
    // The empty name is not refused either; its options are stored under the header [].
    QCOMPARE(ini.ReadIniValue(QString(), QStringLiteral("VideoMode"), iniPath()),
             QStringLiteral("0"));
    QCOMPARE(ini.ReadIniValue(QStringLiteral("Path"), QStringLiteral("Roms"), iniPath()),
             QStringLiteral("/roms/"));
    // The crafted name has left no option behind in [Path], while the line above shows that the
    // directory there survived.
    QCOMPARE(ini.ReadIniValue(QStringLiteral("Path"), QStringLiteral("VideoMode"), iniPath()),
             QString());
    QCOMPARE(ini.ReadIniValue(QStringLiteral("GOOD"), QStringLiteral("VideoMode"), iniPath()),
             QStringLiteral("0"));
}

void GameSettingsTest::saveOneRefusesUnstorableName()
{
    writeFile(iniPath(), "[Path]\r\nRoms=/roms/\r\n");
    // Taken before the call so that the file can be compared byte for byte afterwards.
    const QByteArray before = readFile(iniPath());
    IniStore ini;
    const IniStore::WriteResult result =
        GameSettings::SaveGameSettings(ini, iniPath(), QStringLiteral("new\nline"),
                                       EmulatorOptions{.videoMode = 1,
                                                       .frameSkip = 1,
                                                       .scanLines = 1,
                                                       .vsync = 1,
                                                       .forceJoy = 1,
                                                       .skipAnalyse = 1});
    // With a single game there is nothing else to write, so a refused name makes the whole result
    // a failure with an error text, unlike the save for all games, which reports success and lists
    // the name.
    QVERIFY(!result.written);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(readFile(iniPath()), before);
}

void GameSettingsTest::emptyGameNameIsSavedAndLoaded()
{
    // The name of an archive called .zip, and of the directory list's root.
    writeFile(iniPath(), "[Path]\r\nRoms=/roms/\r\n");
    IniStore ini;
    const EmulatorOptions options{1, 2, 3, 1, 0, 2};
    const IniStore::WriteResult result =
        GameSettings::SaveGameSettings(ini, iniPath(), QString(), options);
    QVERIFY2(result.written, qPrintable(result.error));
    QCOMPARE(readFile(iniPath()),
             QByteArray("[Path]\r\nRoms=/roms/\r\n[]\r\nVideoMode=1\r\nVSync=1\r\nScanLines=3\r\n"
                        "FrameSkip=2\r\nForceJoy=0\r\nSkipAnalyse=2\r\n"));
    IniStore fresh;
    QCOMPARE(GameSettings::valueTexts(GameSettings::LoadGameSettings(fresh, iniPath(), QString())),
             GameSettings::valueTexts(options));
}

// Each option of the table, on its own: every value its control can hold is stored under its
// key in a game's section and under its whole-section spelling, and reads back unchanged.
void GameSettingsTest::everyOptionIsStoredUnderItsKeys()
{
    const QString game = QStringLiteral("MSLUG");
    for (const EmulatorOption& option : emulatorOptions()) {
        // A list can hold -1 up to its last index, so four items give -1 to 3. Any other control
        // takes 0, 1 and 2. Both ends are included, since the limit applied on loading must not
        // reject a value the control can produce.
        const int lowest = option.isList() ? -1 : 0;
        const int highest = option.isList() ? int(option.items.size()) - 1 : 2;
        for (int value = lowest; value <= highest; ++value) {
            const QString row =
                QStringLiteral("%1=%2").arg(QLatin1String(option.control)).arg(value);
            EmulatorOptions options;
            // The table entry carries a pointer to the member it describes, so the loop sets
            // exactly one field and leaves the others at their defaults.
            options.*option.field = value;
            // The key-by-key save must start from no file. Otherwise it would update the section
            // the previous round wrote and keep its whole-section spelling, and the new keys would
            // go untested.
            QFile::remove(iniPath());
            IniStore ini;
            QVERIFY2(GameSettings::SaveGameSettings(ini, iniPath(), game, options).written,
                     qPrintable(row));
            const IniDocument written(readFile(iniPath()));
            QCOMPARE(written.value(game, QLatin1String(option.key)), QString::number(value));
            // Compares the complete options, so a value that ended up in another field is noticed
            // as well.
            QCOMPARE(GameSettings::LoadGameSettings(ini, iniPath(), game), options);

            QVERIFY(GameSettings::SaveSettingsForAllGames(ini, iniPath(), {game}, options, true)
                        .write.written);
            // Look-ups ignore case and would accept either spelling, so only the raw bytes can
            // show that the whole-section one was written. The line end in the pattern stops a
            // value from matching the start of a longer one.
            const QByteArray whole = readFile(iniPath());
            QVERIFY2(whole.contains(QByteArray(option.wholeSectionKey) + '=' +
                                    QByteArray::number(value) + "\r\n"),
                     qPrintable(row));
            // Asks a new store for the key-by-key spelling in a file that now holds the other one.
            QCOMPARE(IniStore().readIniValues(game, {QLatin1String(option.key)}, iniPath()),
                     QStringList{QString::number(value)});
            QCOMPARE(GameSettings::LoadGameSettings(ini, iniPath(), game), options);
        }
    }
}

// The macro creates no application object, which these tests do without. The .moc include has to
// follow the class, because a Q_OBJECT class defined in a .cpp gets its meta-object code from
// there.
QTEST_APPLESS_MAIN(GameSettingsTest)
#include "game_settings_test.moc"
