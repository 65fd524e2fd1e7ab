#include "pictures/gui/picture_loader.h"

#include "pictures/gui/picture_decoder.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

struct PictureLoader::Request
{
    std::atomic<bool> cancelled{false};
    // Cleared under the lock when the decoder goes, so that the worker never posts its
    // result to an object being destroyed.
    QMutex lock;
    PictureLoader* owner = nullptr;
};

PictureLoader::PictureLoader(QObject* parent) : QObject(parent)
{
    // One load at a time: an abandoned one gives way within milliseconds, and two large
    // pictures are never held at once.
    m_workers.setMaxThreadCount(1);
}

PictureLoader::~PictureLoader()
{
    cancel();
    m_workers.waitForDone();
}

void PictureLoader::cancel()
{
    m_workers.clear();
    if (m_current) {
        m_current->cancelled = true;
        const QMutexLocker locker(&m_current->lock);
        m_current->owner = nullptr;
    }
    m_current.reset();
    m_loading = false;
}

void PictureLoader::load(const QString& path, QSize area)
{
    cancel();
    auto request = std::make_shared<Request>();
    request->owner = this;
    m_current = request;
    m_loading = true;
    m_workers.start([request, path, area] {
        if (request->cancelled)
            return;
        const QImage picture = PictureDecoder::loadPicture(path, area, &request->cancelled);
        const QMutexLocker locker(&request->lock);
        if (!request->owner || request->cancelled)
            return;
        QMetaObject::invokeMethod(
            request->owner,
            [owner = request->owner, request, picture] {
                // A newer request may have come while this one was on its way.
                if (owner->m_current != request)
                    return;
                owner->m_loading = false;
                emit owner->loaded(picture);
            },
            Qt::QueuedConnection);
    });
}
