#include "sim/sim_host.h"

#include "sim/line_host.h"

#include <unistd.h>

namespace sim {

namespace {

// Far more simulated time than the console's power-up message takes.
constexpr std::uint64_t power_up_ns = 1'000'000'000;

} // namespace

SimHost::SimHost() = default;

SimHost::~SimHost()
{
    stop();
}

std::string SimHost::start(const BoardOptions &options)
{
    stop();
    error_.clear();
    overruns_ = 0;
    auto pty = std::make_unique<Pty>();
    if (!pty->open(error_)) {
        return {};
    }
    if (::pipe(wake_) != 0) {
        error_ = "cannot create the wake-up pipe";
        return {};
    }
    pty_ = std::move(pty);
    board_ = std::make_unique<BoardDriver>(options);
    // Switched on a moment before anyone looks, as a real board is: its power-up
    // message is complete and goes out at once, so a tool that opens the port
    // finds it there and throws it away with the rest of the board's chatter.
    board_->run_until_idle(power_up_ns);
    slave_path_ = pty_->slave_path();
    stop_ = false;
    thread_ = std::thread(
        [this, options] { line_error_ = serve_line(*board_, pty_->master(), options, stop_, wake_[0]); });
    return slave_path_;
}

void SimHost::stop()
{
    if (thread_.joinable()) {
        stop_ = true;
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
        thread_.join();
        if (!line_error_.empty()) {
            error_ = line_error_;
        }
        overruns_ = board_->overruns();
    }
    for (int &fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    board_.reset();
    pty_.reset();
}

} // namespace sim
