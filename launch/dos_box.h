#pragma once

#include "launch/emulator_start.h"

#include <QString>
#include <QStringList>

#include <memory>

// Running a DOS emulator through DOSBox. DOSBox's MOUNT has no quoting that serves every
// character a Linux path may hold, so DOSBox never sees the user's paths: each start gets a
// staging directory of its own, made by us and named with safe characters only, holding
// symbolic links to the emulator's directory (drive C:) and to the game (drive D:) and the
// one configuration file DOSBox reads. DOSBox resolves a mount on every access, so a staging
// directory must stay until its DOSBox has ended; the DOSBox holds a lock on a file in it for
// as long as it runs, which tells a later clean-up that it is still in use. A Windows emulator
// under Wine gets the same staging, for the same reason: an ANSI program cannot open most of
// the names a Linux path may hold.
namespace DosBox {

// The longest command tail DOS passes to a program: what follows the program's name.
constexpr int commandTailLimit = 126;

// Whether name is a DOS name of up to eight and three characters that DOSBox shows as it is
// (in capitals): letters, digits, "_" and "-" only, at most one ".".
bool isPlainShortName(const QString& name);

// A name of up to eight and three lower-case letters and digits made from name, for a link
// that stands for a game whose own name DOS cannot show.
QString linkNameFor(const QString& name, bool directory);

// Closes the lock's file when the start no longer needs it; the started DOSBox keeps its own
// copy of the descriptor, and with it the lock, until it ends.
class StagingLock
{
public:
    explicit StagingLock(int descriptor) : m_descriptor(descriptor) {}
    ~StagingLock();
    StagingLock(const StagingLock&) = delete;
    StagingLock& operator=(const StagingLock&) = delete;
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

// A staging directory: "c" is a link to the emulator's directory, "d" the game's folder (a link
// to it) or a folder of links to the game and the BIOS beside it, when the game's own name
// cannot be given as it is.
struct Staging
{
    QString directory;
    // The game's name in "d", in lower case and with a backslash after a directory:
    // kof98.zip, metalslu\ (empty for the root, which is "d" itself).
    QString gameInDriveD;
    std::shared_ptr<StagingLock> lock; // keep until the process has been started
    QString error;
};

// Makes a staging directory below root for a start of the emulator at emulatorPath on gamePath
// (an archive, or a directory ending with "/"); its name starts with the runner's prefix.
// Removes the staging directories of starts that have ended first.
Staging makeStaging(const QString& prefix, const QString& emulatorPath, const QString& gamePath,
                    const QString& root);
// Removes a staging directory without following the links it holds.
void removeStaging(const QString& path);

// The prefixes of the staging directories' names.
QString dosBoxStagingPrefix(); // "vantrel-dosbox-"
QString wineStagingPrefix();   // "vantrel-wine-"

// Where the staging directories live: the user's runtime directory, or /tmp when that path
// holds characters DOSBox's MOUNT would misread, or is too long for a Windows path.
QString stagingRoot();

// Prepares DOSBox to run the emulator at emulatorPath (in its own directory, which becomes
// drive C: and the current directory) on gamePath (an archive, or a directory ending with "/")
// with the options. dosBoxProgram is the DOSBox to start, with -conf and the staging
// directory's configuration file; the staging directory is to be removed when it has ended.
// Its working directory is left to the caller. Removes the staging directories of DOSBoxes
// that have ended first.
EmulatorRunner::Start prepare(const QString& dosBoxProgram, const QString& emulatorPath,
                              const QString& gamePath, const QStringList& options,
                              const QString& root = stagingRoot());

// Removes every staging directory below root whose DOSBox has ended.
void removeEndedStagings(const QString& root = stagingRoot());

} // namespace DosBox
