#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Running a DOS emulator through DOSBox. DOSBox's MOUNT has no quoting that serves every
// character a Linux path may hold, so DOSBox never sees the user's paths: each start gets a
// staging directory of its own, made by us and named with safe characters only, holding
// symbolic links to the emulator's directory (drive C:) and to the game (drive D:) and the
// one configuration file DOSBox reads. DOSBox resolves a mount on every access, so a staging
// directory must stay until its DOSBox has ended; the DOSBox holds a lock on a file in it for
// as long as it runs, which tells a later clean-up that it is still in use.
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

private:
    int m_descriptor;
};

struct Start
{
    QString program;       // DOSBox
    QStringList arguments; // -conf and the staging directory's configuration file
    QString stagingDirectory;
    QString command; // the DOS command line: the emulator, the game's DOS path, options
    std::shared_ptr<StagingLock> lock; // keep until the process has been started
    QString error;                     // why DOSBox cannot start the emulator on the game
};

// Where the staging directories live: the user's runtime directory, or /tmp when that path
// holds characters DOSBox's MOUNT would misread.
QString stagingRoot();

// Prepares DOSBox to run the emulator at emulatorPath (in its own directory, which becomes
// drive C: and the current directory) on gamePath (an archive, or a directory ending with "/")
// with the options. dosBoxProgram is the DOSBox to start. Removes the staging directories of
// DOSBoxes that have ended first.
Start prepare(const QString& dosBoxProgram, const QString& emulatorPath, const QString& gamePath,
              const QStringList& options, const QString& root = stagingRoot());

// Removes every staging directory below root whose DOSBox has ended.
void removeEndedStagings(const QString& root = stagingRoot());

} // namespace DosBox
