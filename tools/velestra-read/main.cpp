// velestra-read: the verified read of a board's ROM chips and setpoints from the command line,
// through a serial port or a network serial server, or the check of a board against a saved
// image (see usage_text). Exit status: read_run.h.
#include "image/file_load.h"
#include "options.h"
#include "progress_line.h"
#include "read_run.h"
#include "tools/utf8_console.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    tools::use_utf8_console();
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto usage_error = [&](const QString &error) {
        err << "velestra-read: " << error << "\nПодробнее: velestra-read --help\n";
        err.flush();
        return exit_usage;
    };
    QString error;
    auto command = parse_command(application.arguments().mid(1), error);
    if (!command)
        return usage_error(error);
    if (command->help || command->version) {
        out << (command->help ? usage_text() : QStringLiteral("velestra-read " VELESTRA_VERSION "\n"));
        return exit_done;
    }
    // The image is read, with the image reader's checks, before the port is opened.
    image::LoadedImage image;
    if (!command->check.isEmpty()) {
        image = image::load_image(command->check);
        if (!image.ok())
            return usage_error(QStringLiteral("образ %1 не годится: %2").arg(command->check, image.reason));
        if (!take_image_configuration(*command, image.contents, error))
            return usage_error(error);
    }
    ProgressLine progress(err, ProgressLine::mode_for_stderr(command->quiet));
    ReadRun run(*command, progress, command->check.isEmpty() ? nullptr : &image.contents);
    if (const QString refused = run.refused_files(); !refused.isEmpty())
        return usage_error(refused);
    catch_stop_signals();
    return run.run();
}
