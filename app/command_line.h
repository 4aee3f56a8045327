// What the program reads from its command line, and nothing more.
#pragma once

#include <QStringList>

namespace app {

struct CommandLine {
    // "-f" as the very first argument: the cell menu offers saving one bank to a file.
    bool bank_file = false;
    // Each "--port PATH", in order: devices the system does not list (a
    // pseudo-terminal, a simulated board) that go to the front of the port list.
    QStringList ports;
};

// `arguments` without the program's own name. Anything not understood is ignored.
CommandLine parse_command_line(const QStringList &arguments);

} // namespace app
