// The simulated board inside the tool's own process: it runs on a thread of
// its own behind a pseudo-terminal, so the tool reaches it through its real
// serial code, exactly as it would reach a board on a USB adapter.
#pragma once

#include "sim/board_driver.h"

#include <atomic>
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
    // Stops the board and waits for its thread. Harmless when not started.
    void stop();

    bool running() const { return thread_.joinable(); }
    const std::string &slave_path() const { return slave_path_; }
    // Why start() failed, or, after stop(), why the line had failed.
    const std::string &error() const { return error_; }
    // After stop(): the host's bytes that the board's receiver lost (sim::BoardDriver::overruns).
    std::uint64_t overruns() const { return overruns_; }

private:
    std::unique_ptr<Pty> pty_;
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
