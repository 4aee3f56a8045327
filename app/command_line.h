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
    // "--sim": the simulated board runs inside the program, first in the port list.
    bool sim = false;
    // "--sim-config N" (1-22, as in the configuration chooser; implies "--sim"):
    // the board's memory configuration, which the map also starts with.
    int sim_config = 1;
};

// `arguments` without the program's own name. Anything not understood is ignored.
CommandLine parse_command_line(const QStringList &arguments);

} // namespace app
