#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a started program ended, as its watcher reports it: "exit N" or "signal N" on the first
// line, "note TEXT" when the runner left the errorlevel of the DOS program it ran, then
// "output" and the last bytes the program wrote.
struct ProgramEnd
{
    bool valid = false; // false when the report is cut short or is no report
    bool signalled = false;
    int code = 0;       // the exit status, or the signal's number
    int errorlevel = 0; // the DOS program's, when its runner passes it on
    // A few of the last lines written, each shortened; none when only the errorlevel failed.
    QStringList lastLines;

    // A non-zero exit status, a signal, or a non-zero errorlevel.
    bool failed() const { return valid && (signalled || code != 0 || errorlevel != 0); }
    // "Wine exited with status 1", "NeoRage.exe was ended by signal 11 (Segmentation fault)",
    // "it ended with errorlevel 3 in DOSBox", for runner "Wine", "NeoRage.exe", "DOSBox".
    QString description(const QString& runner) const;
};

// Reads a watcher's report; keeps at most lineCount of the last non-empty lines.
ProgramEnd parseProgramEnd(const QByteArray& report, int lineCount = 5);
