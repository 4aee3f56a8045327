// The window's handlers of a setpoint restore: the words from a full image file
// or from the fields, the journal beside the file or in the user's data folder,
// and the reads refused while a block is written. The restore itself runs in
// the core (odt/setpoint_restore.h).
#include "app/main_window.h"

#include "app/restore_prompts.h"
#include "app/status_bar.h"
#include "app/window_restore_view.h"
#include "device/setpoint_view.h"
#include "image/file_load.h"
#include "image/restore_caution.h"
#include "odt/poll_driver.h"
#include "odt/setpoint_restore.h"

namespace app {

// A damaged file, or one that is no full image, is refused with the reader's own
// line; one from another configuration is asked about, and so is a block of zeros
// or one that the image's read report says was never read. Nothing is typed before.
void MainWindow::restore_from_file()
{
    const QString path = restore_prompts_->choose_image(this);
    if (path.isEmpty())
        return;
    const image::LoadedFile file = image::load_file(path, image::max_image_file);
    const image::LoadedImage loaded = image::image_of(file);
    if (!loaded.ok()) {
        restore_prompts_->refuse_file(this,
            QStringLiteral("Файл \"%1\" не годится: это не полный образ, или он повреждён.\n%2")
                .arg(path, loaded.reason));
        return;
    }
    const int file_config = loaded.contents.header[0];
    const int selected = store_.configuration();
    if (file_config != selected
        && !restore_prompts_->confirm_other_configuration(this,
            QStringLiteral("Файл снят с конфигурации \"%1\", а выбрана \"%2\". Записать его блок уставок?")
                .arg(file_config + 1)
                .arg(selected + 1)))
        return;
    odt::SetpointWords words{};
    for (int k = 0; k < device::setpoint_words; ++k)
        words[k] = loaded.contents.setpoint_word(k);
    const image::RestoreCaution caution
        = image::restore_caution(words, image::report_beside(path, file.bytes));
    if (!caution.warning.isEmpty()
        && !restore_prompts_->confirm_caution(this, caution.warning, caution.write_button)) {
        status_bar_->set_message(QStringLiteral("Запись блока уставок отменена."));
        return;
    }
    restore_view_->set_source_note(caution.note);
    start_restore(words, path);
}

void MainWindow::write_fields()
{
    if (const auto words = setpoint_view_->field_words()) {
        restore_view_->set_source_note(QString());
        start_restore(*words, QString());
    }
}

bool MainWindow::holds_field_edits() const
{
    return restore_->busy() && restoring_fields_;
}

void MainWindow::start_restore(const odt::SetpointWords &words, const QString &image_path)
{
    const odt::RestoreRequest request{words, odt::restore_journal_path(image_path),
        image_path.isEmpty() ? QStringLiteral("поля, изменённые вручную") : image_path, open_port_.name};
    const QString refusal = restore_->start(request);
    if (!refusal.isEmpty()) {
        status_bar_->set_message(refusal, refusal);
        return;
    }
    restoring_fields_ = image_path.isEmpty();
    store_.read_port = open_port_.name;
    poll_driver_->wake();
}

bool MainWindow::read_refused()
{
    const QString reason = restore_->read_refusal();
    if (reason.isEmpty())
        return false;
    status_bar_->set_message(reason, reason);
    return true;
}

} // namespace app
