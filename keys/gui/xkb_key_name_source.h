#pragma once

#include "keys/key_name_source.h"

#include <QString>

#include <memory>

// Names keys as the current keyboard layout labels them. A key that types a character is
// named by that character (letters in capitals), asked of libxkbcommon for the layout in use:
// the X server's, read afresh at every call so that a layout switched meanwhile counts, or,
// where the program does not run on X, the layout of the system's defaults. Keys that type
// nothing, and the keypad, get the English names of ScanCodes::englishKeyName().
class XkbKeyNameSource final : public KeyNameSource
{
public:
    XkbKeyNameSource();
    // A layout given by its XKB names ("it", "de" with variant "nodeadkeys", ...), whatever
    // the X server uses.
    explicit XkbKeyNameSource(const QString& layout, const QString& variant = {});
    ~XkbKeyNameSource() override;

    XkbKeyNameSource(const XkbKeyNameSource&) = delete;
    XkbKeyNameSource& operator=(const XkbKeyNameSource&) = delete;

    QString keyName(int scanCode) const override;

    // False when no keymap could be had at all; then only the English names are given.
    bool hasLayout() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
