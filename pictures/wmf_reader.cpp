#include "pictures/wmf_reader.h"

#include <cstring>

#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace WmfReader {
namespace {

// libwmf hands the finished picture over as PNG bytes. Its "gd image" output would give the
// pixels directly, but libwmf offers no way to free that image afterwards.
int collectPng(void* context, char* buffer, int length)
{
    if (length > 0) {
        auto* png = static_cast<std::vector<unsigned char>*>(context);
        png->insert(png->end(), buffer, buffer + length);
    }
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

std::vector<unsigned char> renderPng(const unsigned char* data, std::size_t size, unsigned width,
                                     unsigned height)
{
    std::vector<unsigned char> png;
    if (width == 0 || height == 0 || size == 0)
        return png;
    // libwmf reads from a buffer it may not change, but takes it as a plain pointer.
    std::vector<unsigned char> bytes(data, data + size);

    Api api;
    if (!api.ok())
        return png;
    wmfAPI* const API = api.get();
    if (wmf_mem_open(API, bytes.data(), static_cast<long>(bytes.size())) != wmf_E_None)
        return png;
    wmfD_Rect box;
    if (wmf_scan(API, 0, &box) != wmf_E_None)
        return png;
    // An empty bounding box would divide by zero when the drawing is scaled to the picture.
    if (!(box.BR.x > box.TL.x) || !(box.BR.y > box.TL.y))
        return png;

    wmf_gd_t* const device = WMF_GD_GetData(API);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG))
        return png;
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &png;
    device->sink.function = collectPng;
    device->bbox = box;
    device->width = width;
    device->height = height;
    if (wmf_play(API, 0, &box) != wmf_E_None)
        png.clear();
    return png;
}

} // namespace WmfReader
