#pragma once

#include "common/ini_store.h"
#include "common/services.h"
#include "keys/gui/xkb_key_name_source.h"
#include "launch/process_launcher.h"
#include "platform/gui/qt_message_service.h"

// The services of a real run, owned together: message boxes, process start, the keyboard
// layout's key names and the NEO.INI store. Create it after the application object.
struct RealServices
{
    QtMessageService messages;
    DetachedProcessLauncher launcher;
    XkbKeyNameSource keyNames;
    IniStore ini;
    Services services{messages, launcher, keyNames, ini};
};
