#pragma once

class IniStore;
class KeyNameSource;
class MessageService;
class ProcessLauncher;

// The services every window is given along with the program state. StartUp creates the real
// ones; tests hand in recorders.
struct Services
{
    MessageService& messages;
    ProcessLauncher& launcher;
    const KeyNameSource& keyNames;
    IniStore& ini;
};
