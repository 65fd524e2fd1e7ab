#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Loads pictures for one picture box off the window thread, the newest request winning: a
// new request or cancel() gives up the one before (its metafile helper is killed, its raster
// read stops at the next read, its result is dropped). Destroying the loader does the same
// and waits only for the abandoned load to notice, never for a decode to run to its end. A
// window holds one as a member, its child, so that a test can find it.
class PictureLoader : public QObject
{
    Q_OBJECT
public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

    // PictureDecoder::loadPicture(path, area) on a worker thread; loaded follows.
    void load(const QString& path, QSize area);
    void cancel();
    // Whether the newest request is still being loaded.
    bool isLoading() const { return m_loading; }

signals:
    // The newest request's picture, null when the file cannot be read as one.
    void loaded(const QImage& picture);

private:
    struct Request;
    std::shared_ptr<Request> m_current;
    bool m_loading = false;
    QThreadPool m_workers;
};
