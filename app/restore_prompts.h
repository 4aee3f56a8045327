// The questions of "Записать в плату…" that are asked before anything is read:
// which full image file, whether to go on with one taken from another
// configuration, and whether to write a block of zeros or one never read off
// the board (image/restore_caution.h). The real dialogs unless a test answers them.
#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace app {

class RestorePrompts {
public:
    virtual ~RestorePrompts() = default;
    // The image file to write from; empty when the operator cancelled.
    virtual QString choose_image(QWidget *parent) = 0;
    // Whether to write although `question` says the configurations differ.
    virtual bool confirm_other_configuration(QWidget *parent, const QString &question) = 0;
    // Why the file is refused.
    virtual void refuse_file(QWidget *parent, const QString &reason) = 0;
    // Whether to go on although `warning` says what the block is; true only for `write_button`.
    virtual bool confirm_caution(QWidget *parent, const QString &warning, const QString &write_button) = 0;
};

class DialogRestorePrompts final : public RestorePrompts {
public:
    QString choose_image(QWidget *parent) override;
    bool confirm_other_configuration(QWidget *parent, const QString &question) override;
    void refuse_file(QWidget *parent, const QString &reason) override;
    bool confirm_caution(QWidget *parent, const QString &warning, const QString &write_button) override;
};

// Caption "Записать в плату"; `warning`; `write_button` and "Отмена", the default and Escape.
std::unique_ptr<QMessageBox> make_caution_question(
    QWidget *parent, const QString &warning, const QString &write_button);

} // namespace app
