// The pad helper itself, driven through SDL's virtual pad: what it takes of a mapping file
// beside NEO.INI, and what it keeps of its virtual pad's pipe however much comes.
#include "platform/helper_program.h"
#include "test_files.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes bytes to the named pipe (blocking until the helper has read them), on a thread of its
// own so that the test reads the helper's answers meanwhile.
class PipeWriter
{
public:
    PipeWriter(const QString& fifo, QByteArray bytes)
        : m_thread([path = QFile::encodeName(fifo), bytes = std::move(bytes)] {
              const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
              // As a fast writer fills it: the reader finds it full at every read.
              ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
              for (qsizetype done = 0; fd >= 0 && done < bytes.size();) {
                  const ssize_t put =
                      ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                  if (put <= 0)
                      break;
                  done += put;
              }
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~PipeWriter() { m_thread.join(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    std::thread m_thread;
};

// The largest the helper's memory has been, in kilobytes.
qint64 peakMemoryKb(qint64 pid)
{
    const QByteArray status = readFile(u"/proc/%1/status"_s.arg(pid));
    const qsizetype at = status.indexOf("VmHWM:");
    return at < 0 ? -1
                  : status.mid(at + 6, status.indexOf('\n', at) - at - 6)
                        .trimmed()
                        .split(' ')[0]
                        .toLongLong();
}

constexpr QByteArrayView Press = "attach\npress a\nrelease a\n";

} // namespace

class PadHelperTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void mappingFileIsTakenOnlyWhenItIsOne_data();
    void mappingFileIsTakenOnlyWhenItIsOne();
    void virtualPadPipeIsReadInBoundedPieces_data();
    void virtualPadPipeIsReadInBoundedPieces();

private:
    // Starts the helper on mappings, its virtual pad on a pipe of the test's.
    void startHelper(const QString& mappings);
    // Its standard error, once its input has closed and it has ended.
    QByteArray endHelper();
    // Whether the helper has answered the press of A.
    bool pressed()
    {
        m_output += m_helper->readAllStandardOutput();
        return m_output.contains("a\n");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_helper;
    QString m_fifo;
    QByteArray m_output;
};

void PadHelperTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fifo = m_dir->filePath(u"pad"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
}

void PadHelperTest::startHelper(const QString& mappings)
{
    m_output.clear();
    m_helper = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VANTREL_VIRTUAL_PAD"_s, m_fifo);
    environment.remove(u"SDL_GAMECONTROLLERCONFIG"_s);
    m_helper->setProcessEnvironment(environment);
    m_helper->start(helperProgramPath(u"vantrel-pad"_s), {mappings});
    QVERIFY(m_helper->waitForStarted());
}

QByteArray PadHelperTest::endHelper()
{
    m_helper->closeWriteChannel();
    if (!m_helper->waitForFinished(30000))
        m_helper->kill();
    return m_helper->readAllStandardError();
}

void PadHelperTest::mappingFileIsTakenOnlyWhenItIsOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("said"); // on standard error, once; empty: nothing
    QTest::newRow("none") << u"none"_s << QByteArray();
    QTest::newRow("a mapping file") << u"mappings"_s << QByteArray();
    QTest::newRow("a named pipe") << u"fifo"_s << QByteArray("it is not a regular file");
    QTest::newRow("a device") << u"device"_s << QByteArray("it is not a regular file");
    QTest::newRow("a folder") << u"folder"_s << QByteArray("it is not a regular file");
    QTest::newRow("larger than 1 MiB")
        << u"large"_s << QByteArray("it is larger than a mapping file");
    QTest::newRow("more than 5,000 lines")
        << u"lines"_s << QByteArray("it has more lines than a mapping file");
}

// The helper starts and answers the pad whatever lies at the mapping file's place, and says
// once why a file there is not used.
void PadHelperTest::mappingFileIsTakenOnlyWhenItIsOne()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, said);
    QString mappings = m_dir->filePath(u"gamecontrollerdb.txt"_s);
    const QByteArray line = "03000000de2800000112000001000000,Test Pad,a:b0,b:b1,x:b2,y:b3,"
                            "platform:Linux,\n";
    if (kind == u"mappings"_s)
        writeFile(mappings, "# a comment\n" + line);
    else if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(mappings).constData(), 0600), 0);
    else if (kind == u"device"_s)
        mappings = u"/dev/zero"_s;
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkdir(mappings));
    else if (kind == u"large"_s)
        writeFile(mappings, QByteArray(1024 * 1024 + 1, '#'));
    else if (kind == u"lines"_s)
        writeFile(mappings, QByteArray("#\n").repeated(5001));

    startHelper(mappings);
    const PipeWriter writer(m_fifo, Press.toByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(pressed(), 20000);
    const QByteArray errors = endHelper();
    if (said.isEmpty()) {
        QCOMPARE(errors, QByteArray());
    } else {
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains(QFile::encodeName(mappings) + " is not used: " + said),
                 errors.constData());
    }
}

void PadHelperTest::virtualPadPipeIsReadInBoundedPieces_data()
{
    QTest::addColumn<QByteArray>("before"); // what comes before the press
    QTest::addColumn<int>("mostReports");   // lines on standard error at most
    QTest::newRow("a 64 MB line") << QByteArray(64 << 20, 'x').append('\n') << 1;
    QTest::newRow("100,000 lines of garbage") << QByteArray("garbage\n").repeated(100000) << 10;
    QTest::newRow("a line just longer than a command") << QByteArray(300, 'x').append('\n') << 1;
}

// However much the pipe brings, the helper keeps one piece and one line of it, drops a line
// longer than any command as a whole, and reports what it does not understand at most once a
// second; the commands after it are run.
void PadHelperTest::virtualPadPipeIsReadInBoundedPieces()
{
    QFETCH(QByteArray, before);
    QFETCH(int, mostReports);
    startHelper(m_dir->filePath(u"none"_s));
    const PipeWriter writer(m_fifo, before + Press.toByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(pressed(), 60000);
    // Far below what the pipe brought (the helper's own start is some tens of megabytes).
    const qint64 peak = peakMemoryKb(m_helper->processId());
    QVERIFY2(peak > 0 && peak < before.size() / 1024 / 2 + 48 * 1024,
             qPrintable(QString::number(peak)));
    const QByteArray errors = endHelper();
    QVERIFY2(errors.count('\n') >= 1 && errors.count('\n') <= mostReports,
             errors.left(2000).constData());
    QVERIFY(errors.contains("not understood"));
}

QTEST_GUILESS_MAIN(PadHelperTest)
#include "pad_helper_test.moc"
