#pragma once

#include <QByteArray>
#include <QString>

class KeyNameSource;
struct ProgramState;

// The emulator's key file as one read of it found it.
struct KeyFileAccess
{
    QString path;        // as found, in the spelling the directory gives it
    QByteArray contents; // the whole file
    QString error;       // what the user is told when the file cannot serve; empty when it can

    bool ok() const { return error.isEmpty(); }
};

// Finds the key file in EmulatorDir, ignoring case as a DOS-era directory needs, and reads it
// whole. A file too short to hold both players' bindings cannot serve, nor can anything that
// is not a regular file (a FIFO is not waited on) or a file far larger than any key file (it
// is not read whole, and its message names its size). KeyFileNumber
// stays 0: nothing here is opened under a number or held open past the call.
KeyFileAccess OpenKeyFile(const ProgramState& state);

// Fills player's eight KeyCodes and KeyNames from keyFile, the contents OpenKeyFile read, and
// both ControlKinds, whichever player is loaded. False, with nothing changed, when keyFile is
// too short.
bool LoadPlayerKeys(ProgramState& state, const KeyNameSource& names, const QByteArray& keyFile,
                    int player);

// Writes both players' codes and control kinds over the first bytes of the key file as it is
// now, read afresh, keeping its length and every later byte; the file is replaced whole and
// atomically. Returns what the user is told when nothing could be written, empty on success.
QString writePlayerKeys(const ProgramState& state);
