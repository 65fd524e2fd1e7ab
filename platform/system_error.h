#pragma once

#include <QString>

// The system's text for an errno value, in the user's language ("No such file or directory").
QString systemErrorText(int code);
