// ms1201-sim: the simulated МС1201 board on a pseudo-terminal or a serial line.
#include "options.h"
#include "pty_link.h"

#include "sim/line_host.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

enum Exit { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

std::atomic<bool> stop_requested{false};
int wake_pipe[2] = {-1, -1};

void on_signal(int)
{
    stop_requested = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
}

int failed(const std::string &what)
{
    std::fprintf(stderr, "ms1201-sim: %s\n", what.c_str());
    return exit_failed;
}

bool catch_signals()
{
    if (::pipe(wake_pipe) != 0) {
        return false;
    }
    struct sigaction action { };
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// The board until a signal stops it or its line fails; `where` names the line in a failure.
// Either way the summary says how many of the host's bytes the board's receiver lost: a host
// that types faster than the console reads loses them.
int serve(const SimCommand &command, int fd, const std::string &where)
{
    sim::BoardDriver board(command.board);
    const std::string error = sim::serve_line(board, fd, command.board, stop_requested, wake_pipe[0]);
    const int code = error.empty() ? exit_ok : failed(where + ": " + error);
    std::fprintf(
        stderr, "ms1201-sim: %llu receiver overruns\n", static_cast<unsigned long long>(board.overruns()));
    return code;
}

int serve_pty(const SimCommand &command)
{
    std::string error;
    sim::Pty pty;
    if (!pty.open(error)) {
        return failed(error);
    }
    PtyLink link;
    if (!command.link.empty() && !link.make(command.link, pty.slave_path(), error)) {
        return failed(error);
    }
    std::printf("%s\n", pty.slave_path().c_str());
    std::fflush(stdout);
    return serve(command, pty.master(), pty.slave_path());
}

int serve_device(const SimCommand &command)
{
    std::string error;
    const int fd = sim::open_serial_line(command.device, error);
    if (fd < 0) {
        return failed(error);
    }
    const int code = serve(command, fd, command.device);
    ::close(fd);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    auto command = parse_command(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command) {
        std::fprintf(
            stderr, "ms1201-sim: %s\nTry 'ms1201-sim --help' for more information.\n", error.c_str());
        return exit_usage;
    }
    if (command->help || command->version) {
        std::fputs(command->help ? usage_text : "ms1201-sim " VELESTRA_VERSION "\n", stdout);
        return exit_ok;
    }
    if (!load_contents(*command, error)) {
        std::fprintf(stderr, "ms1201-sim: %s\n", error.c_str());
        return exit_usage;
    }
    if (!catch_signals()) {
        std::perror("ms1201-sim: pipe");
        return exit_failed;
    }
    return command->device.empty() ? serve_pty(*command) : serve_device(*command);
}
