#include "platform/warm_up.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QThreadPool>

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
    if (m_fonts.joinable())
        m_fonts.join();
}

void WarmUp::applicationReady()
{
    if (m_fonts.joinable())
        m_fonts.join();
    QThreadPool::globalInstance()->start([] {
        // Read as a file of no stated format is: every image plugin is asked whether it
        // reads these bytes, which loads it.
        QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
        QBuffer buffer(&bytes);
        if (buffer.open(QIODevice::ReadOnly))
            QImageReader(&buffer).canRead();
    });
}
