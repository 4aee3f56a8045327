// ms1201-sim: the simulated МС1201 board on a pseudo-terminal or a serial line.
#include "options.h"

#include "sim/line_host.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool> stop_requested{false};
int wake_pipe[2] = {-1, -1};

void on_signal(int)
{
    stop_requested = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    const auto command = parse_command(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command) {
        std::fprintf(stderr, "ms1201-sim: %s\n%s", error.c_str(), usage_text);
        return 2;
    }
    if (command->help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (::pipe(wake_pipe) != 0) {
        std::perror("ms1201-sim: pipe");
        return 1;
    }
    struct sigaction action { };
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::Pty pty;
    int fd = -1;
    if (command->device.empty()) {
        if (!pty.open(error)) {
            std::fprintf(stderr, "ms1201-sim: %s\n", error.c_str());
            return 1;
        }
        fd = pty.master();
        if (!command->link.empty()) {
            ::unlink(command->link.c_str());
            if (::symlink(pty.slave_path().c_str(), command->link.c_str()) != 0) {
                std::perror(("ms1201-sim: " + command->link).c_str());
                return 1;
            }
        }
        std::printf("%s\n", pty.slave_path().c_str());
        std::fflush(stdout);
    } else {
        fd = sim::open_serial_line(command->device, error);
        if (fd < 0) {
            std::fprintf(stderr, "ms1201-sim: %s\n", error.c_str());
            return 1;
        }
    }

    sim::BoardDriver board(command->board);
    error = sim::serve_line(board, fd, command->board.paced, stop_requested, wake_pipe[0]);

    if (!command->device.empty()) {
        ::close(fd);
    }
    if (!command->link.empty()) {
        ::unlink(command->link.c_str());
    }
    if (!error.empty()) {
        std::fprintf(stderr, "ms1201-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
