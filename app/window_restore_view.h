// The window's side of a setpoint restore: the question in a RestoreDialog, the
// outcome on the status bar's message line, a failure in a box as well.
#pragma once

#include "odt/setpoint_restore.h"

namespace app {

class MainWindow;

class WindowRestoreView final : public odt::RestoreView {
public:
    explicit WindowRestoreView(MainWindow &window);

    // Where the dialog's answer goes; set once both exist.
    void set_restore(odt::SetpointRestore &restore) { restore_ = &restore; }

    void ask_to_write(const odt::RestoreRows &rows) override;
    void show_status(const QString &text) override;
    void show_failure(const QString &text) override;

private:
    MainWindow &window_;
    odt::SetpointRestore *restore_ = nullptr;
};

} // namespace app
