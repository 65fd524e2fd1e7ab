#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>

// The front end's side of the metafile drawing helper (vantrel-wmf, beside the program's own
// executable): one helper process per metafile, given the file on its standard input, killed
// when it has not answered within MetafileLimits::WallClockMilliseconds or when the caller
// cancels. The helper leads a process group of its own, and the kill is for the whole group.
// Reentrant: each call has a process of its own.
namespace MetafileProcess {

enum class Outcome
{
    Drawn,      // the helper answered: png holds its picture, as yet unchecked
    Refused,    // it ended with a failure status: libwmf could not read or draw the file
    Crashed,    // it ended by a signal other than the kill below (a limit hit, a fault, its
                // system call filter)
    TimedOut,   // killed: no answer within the time limit, or an answer larger than a picture
    Cancelled,  // killed: the caller gave up
    NotStarted, // the helper is missing or cannot be run
};

struct Result
{
    Outcome outcome = Outcome::NotStarted;
    QByteArray png;
    int signal = 0; // what ended it when Crashed
};

// The helper's path, as helperProgramPath() finds it.
QString helperPath();

// Draws the metafile at size (each side 1 to MetafileLimits::MaximumSide). cancelled, when
// given, is looked at every few milliseconds; once it is true the helper is killed.
Result draw(const QByteArray& metafile, QSize size, const std::atomic<bool>* cancelled = nullptr);

// As draw, with the helper's arguments after the size (its --attempt switch, for the tests).
Result drawWith(const QByteArray& metafile, QSize size, const QStringList& extraArguments,
                const std::atomic<bool>* cancelled = nullptr);

} // namespace MetafileProcess
