/*
 * Answers command-line arguments on the console, or, when there are none, runs the graphical
 * program and hands its result back as the exit status.
 */
#include "platform/warm_up.h"
#include "startup/command_line.h"
#include "startup/start_up.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Any argument is answered here, without a display, and ends the program.
    if (argc > 1) {
        const QCoreApplication commandLine(argc, argv);
        const CommandLine::Answer answer = CommandLine::answer(QCoreApplication::arguments());
        std::fputs(answer.output.toLocal8Bit().constData(), stdout);
        std::fputs(answer.error.toLocal8Bit().constData(), stderr);
        return answer.exitCode;
    }

    // Declared before the application, so it is destroyed after it: locals go in reverse order.
    WarmUp warmUp;
    QApplication application(argc, argv);
    warmUp.applicationReady();
    const int result = StartUp::run();
    warmUp.finish();
    return result;
}
