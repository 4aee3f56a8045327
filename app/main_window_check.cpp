// The window's handlers of "Сверить с образом…": the image chosen and read with the image
// reader's checks, the configuration switched to the image's when the operator says so, and,
// once the check has ended, what it found in a dialog, in the session log and in the report
// beside the image. The check itself runs in the engine (odt/board_check.h).
#include "app/main_window.h"

#include "app/check_result_dialog.h"
#include "app/chip_viewer.h"
#include "app/file_failure_text.h"
#include "app/status_bar.h"
#include "device/mem_map_view.h"
#include "image/file_load.h"
#include "image/file_save.h"
#include "odt/check_report.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"

#include <QFileInfo>

#include <utility>
#include <vector>

namespace app {

namespace {

// The cells of the chips that the check read in full and found different, as the store still
// holds them.
std::vector<std::int32_t> differing_cells(const odt::BoardCheck &check, const device::DeviceStore &store)
{
    std::vector<std::int32_t> cells;
    for (const std::int32_t tag : check.cells()) {
        const auto difference = odt::chip_difference(check, store, device::tag_chip(tag));
        if (difference && !difference->ranges.empty())
            cells.push_back(tag);
    }
    return cells;
}

} // namespace

// Nothing is typed before the image has been read and its configuration is the selected one.
void MainWindow::check_against_image()
{
    if (read_refused())
        return;
    if (const QString refusal = engine_->refusal(); !refusal.isEmpty()) {
        operation_started(refusal);
        return;
    }
    const QString path = check_prompts_->choose_image(this);
    if (path.isEmpty())
        return;
    const image::LoadedImage loaded = image::load_image(path);
    if (!loaded.ok()) {
        check_prompts_->refuse_file(this,
            QStringLiteral("Файл \"%1\" не годится: это не полный образ, или он повреждён.\n%2")
                .arg(path, loaded.reason));
        return;
    }
    const int image_config = loaded.contents.header[0];
    if (image_config != store_.configuration()) {
        const QString question = QStringLiteral(
            "Образ снят с конфигурации \"%1\", а выбрана \"%2\". Перейти на конфигурацию \"%1\" и "
            "сверить плату с образом?")
                                     .arg(image_config + 1)
                                     .arg(store_.configuration() + 1);
        if (!check_prompts_->switch_configuration(this, question, image_config + 1))
            return;
        // The operator may keep the chips read, or a setpoint block may be being written.
        select_configuration(image_config);
        if (store_.configuration() != image_config)
            return;
    }
    const QString refusal = engine_->start_board_check(loaded.contents);
    if (refusal.isEmpty())
        check_image_path_ = path;
    operation_started(refusal);
}

// A check that did not go to its end ("Прервать", a silent board, a lost port) has said so
// already; one that did says what it found.
void MainWindow::take_check_result()
{
    if (check_image_path_.isEmpty() || !engine_->idle())
        return;
    const QString path = std::exchange(check_image_path_, QString());
    if (engine_->board_check().complete())
        show_check_result(path);
}

void MainWindow::show_check_result(const QString &image_path)
{
    const odt::BoardCheck &check = engine_->board_check();
    const odt::CheckHeader header{
        QFileInfo(image_path).fileName(), QDateTime::currentDateTime(), open_port_.name};
    const QString report = odt::format_check_report(header, check, store_);
    session_log_.remark(report);
    const QString report_path = odt::check_report_path(image_path);
    const QByteArray bytes = report.toUtf8();
    const image::FileStatus written = image::write_file(report_path, image::byte_span(bytes));
    QString text = report;
    if (written.ok())
        text += QStringLiteral("\nОтчёт записан: %1\n").arg(written.file_name);
    else
        text += u'\n' + file_failure_text(written) + u'\n';
    const QString outcome = odt::board_matches(check) ? QStringLiteral("Плата совпадает с образом")
                                                      : QStringLiteral("Плата не совпадает с образом");
    status_bar_->set_message(outcome, written.ok() ? written.file_name : file_failure_text(written));

    auto *dialog = new CheckResultDialog(text, !differing_cells(check, store_).empty(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CheckResultDialog::differences_requested, this, [this] {
        for (const std::int32_t tag : differing_cells(engine_->board_check(), store_))
            show_chip_contents(tag);
    });
    dialog->show();
}

// A chip that the last check read in full shows what differs from the image, while the store
// holds it as read then.
void MainWindow::show_chip_contents(std::int32_t tag)
{
    ChipViewer *viewer = show_chip_viewer(*this, store_, *mem_map_view_, tag);
    if (!viewer)
        return;
    if (const auto difference = odt::chip_difference(engine_->board_check(), store_, device::tag_chip(tag)))
        viewer->show_difference(*difference);
}

} // namespace app
