// Shared by the end-to-end tests of the window: its parts, found by their
// object names as Qt finds children, and the operator's clicks on the memory
// map, done as the operator does them.
#pragma once

#include "app/main_window.h"
#include "app/port_chooser.h"
#include "app/port_lamp.h"
#include "app/save_actions.h"
#include "app/status_bar.h"
#include "app/terminal_view.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "odt/poll_driver.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QMenu>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace window_fixtures {

// The window keeps its setting with QSettings: a test's windows keep theirs in
// `folder`, never in the user's, and start as on a fresh installation.
inline void keep_settings_in(const QTemporaryDir &folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
}

// The window's part of type Part named `name`; a test without it cannot go on.
template <typename Part> Part *part(const QObject &window, const char *name)
{
    Part *found = window.findChild<Part *>(QLatin1String(name));
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

inline app::StatusBar *status_bar(const app::MainWindow &window)
{
    return part<app::StatusBar>(window, "status_bar");
}
inline QFrame *tool_side(const app::MainWindow &window)
{
    return part<QFrame>(window, "tool_side");
}
inline QToolButton *save_image_button(const app::MainWindow &window)
{
    return part<QToolButton>(window, "save_image_button");
}
inline QToolButton *session_button(const app::MainWindow &window)
{
    return part<QToolButton>(window, "session_button");
}
inline QAction *session_log_action(const app::MainWindow &window)
{
    return part<QAction>(window, "session_log_action");
}
inline QAction *time_stamps_action(const app::MainWindow &window)
{
    return part<QAction>(window, "time_stamps_action");
}
inline QToolButton *settings_button(const app::MainWindow &window)
{
    return part<QToolButton>(window, "settings_button");
}
inline QAction *verified_read_action(const app::MainWindow &window)
{
    return part<QAction>(window, "verified_read_action");
}
inline QToolButton *cancel_button(const app::MainWindow &window)
{
    return part<QToolButton>(window, "cancel_button");
}
inline QTabWidget *tool_tabs(const app::MainWindow &window)
{
    return part<QTabWidget>(window, "tool_tabs");
}
inline device::MemMapView *mem_map_view(const app::MainWindow &window)
{
    return part<device::MemMapView>(window, "mem_map_view");
}
inline device::SetpointView *setpoint_view(const app::MainWindow &window)
{
    return part<device::SetpointView>(window, "setpoint_view");
}
inline QFrame *terminal_area(const app::MainWindow &window)
{
    return part<QFrame>(window, "terminal_area");
}
inline QFrame *bezel(const app::MainWindow &window)
{
    return part<QFrame>(window, "bezel");
}
inline app::TerminalView *terminal_view(const app::MainWindow &window)
{
    return part<app::TerminalView>(window, "terminal_view");
}
inline app::PortLamp *port_lamp(const app::MainWindow &window)
{
    return part<app::PortLamp>(window, "port_lamp");
}
inline QFrame *port_bar(const app::MainWindow &window)
{
    return part<QFrame>(window, "port_bar");
}
inline app::PortChooser *port_chooser(const app::MainWindow &window)
{
    return part<app::PortChooser>(window, "port_chooser");
}
inline QTimer *port_watch_timer(const app::MainWindow &window)
{
    return part<QTimer>(window, "port_watch_timer");
}
inline odt::PollDriver &poll_driver(const app::MainWindow &window)
{
    return *part<odt::PollDriver>(window, "poll_driver");
}

// Picks configuration `index` (0-21) in the map's chooser.
inline void choose_configuration(const device::MemMapView &map, int index)
{
    map.configuration_chooser()->setCurrentIndex(index);
    emit map.configuration_chooser()->activated(index);
}

// A click on the ROM cell in `slot`, then on the cell menu's `item`.
inline void choose_from_cell_menu(
    const device::MemMapView &map, int slot, QAction *(device::MemMapView::*item)() const)
{
    QTest::mouseClick(map.cell(slot), Qt::LeftButton);
    QVERIFY(map.cell_menu()->isVisible());
    (map.*item)()->trigger();
    map.cell_menu()->hide();
}

// The save questions, answered by the test.
struct AnsweredPrompts : app::SavePrompts {
    QString file_name;
    // Chosen first, one each time the dialog opens, before file_name.
    QStringList first_file_names;
    int asked = 0;
    QStringList failures;
    // How many failures the operator answers with "Выбрать другой файл…".
    int choose_again = 0;
    QList<image::SaveProposal> proposals;
    app::UnsavedAnswer unsaved_answer = app::UnsavedAnswer::cancel;
    int unsaved_questions = 0;
    QStringList unsaved_texts;
    // The answer to a file that would hold parts the board never proved: "Сохранить как есть".
    bool save_with_gaps = true;
    QStringList gaps;
    QList<image::FileStatus> reports_not_written;

    QString choose_file(QWidget *, const image::SaveProposal &proposal) override
    {
        ++asked;
        proposals.append(proposal);
        return first_file_names.isEmpty() ? file_name : first_file_names.takeFirst();
    }
    bool confirm_overwrite(QWidget *) override { return true; }
    bool report_failure(QWidget *, const image::FileStatus &status) override
    {
        failures.append(status.file_name + ": " + status.reason);
        return choose_again-- > 0;
    }
    bool confirm_gaps(QWidget *, const QString &question) override
    {
        gaps.append(question);
        return save_with_gaps;
    }
    void report_not_written(QWidget *, const image::FileStatus &status) override
    {
        reports_not_written.append(status);
    }
    bool stop_read = true;
    int stop_read_questions = 0;
    bool confirm_stop_read(QWidget *) override
    {
        ++stop_read_questions;
        return stop_read;
    }
    app::UnsavedAnswer ask_unsaved(QWidget *, const QString &question) override
    {
        ++unsaved_questions;
        unsaved_texts.append(question);
        return unsaved_answer;
    }
};

} // namespace window_fixtures
