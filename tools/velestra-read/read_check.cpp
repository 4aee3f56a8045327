// How a check against an image ended well: its report on standard output and beside the image.
#include "read_run.h"

#include "image/file_save.h"
#include "odt/check_report.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

// The report is the check's answer, so it goes to standard output even when quiet; a report
// that cannot be written beside the image is a failure of the run.
int ReadRun::check_outcome()
{
    const odt::BoardCheck &check = engine_.board_check();
    const odt::CheckHeader header{
        QFileInfo(command_.check).fileName(), QDateTime::currentDateTime(), command_.port};
    const QString report = odt::format_check_report(header, check, *store_);
    QTextStream out(stdout);
    out << report;
    out.flush();
    const QByteArray bytes = report.toUtf8();
    const image::FileStatus written
        = image::write_file(odt::check_report_path(command_.check), image::byte_span(bytes));
    if (!written.ok()) {
        progress_.warn(
            QStringLiteral("Не удаётся записать файл \"%1\".\n%2").arg(written.file_name, written.reason));
        return exit_failed;
    }
    progress_.say(QStringLiteral("Записан отчёт %1").arg(written.file_name));
    return odt::board_matches(check) ? exit_done : exit_failed;
}
