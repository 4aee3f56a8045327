// The questions of "Записать в плату…" that are asked before anything is read:
// which full image file, and whether to go on with one taken from another
// configuration. The real dialogs unless a test answers them.
#pragma once

#include <QString>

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
};

class DialogRestorePrompts final : public RestorePrompts {
public:
    QString choose_image(QWidget *parent) override;
    bool confirm_other_configuration(QWidget *parent, const QString &question) override;
    void refuse_file(QWidget *parent, const QString &reason) override;
};

} // namespace app
