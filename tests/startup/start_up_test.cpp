#include "startup/program_state.h"
#include "startup/start_up.h"
#include "test_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class StartUpTest : public QObject
{
    Q_OBJECT
private slots:
    void appDirEndsWithOneSeparator_data();
    void appDirEndsWithOneSeparator();
    void readsAndNormalisesTheDirectories_data();
    void readsAndNormalisesTheDirectories();
    void missingConfigRunsTheFirstRunStage();
    void configInAnotherCaseIsUsed();
};

void StartUpTest::appDirEndsWithOneSeparator_data()
{
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QString>("appDir");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("directory") << QStringLiteral("/games") << QStringLiteral("/games/");
}

void StartUpTest::appDirEndsWithOneSeparator()
{
    QFETCH(QString, applicationDir);
    QFETCH(QString, appDir);
    ProgramState state;
    TestServices services;
    StartUp::Stages stages{[](ProgramState&, Services&) {}, [](ProgramState&, Services&) {}};
    StartUp::prepare(state, services.services, applicationDir, stages);
    QCOMPARE(state.AppDir, appDir);
}

void StartUpTest::readsAndNormalisesTheDirectories_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("directories");
    QTest::newRow("no Path section")
        << QByteArray("[MSLUG]\r\nVideoMode=1\r\n")
        << QStringList{QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")};
    QTest::newRow("separator appended once")
        << QByteArray("[Path]\r\nNeoGeo=/emu\r\nRoms=/roms/\r\nBmp=/shots//\r\n")
        << QStringList{QStringLiteral("/emu/"), QStringLiteral("/roms/"),
                       QStringLiteral("/shots//")};
    QTest::newRow("empty values") << QByteArray("[path]\nneogeo=\nROMS=\nbmp=\n")
                                  << QStringList{QStringLiteral("/"), QStringLiteral("/"),
                                                 QStringLiteral("/")};
}

void StartUpTest::readsAndNormalisesTheDirectories()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, directories);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("NEO.INI"));
    writeFile(ini, file);
    ProgramState state;
    TestServices services;
    int firstRuns = 0;
    int validations = 0;
    StartUp::Stages stages{[&](ProgramState&, Services&) { ++firstRuns; },
                           [&](ProgramState& seen, Services&) {
                               ++validations;
                               QCOMPARE(seen.RomDir, directories.at(1));
                           }};
    StartUp::prepare(state, services.services, dir.path(), stages);
    QCOMPARE((QStringList{state.EmulatorDir, state.RomDir, state.ScreenshotDir}), directories);
    QCOMPARE(firstRuns, 0);
    QCOMPARE(validations, 1);
    QVERIFY(!state.FreshConfig);
    QCOMPARE(QFile(ini).size(), file.size()); // reading writes nothing back
}

void StartUpTest::missingConfigRunsTheFirstRunStage()
{
    QTemporaryDir dir;
    ProgramState state;
    TestServices services;
    int firstRuns = 0;
    bool fileExistedAtValidation = true;
    StartUp::Stages stages{[&](ProgramState&, Services&) { ++firstRuns; },
                           [&](ProgramState& seen, Services&) {
                               fileExistedAtValidation = QFile::exists(seen.configFile());
                           }};
    StartUp::prepare(state, services.services, dir.path(), stages);
    QCOMPARE(firstRuns, 1);
    QVERIFY(state.FreshConfig);
    QVERIFY(!fileExistedAtValidation);
    QCOMPARE((QStringList{state.EmulatorDir, state.RomDir, state.ScreenshotDir}),
             (QStringList{QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")}));
}

void StartUpTest::configInAnotherCaseIsUsed()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("neo.ini")), "[Path]\nRoms=/r\n");
    ProgramState state;
    TestServices services;
    StartUp::Stages stages{[](ProgramState&, Services&) { QFAIL("not a first run"); },
                           [](ProgramState&, Services&) {}};
    StartUp::prepare(state, services.services, dir.path(), stages);
    QVERIFY(!state.FreshConfig);
    QCOMPARE(state.RomDir, QStringLiteral("/r/"));
    QCOMPARE(state.configFile(), dir.filePath(QStringLiteral("neo.ini")));
}

QTEST_APPLESS_MAIN(StartUpTest)
#include "start_up_test.moc"
