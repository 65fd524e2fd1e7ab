// `vantrel --list` through the real program against the main window on the same ROM folder:
// the same sets in the same order, each with the title, year and maker its tooltip gives; and
// its status when NEO.INI or the ROM folder cannot be read.
#include "common/program_state.h"
#include "controls/gui/list_box.h"
#include "games/gui/form_main.h"
#include "test_files.h"
#include "test_installation.h"
#include "test_services.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

class SetListTest : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void listIsTheWindowsList();
    void unreadableSettingsEndWithStatus2_data();
    void unreadableSettingsEndWithStatus2();

private:
    // The real program, copied into the installation's program folder beside its NEO.INI, run
    // without a display.
    QProcess* runList();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<QProcess> m_process;
    ProgramState m_state;
};

void SetListTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeInstallation(m_dir->path() + QLatin1Char('/'), m_state);
    m_services = std::make_unique<TestServices>();
    QVERIFY(QFile::copy(QStringLiteral(VANTREL_PROGRAM), m_state.AppDir + u"vantrel"_s));
    writeFile(m_state.configFile(), "[Path]\r\nNeoGeo=" + m_state.EmulatorDir.toUtf8() +
                                        "\r\nRoms=" + m_state.RomDir.toUtf8() + "\r\nBmp=" +
                                        m_state.ScreenshotDir.toUtf8() + "\r\nTitles=mine.dat\r\n");
}

QProcess* SetListTest::runList()
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    m_process->setProcessEnvironment(environment);
    // Root reads any folder: as root the program runs without that override, as a user would.
    const QString program = m_state.AppDir + u"vantrel"_s;
    if (::geteuid() == 0)
        m_process->start(u"setpriv"_s, {u"--bounding-set=-dac_override,-dac_read_search"_s, program,
                                        u"--list"_s});
    else
        m_process->start(program, {u"--list"_s});
    if (!m_process->waitForFinished(60000))
        return nullptr;
    return m_process.get();
}

void SetListTest::listIsTheWindowsList()
{
    // Known sets (one through an archive name with a second "."), clones, an unknown one, a
    // set the DAT names and one it retitles, in names that sort differently by case and digits.
    for (const char* archive : {"mslugx.zip", "Kof98.rev2.ZIP", "kof97.zip", "10 unknown.zip",
                                "9.zip", "_under.zip", "b.zip", "A.zip", "mine.zip", "mslug.zip"})
        writeFile(m_state.RomDir + QString::fromLatin1(archive), "ROM");
    writeFile(m_state.RomDir + u"mine.dat"_s,
              "<?xml version=\"1.0\"?>\n<datafile>\n"
              "<game name=\"mine\"><description>My Own Game</description><year>2001</year>"
              "</game>\n"
              "<game name=\"mslug\"><description>Metal Slug (my set)</description>"
              "<manufacturer>Someone</manufacturer></game>\n"
              "</datafile>\n");

    Form_Main window(m_state, m_services->services);
    QSignalSpy titlesRead(&window, &Form_Main::titlesRead);
    QVERIFY(titlesRead.wait(10000));
    auto* games = window.findChild<ListBox*>(u"ListGame"_s);
    QVERIFY(games);

    QProcess* list = runList();
    QVERIFY(list);
    QCOMPARE(list->exitStatus(), QProcess::NormalExit);
    QCOMPARE(list->exitCode(), 0);
    QCOMPARE(list->readAllStandardError(), QByteArray());
    QStringList lines = QString::fromUtf8(list->readAllStandardOutput()).split(u'\n');
    QCOMPARE(lines.takeLast(), QString()); // every line ends with its line break

    QStringList sets;
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 4);
        sets << fields.at(0);
        // What the tooltip says: "Title (year, maker)", leaving out what is not known.
        QStringList known;
        for (const QString& part : {fields.at(2), fields.at(3)}) {
            if (!part.isEmpty())
                known << part;
        }
        const QString described = fields.at(1).isEmpty() || known.isEmpty()
                                      ? fields.at(1)
                                      : fields.at(1) + u" ("_s + known.join(u", "_s) + u')';
        const int row = int(sets.size() - 1);
        QCOMPARE(described, games->model()->index(row, 0).data(Qt::ToolTipRole).toString());
    }
    QCOMPARE(sets, games->items().toList());
    QVERIFY(lines.contains(u"MINE\tMy Own Game\t2001\t"_s));
    QVERIFY(lines.contains(u"MSLUG\tMetal Slug (my set)\t\tSomeone"_s));
    QVERIFY(lines.contains(u"10 UNKNOWN\t\t\t"_s));
}

void SetListTest::unreadableSettingsEndWithStatus2_data()
{
    QTest::addColumn<QString>("broken"); // "config", "roms", "unreadable"
    QTest::addColumn<QString>("message");
    QTest::newRow("no NEO.INI") << u"config"_s << u"NEO.INI was not found in"_s;
    QTest::newRow("no ROM folder") << u"roms"_s << u"start vantrel without options"_s;
    QTest::newRow("a ROM folder that cannot be read") << u"unreadable"_s << u"is wrong"_s;
}

void SetListTest::unreadableSettingsEndWithStatus2()
{
    QFETCH(QString, broken);
    QFETCH(QString, message);
    if (broken == u"config"_s)
        QVERIFY(QFile::remove(m_state.configFile()));
    else if (broken == u"roms"_s)
        QVERIFY(QDir(m_state.RomDir).removeRecursively());
    else
        QVERIFY(QFile::setPermissions(m_state.RomDir, QFileDevice::WriteOwner));
    QProcess* list = runList();
    QVERIFY(list);
    QCOMPARE(list->exitCode(), 2);
    QCOMPARE(list->readAllStandardOutput(), QByteArray());
    const QString said = QString::fromLocal8Bit(list->readAllStandardError());
    QVERIFY2(said.contains(message), qPrintable(said));
}

QTEST_MAIN(SetListTest)
#include "set_list_test.moc"
