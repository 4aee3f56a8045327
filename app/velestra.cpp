// The program: one window, one event loop.
#include "app/main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TForm1 form(application.arguments().mid(1));
    form.show();
    return application.exec();
}
