// The command line of ms1201-sim.
#pragma once

#include "sim/board_driver.h"

#include <optional>
#include <string>
#include <vector>

struct SimCommand {
    sim::BoardOptions board;
    std::string link; // --link: a symlink to the pseudo-terminal
    std::string device; // --device: a real serial line instead
    bool help = false;
};

extern const char *const usage_text;

// Everything, ROM contents included; nothing and `error` set on a bad option or file.
std::optional<SimCommand> parse_command(const std::vector<std::string> &args, std::string &error);
