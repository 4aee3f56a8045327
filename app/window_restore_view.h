// The window's side of a setpoint restore: the question in a RestoreDialog, the
// outcome on the status bar's message line, a failure in a box as well.
#pragma once

#include "odt/setpoint_restore.h"

class QWidget;

namespace odt {
class PollDriver;
} // namespace odt

namespace app {

class StatusBar;

class WindowRestoreView final : public odt::RestoreView {
public:
    // The dialog and the box open over `window`.
    WindowRestoreView(QWidget &window, StatusBar &status_bar, odt::PollDriver &poll_driver);

    // Where the dialog's answer goes; set once both exist.
    void set_restore(odt::SetpointRestore &restore) { restore_ = &restore; }
    // What the dialog of the next restore says of where its words came from.
    void set_source_note(const QString &note) { source_note_ = note; }

    void ask_to_write(const odt::RestoreRows &rows) override;
    void show_status(const QString &text) override;
    void show_failure(const QString &text) override;

private:
    QWidget &window_;
    StatusBar &status_bar_;
    odt::PollDriver &poll_driver_;
    odt::SetpointRestore *restore_ = nullptr;
    QString source_note_;
};

} // namespace app
