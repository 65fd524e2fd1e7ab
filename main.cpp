#include "platform/warm_up.h"
#include "startup/start_up.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    WarmUp warmUp;
    QApplication application(argc, argv);
    warmUp.applicationReady();
    const int result = StartUp::run();
    warmUp.finish();
    return result;
}
