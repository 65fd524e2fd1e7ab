/*
 * Replaces Qt's message handler while a DisplayFailure lives. A fatal message prints one line
 * about the display settings and ends the process with status 1; other messages queue until the
 * destructor passes them to the restored handler. The queue and the saved handler are file-wide,
 * so only one object may live at a time.
 */
#include "platform/display_failure.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::mutex heldMutex;
QList<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;

QByteArray displayVariable(const char* name)
{
    return qEnvironmentVariable(name).toLocal8Bit();
}

QByteArray noDisplayLine()
{
    const QByteArray x11 = displayVariable("DISPLAY");
    const QByteArray wayland = displayVariable("WAYLAND_DISPLAY");
    if (x11.isEmpty() && wayland.isEmpty())
        return "vantrel: no display found (DISPLAY and WAYLAND_DISPLAY are not set): "
               "Vantrel runs in a graphical desktop session\n";
    // DISPLAY wins when both are set: with DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0 the line names
    // only DISPLAY=:0.
    QByteArray named = !x11.isEmpty() ? "DISPLAY=" + x11 : "WAYLAND_DISPLAY=" + wayland;
    const QByteArray platform = displayVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        named += ", QT_QPA_PLATFORM=" + platform;
    return "vantrel: no display found: the display could not be opened (" + named + ")\n";
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const QByteArray line = noDisplayLine();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        // Nothing of the half-made application object is worth tearing down.
        std::_Exit(1);
    }
    const std::lock_guard lock(heldMutex);
    // The category is copied because the context is only lent for the call.
    held.append({type, QByteArray(context.category ? context.category : "default"), text});
}

} // namespace

DisplayFailure::DisplayFailure()
{
    previousHandler = qInstallMessageHandler(handleMessage);
}

DisplayFailure::~DisplayFailure()
{
    // Must precede the replay, or handleMessage would queue each message again instead of showing
    // it.
    qInstallMessageHandler(previousHandler);
    QList<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        // Emptied under the lock but shown after its release, so no output runs while the mutex is
        // held.
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}
