/*
 * Turns errno values into text, decoded from the locale's encoding.
 */
#include "platform/system_error.h"

#include <cstring>

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}
