#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A program standing in for one the front end starts: a script that writes its working
// directory on a line, then its arguments, NUL-separated, to record (by rename, so that the
// record is there whole or not at all).
inline QByteArray recordingProgram(const QString& record)
{
    const QByteArray target = QFile::encodeName(record);
    return "#!/bin/sh\n{ pwd; printf '%s\\0' \"$@\"; } > \"" + target + ".tmp\" && mv \"" + target +
           ".tmp\" \"" + target + "\"\n";
}

// What the recording program wrote.
struct Recorded
{
    QString workingDirectory;
    QStringList arguments;
};

inline Recorded parseRecord(const QByteArray& bytes)
{
    Recorded recorded;
    const qsizetype newline = bytes.indexOf('\n');
    recorded.workingDirectory = QString::fromUtf8(bytes.left(newline));
    QByteArray rest = bytes.mid(newline + 1);
    if (rest.endsWith('\0'))
        rest.chop(1);
    for (const QByteArray& argument : rest.split('\0'))
        recorded.arguments.append(QString::fromUtf8(argument));
    return recorded;
}
