// The simulated board inside the tool's own process: it runs on a thread of
// its own behind a pseudo-terminal, so the tool reaches it through its real
// serial code, exactly as it would reach a board on a USB adapter; or behind a
// TCP port, as a network serial server would serve it.
#pragma once

#include "sim/board_driver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sim {

class Pty;

class SimHost {
public:
    SimHost();
    SimHost(const SimHost &) = delete;
    SimHost &operator=(const SimHost &) = delete;
    ~SimHost();

    // Switches the board on and returns the path of the port to open
    // ("/dev/pts/N"), or an empty string with error() saying why.
    std::string start(const BoardOptions &options);
    // Switches the board on behind a TCP port on `host` (0: one the system picks), one client
    // at a time, and returns the port's name ("tcp://127.0.0.1:N"), or an empty string with
    // error() saying why.
    std::string start_tcp(const BoardOptions &options, const std::string &host = "127.0.0.1", int port = 0);
    // Stops the board and waits for its thread. Harmless when not started.
    void stop();
    // Behind a TCP port: hangs up on the client, as a network serial server that lost its
    // network; the board runs on, and the next client finds it where it has got to.
    void hang_up();

    bool running() const { return thread_.joinable(); }
    const std::string &slave_path() const { return slave_path_; }
    // Why start() failed, or, after stop(), why the line had failed.
    const std::string &error() const { return error_; }
    // After stop(): the host's bytes that the board's receiver lost (sim::BoardDriver::overruns).
    std::uint64_t overruns() const { return overruns_; }
    // While the board runs: what the host has typed to it (nothing before start()).
    HostInput host_input() const { return board_ ? board_->host_input() : HostInput{}; }

private:
    // Switches the board on and serves it on the board's thread with `serve`.
    void launch(const BoardOptions &options, std::function<std::string(BoardDriver &)> serve);

    std::unique_ptr<Pty> pty_;
    int listen_fd_ = -1;
    std::unique_ptr<BoardDriver> board_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1};
    std::string slave_path_;
    std::string error_;
    std::string line_error_; // written by the board's thread, read after join
    std::uint64_t overruns_ = 0;
};

} // namespace sim
