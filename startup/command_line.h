#pragma once

#include <QString>
#include <QStringList>

// The program's command line. Vantrel takes no arguments: "--help" and "--version" answer and
// end the program, anything else is refused with one line. A start without arguments never
// comes here, so no option can change what start-up does.
namespace CommandLine {

struct Answer
{
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error, one line
};

// arguments as QCoreApplication::arguments() gives them, the program's path first.
Answer answer(const QStringList& arguments);

// "vantrel <version>", the version of the build (the project's version).
QString versionText();

} // namespace CommandLine
