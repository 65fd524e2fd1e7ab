#include "platform/gui/warm_up.h"

#include <QBuffer>
#include <QByteArray>
#include <QDBusConnection>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

#include <system_error>

WarmUp::WarmUp()
{
    try {
        m_fonts = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt reads the configuration itself when it needs it.
    }
}

WarmUp::~WarmUp()
{
    finish();
}

void WarmUp::applicationReady()
{
    if (m_fonts.joinable())
        m_fonts.join();
    try {
        m_images = std::thread([] {
            // The accessibility bridge looks for the session bus when the first control gets
            // its accessible name; without a bus that means starting dbus-launch. The
            // connection, or the failure to make one, is kept for it.
            QDBusConnection::sessionBus();
            // Read as a file of no stated format is: every image plugin is asked whether it
            // reads these bytes, which loads it.
            QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
            QBuffer buffer(&bytes);
            if (buffer.open(QIODevice::ReadOnly))
                QImageReader(&buffer).canRead();
        });
    } catch (const std::system_error&) {
        // Qt loads them itself when it needs them.
    }
}

void WarmUp::finish()
{
    if (m_fonts.joinable())
        m_fonts.join();
    if (m_images.joinable())
        m_images.join();
}
