// The two saves as the window offers them: the full image file (the floppy button) and the raw
// bank file of one chip (the cell menu's item "Сохранить содержимое банка в файл", shown only
// with "-f").
//
// Each save asks for a file name in the save dialog, which proposes one with the configuration
// and the day (image/file_names.h), asks "Такой файл существует." before it replaces a file, and
// reports a failure in a message box that names the file and the reason in Russian, offering the
// dialog again. Cancel anywhere, or a failure, leaves an existing file as it was. Before anything
// else, a save whose file would hold parts that the board never proved (not read, cut short,
// failed, read plain: device/read_gaps.h) names them and asks whether to save as it is. Beside
// every full image written goes its read report (image/read_report.h); a report that cannot be
// written is told, and the image stays saved. Before chips or a setpoint block read since the
// last save would be lost, the window asks whether to save them, and before another
// configuration stops a read, it says so. The questions go through SavePrompts, so that a test
// can answer them without a person.
#pragma once

#include "device/device_store.h"
#include "image/file_names.h"
#include "image/file_save.h"
#include "image/read_report.h"

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace app {

// The answer to chips that would be lost unsaved: "Сохранить", "Не сохранять", "Отмена".
enum class UnsavedAnswer { save, discard, cancel };

class SavePrompts {
public:
    virtual ~SavePrompts() = default;
    // The file name chosen in the save dialog, or an empty text when the operator cancelled.
    virtual QString choose_file(QWidget *parent, const image::SaveProposal &proposal) = 0;
    // The overwrite question; true only when answered with OK.
    virtual bool confirm_overwrite(QWidget *parent) = 0;
    // A save that failed; true when the operator would choose another file.
    virtual bool report_failure(QWidget *parent, const image::FileStatus &status) = 0;
    // The file would hold the parts that `gaps` names (device/read_gaps.h); true only for
    // "Сохранить как есть".
    virtual bool confirm_gaps(QWidget *parent, const QString &gaps) = 0;
    // The image was saved and its read report could not be written.
    virtual void report_not_written(QWidget *parent, const image::FileStatus &status) = 0;
    // What was read since the last save would be lost (the window closes, another configuration):
    // `question` says what (unsaved_question).
    virtual UnsavedAnswer ask_unsaved(QWidget *parent, const QString &question) = 0;
    // Another configuration is chosen while a read runs, with nothing unsaved: true to stop it.
    virtual bool confirm_stop_read(QWidget *parent) = 0;
};

// The real dialogs. The save dialog opens where the last save left it: the window keeps one set
// for both saves.
class DialogPrompts : public SavePrompts {
public:
    QString choose_file(QWidget *parent, const image::SaveProposal &proposal) override;
    bool confirm_overwrite(QWidget *parent) override;
    bool report_failure(QWidget *parent, const image::FileStatus &status) override;
    bool confirm_gaps(QWidget *parent, const QString &gaps) override;
    void report_not_written(QWidget *parent, const image::FileStatus &status) override;
    UnsavedAnswer ask_unsaved(QWidget *parent, const QString &question) override;
    bool confirm_stop_read(QWidget *parent) override;

private:
    QString last_file_;
};

enum class SaveOutcome { saved, cancelled, failed };

// What the read report needs besides the store, taken when the file has been written: the clocks
// now and the verified setting (image::ReportContext, without the image's name and CRC).
using ReportContextSource = std::function<image::ReportContext()>;
// The wall clock, the steady clock that the window's ticks read unless a test gives its own,
// the verified setting on.
image::ReportContext steady_report_context();

// Saves the full image file of store, marks it saved and writes its read report beside it. After
// a failure the dialog opens again as long as the operator asks for it. `saved_as`, when given,
// gets the name of the file written.
SaveOutcome save_full_image_as(QWidget *parent, device::DeviceStore &store, SavePrompts &prompts,
    QString *saved_as = nullptr, const ReportContextSource &report_context = steady_report_context);

// Saves the raw bank file of chip (tag AND 0xF), as save_full_image_as does. The window calls it
// only for a tag that a present memory map cell carries.
SaveOutcome save_bank_file_as(QWidget *parent, const device::DeviceStore &store, int tag,
    SavePrompts &prompts, QString *saved_as = nullptr);

// The dialogs themselves, unopened: "bin" as default extension, the filter "Двоичный файл (*.bin)",
// and no overwrite question of Qt's own, since the save asks its own.
std::unique_ptr<QFileDialog> make_save_dialog(QWidget *parent);
// Text "Такой файл существует.", caption "Предупреждение", OK and Cancel, OK the default, no icon.
std::unique_ptr<QMessageBox> make_overwrite_question(QWidget *parent);
// Caption "Ошибка"; the file and the reason; "Выбрать другой файл…" (the default) and "Отмена".
std::unique_ptr<QMessageBox> make_failure_report(QWidget *parent, const image::FileStatus &status);
// Caption "Предупреждение"; the gaps and "Сохранить как есть?"; "Сохранить как есть" and
// "Отмена", the default and Escape.
std::unique_ptr<QMessageBox> make_gaps_question(QWidget *parent, const QString &gaps);
// Caption "Предупреждение"; the report's file and the reason; OK.
std::unique_ptr<QMessageBox> make_report_failure(QWidget *parent, const image::FileStatus &status);
// What the question before losing unsaved reads says: the chips, the setpoint block, or both, and
// that a read under way stops.
QString unsaved_question(bool chips, bool setpoints, bool read_stops);
// Caption "Предупреждение"; "Идёт чтение: оно будет прервано. Выбрать другую конфигурацию?";
// "Прервать чтение" and "Отмена", the default and Escape.
std::unique_ptr<QMessageBox> make_stop_read_question(QWidget *parent);
// Caption "Предупреждение"; `question`; "Сохранить" (the default), "Не сохранять" and "Отмена" (Escape).
std::unique_ptr<QMessageBox> make_unsaved_question(QWidget *parent, const QString &question);

} // namespace app
