// What the operator reads of the port, in Russian: for one that would not open or went away a
// line (the window's status bar message line, the command-line reader's message) and a fuller
// text (the window's tooltips); and the window's port lamp's tooltip.
#pragma once

#include "serial/comport.h"

#include <QString>

namespace serial {

struct PortMessage {
    QString line;
    QString detail;
};

// Why `port` would not open; `system_reason` is the system's own words, for a failure
// that has no Russian text of its own.
PortMessage open_failure_message(OpenFailure failure, const QString &port, const QString &system_reason);

// The port lamp's tooltip: panel 0's `state`, the port's name while one is open (`open_port`),
// and what more the operator should know of it (`detail`, as in panel 0's tooltip).
QString lamp_text(const QString &state, const QString &open_port, const QString &detail);

// The adapter of the open `port` went away, or the server of a network port closed the connection.
PortMessage lost_port_message(const QString &port);

} // namespace serial
