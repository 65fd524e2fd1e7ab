#include "platform/font_warm_up.h"
#include "startup/start_up.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    FontWarmUp fonts;
    QApplication application(argc, argv);
    fonts.finish();
    return StartUp::run();
}
