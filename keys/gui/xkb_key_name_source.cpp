#include "keys/gui/xkb_key_name_source.h"

#include "keys/scan_codes.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

template <typename T, void (*release)(T*)> struct XkbDeleter
{
    void operator()(T* object) const { release(object); }
};

using ContextPointer = std::unique_ptr<xkb_context, XkbDeleter<xkb_context, xkb_context_unref>>;
using KeymapPointer = std::unique_ptr<xkb_keymap, XkbDeleter<xkb_keymap, xkb_keymap_unref>>;
using StatePointer = std::unique_ptr<xkb_state, XkbDeleter<xkb_state, xkb_state_unref>>;

// A dead key types nothing by itself, yet its label is the accent it puts on the next letter.
QString deadKeyLabel(xkb_keysym_t keysym)
{
    switch (keysym) {
    case XKB_KEY_dead_grave:
        return QStringLiteral("`");
    case XKB_KEY_dead_acute:
        return QStringLiteral("\u00B4");
    case XKB_KEY_dead_circumflex:
        return QStringLiteral("^");
    case XKB_KEY_dead_tilde:
        return QStringLiteral("~");
    case XKB_KEY_dead_macron:
        return QStringLiteral("\u00AF");
    case XKB_KEY_dead_breve:
        return QStringLiteral("\u02D8");
    case XKB_KEY_dead_abovedot:
        return QStringLiteral("\u02D9");
    case XKB_KEY_dead_diaeresis:
        return QStringLiteral("\u00A8");
    case XKB_KEY_dead_abovering:
        return QStringLiteral("\u00B0");
    case XKB_KEY_dead_doubleacute:
        return QStringLiteral("\u02DD");
    case XKB_KEY_dead_caron:
        return QStringLiteral("\u02C7");
    case XKB_KEY_dead_cedilla:
        return QStringLiteral("\u00B8");
    case XKB_KEY_dead_ogonek:
        return QStringLiteral("\u02DB");
    default:
        return {};
    }
}

// What the key types on the given layout with no modifier held, as its label: capitals for
// letters, empty for a key that types a control character or nothing.
QString typedLabel(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_keycode_t keycode)
{
    const StatePointer state(xkb_state_new(keymap));
    if (!state)
        return {};
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
    char buffer[64] = {};
    xkb_state_key_get_utf8(state.get(), keycode, buffer, sizeof buffer);
    const QString typed = QString::fromUtf8(buffer);
    if (typed.isEmpty())
        return deadKeyLabel(xkb_state_key_get_one_sym(state.get(), keycode));
    const char32_t first = typed.toUcs4().constFirst();
    if (first < 0x20 || first == 0x7f || QChar::isSpace(first))
        return {};
    if (typed.size() == 1 || (typed.size() == 2 && QChar::requiresSurrogates(first))) {
        // One character: the simple mapping, so that a letter without a capital of its own
        // (the German sharp s) keeps its label instead of becoming two letters.
        const char32_t capital = QChar::toUpper(first);
        return QString::fromUcs4(&capital, 1);
    }
    return typed.toUpper();
}

} // namespace

struct XkbKeyNameSource::Private
{
    ContextPointer context{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    KeymapPointer fixedKeymap;       // the layout when there is no X server to ask
    xcb_connection_t* x11 = nullptr; // Qt's connection to the X server, when it runs on one
    std::int32_t x11Device = -1;

    QString typedOnCurrentLayout(xkb_keycode_t keycode) const;
};

QString XkbKeyNameSource::Private::typedOnCurrentLayout(xkb_keycode_t keycode) const
{
    if (!context)
        return {};
    if (x11) {
        // Asked anew each time: the user may have switched layouts since the last call.
        const KeymapPointer keymap(xkb_x11_keymap_new_from_device(context.get(), x11, x11Device,
                                                                  XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap) {
            const StatePointer current(xkb_x11_state_new_from_device(keymap.get(), x11, x11Device));
            const xkb_layout_index_t layout =
                current ? xkb_state_serialize_layout(current.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
            return typedLabel(keymap.get(), layout, keycode);
        }
    }
    if (fixedKeymap)
        return typedLabel(fixedKeymap.get(), 0, keycode);
    return {};
}

XkbKeyNameSource::XkbKeyNameSource() : d(std::make_unique<Private>())
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (d->context && x11 && x11->connection()) {
        xcb_connection_t* connection = x11->connection();
        if (xkb_x11_setup_xkb_extension(
                connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
            d->x11Device = xkb_x11_get_core_keyboard_device_id(connection);
            if (d->x11Device >= 0)
                d->x11 = connection;
        }
    }
    if (!d->x11 && d->context) {
        // No names given: the XKB_DEFAULT_* variables, else the system's default layout.
        d->fixedKeymap.reset(
            xkb_keymap_new_from_names(d->context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
}

XkbKeyNameSource::XkbKeyNameSource(const QString& layout, const QString& variant)
    : d(std::make_unique<Private>())
{
    if (!d->context)
        return;
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    xkb_rule_names names = {};
    names.layout = layoutName.constData();
    names.variant = variantName.constData();
    d->fixedKeymap.reset(
        xkb_keymap_new_from_names(d->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

XkbKeyNameSource::~XkbKeyNameSource() = default;

bool XkbKeyNameSource::hasLayout() const
{
    return d->x11 || d->fixedKeymap;
}

QString XkbKeyNameSource::keyName(int scanCode) const
{
    if (ScanCodes::namedInEnglishOnly(scanCode))
        return ScanCodes::englishKeyName(scanCode);
    if (const int evdevCode = ScanCodes::evdevCodeOf(scanCode)) {
        const QString typed = d->typedOnCurrentLayout(static_cast<xkb_keycode_t>(evdevCode) +
                                                      ScanCodes::x11KeycodeOffset);
        if (!typed.isEmpty())
            return typed;
    }
    return ScanCodes::englishKeyName(scanCode);
}
