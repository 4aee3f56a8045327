// The program: one window, one event loop. The command line is read before anything else, so
// that --help, --version and a wrong option need no display.
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "tools/utf8_console.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>

#include <cstdio>

namespace {

QIcon program_icon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/%1x%1/ru.velestra.Velestra.png").arg(size));
    return icon;
}

} // namespace

int main(int argc, char *argv[])
{
    tools::use_utf8_console();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const app::CommandLineVerdict verdict = app::read_command_line(arguments);
    switch (verdict.action) {
    case app::CommandLineVerdict::show_help:
    case app::CommandLineVerdict::show_version:
        std::fputs(verdict.text.toUtf8().constData(), stdout);
        return 0;
    case app::CommandLineVerdict::refuse:
        std::fprintf(stderr, "velestra: %s\nTry 'velestra --help' for more information.\n",
            verdict.text.toUtf8().constData());
        return 2;
    case app::CommandLineVerdict::run:
        break;
    }

    QApplication application(argc, argv);
    app::use_russian_locale();
    QTranslator qt_texts;
    if (app::load_qt_translations(qt_texts))
        QCoreApplication::installTranslator(&qt_texts);
    QApplication::setWindowIcon(program_icon());
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.velestra.Velestra"));
    app::MainWindow window(application.arguments().mid(1));
    window.show();
    return application.exec();
}
