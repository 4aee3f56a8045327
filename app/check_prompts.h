// The questions of "Сверить с образом…" that are asked before anything is typed: which full image
// file, and whether to switch to the image's configuration when another is selected. The real
// dialogs unless a test answers them.
#pragma once

#include <QString>

class QWidget;

namespace app {

class CheckPrompts {
public:
    virtual ~CheckPrompts() = default;
    // The image file to check against; empty when the operator cancelled.
    virtual QString choose_image(QWidget *parent) = 0;
    // Whether to select configuration `item` ("13") of the image, as `question` asks; false: cancel.
    virtual bool switch_configuration(QWidget *parent, const QString &question, int item) = 0;
    // Why the file is refused.
    virtual void refuse_file(QWidget *parent, const QString &reason) = 0;
};

class DialogCheckPrompts final : public CheckPrompts {
public:
    QString choose_image(QWidget *parent) override;
    bool switch_configuration(QWidget *parent, const QString &question, int item) override;
    void refuse_file(QWidget *parent, const QString &reason) override;
};

} // namespace app
