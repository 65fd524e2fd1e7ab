#include "pad/pad_process.h"

#include "platform/child_descriptors.h"

#include <QProcess>

namespace {

// A line longer than any action's name is not one.
constexpr qint64 LongestLine = 64;

} // namespace

PadProcess::PadProcess(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PadAction>();
    m_thread.setObjectName(QStringLiteral("pad"));
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
}

PadProcess::~PadProcess()
{
    if (!m_thread.isRunning()) {
        delete m_threadContext;
        return;
    }
    QMetaObject::invokeMethod(
        m_threadContext,
        [this] {
            // The helper ends when its input closes; one that does not is killed.
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(500)) {
                m_process->kill();
                m_process->waitForFinished(500);
            }
            delete m_process;
            delete m_threadContext;
            m_thread.quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void PadProcess::start(const QString& program, const QStringList& arguments)
{
    if (m_thread.isRunning())
        return;
    // Made on the thread that reads it, so that its reading and its start cost the window
    // thread nothing.
    connect(
        &m_thread, &QThread::started, &m_thread,
        [this, program, arguments] {
            m_process = new QProcess;
            m_process->setProgram(program);
            m_process->setArguments(arguments);
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The helper gets its pipes and none of this process's other descriptors.
            m_process->setChildProcessModifier([] { closeOnExecAboveStandardError(); });
            connect(m_process, &QProcess::readyReadStandardOutput, m_process,
                    [this] { readLines(); });
            m_process->start(QIODevice::ReadWrite);
            if (m_process->waitForStarted())
                m_processId = m_process->processId();
        },
        Qt::DirectConnection);
    m_thread.start();
}

void PadProcess::deliverNext()
{
    std::optional<PadAction> action;
    bool more = false;
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        action = m_queue.take();
        more = !m_queue.isEmpty();
    }
    // Posted again behind what has come meanwhile, rather than all delivered at once.
    if (more)
        QMetaObject::invokeMethod(this, &PadProcess::deliverNext, Qt::QueuedConnection);
    if (action)
        emit pressed(*action);
}

void PadProcess::readLines()
{
    while (m_process->canReadLine()) {
        const QByteArray line = m_process->readLine(LongestLine).trimmed();
        const std::optional<PadAction> action =
            padActionFromName(std::string_view(line.constData(), size_t(line.size())));
        if (!action)
            continue;
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            first = m_queue.add(*action);
        }
        // One delivery on its way at a time, whatever the helper writes.
        if (first)
            QMetaObject::invokeMethod(this, &PadProcess::deliverNext, Qt::QueuedConnection);
    }
    // What is left is part of a line still being written, unless it is longer than any.
    if (m_process->bytesAvailable() > LongestLine)
        m_process->readAll();
}
