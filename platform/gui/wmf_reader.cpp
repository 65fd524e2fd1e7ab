#include "platform/gui/wmf_reader.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <vector>

// libwmf last: its macros must not reach any Qt header.
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace WmfReader {
namespace {

unsigned word(const QByteArray& data, int offset)
{
    return static_cast<unsigned char>(data[offset]) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[offset + 1])) << 8);
}

// libwmf keeps state in its font and device code that is not documented as thread-safe.
QMutex libraryLock;

// libwmf hands the finished picture over as PNG bytes. Its "gd image" output would give the
// pixels directly, but libwmf offers no way to free that image afterwards.
int collectPng(void* context, char* buffer, int length)
{
    if (length > 0)
        static_cast<QByteArray*>(context)->append(buffer, length);
    return length;
}

class Api
{
public:
    Api()
    {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.function = wmf_gd_function;
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        m_ok = wmf_api_create(&m_api, flags, &options) == wmf_E_None;
    }
    ~Api()
    {
        if (m_api)
            wmf_api_destroy(m_api);
    }
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    bool ok() const { return m_ok && m_api; }
    wmfAPI* get() const { return m_api; }

private:
    wmfAPI* m_api = nullptr;
    bool m_ok = false;
};

} // namespace

bool isMetafile(const QByteArray& head)
{
    if (head.size() >= 4 && static_cast<unsigned char>(head[0]) == 0xD7 &&
        static_cast<unsigned char>(head[1]) == 0xCD &&
        static_cast<unsigned char>(head[2]) == 0xC6 && static_cast<unsigned char>(head[3]) == 0x9A)
        return true;
    if (head.size() < 6)
        return false;
    const unsigned type = word(head, 0);
    const unsigned headerWords = word(head, 2);
    const unsigned version = word(head, 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

QImage render(const QByteArray& data, const QSize& size)
{
    if (size.isEmpty() || data.isEmpty())
        return {};
    // libwmf reads from a buffer it may not change, but takes it as a plain pointer.
    std::vector<unsigned char> bytes(data.begin(), data.end());
    QByteArray png;

    {
        const QMutexLocker locker(&libraryLock);
        Api api;
        if (!api.ok())
            return {};
        wmfAPI* const API = api.get();
        if (wmf_mem_open(API, bytes.data(), static_cast<long>(bytes.size())) != wmf_E_None)
            return {};
        wmfD_Rect box;
        if (wmf_scan(API, 0, &box) != wmf_E_None)
            return {};
        // An empty bounding box would divide by zero when the drawing is scaled to the picture.
        if (!(box.BR.x > box.TL.x) || !(box.BR.y > box.TL.y))
            return {};

        wmf_gd_t* const device = WMF_GD_GetData(API);
        if (!(device->flags & WMF_GD_SUPPORTS_PNG))
            return {};
        device->type = wmf_gd_png;
        device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
        device->sink.context = &png;
        device->sink.function = collectPng;
        device->bbox = box;
        device->width = static_cast<unsigned>(size.width());
        device->height = static_cast<unsigned>(size.height());
        if (wmf_play(API, 0, &box) != wmf_E_None)
            return {};
    }

    QImage image;
    if (!image.loadFromData(png, "PNG") || image.size() != size)
        return {};
    return image;
}

} // namespace WmfReader
