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
    auto pty = std::make_unique<Pty>();
    if (!pty->open(error_)) {
        return {};
    }
    pty_ = std::move(pty);
    slave_path_ = pty_->slave_path();
    launch(options, [this, options](BoardDriver &board) {
        return serve_line(board, pty_->master(), options, stop_, wake_[0]);
    });
    return running() ? slave_path_ : std::string();
}

std::string SimHost::start_tcp(const BoardOptions &options, const std::string &host, int port)
{
    stop();
    listen_fd_ = listen_tcp(host, port, error_);
    if (listen_fd_ < 0) {
        return {};
    }
    const int bound = listening_port(listen_fd_);
    launch(options, [this, options](BoardDriver &board) {
        return serve_tcp(board, listen_fd_, options, stop_, wake_[0]);
    });
    const bool numeric_v6 = host.find(':') != std::string::npos;
    return running() ? "tcp://" + (numeric_v6 ? "[" + host + "]" : host) + ":" + std::to_string(bound)
                     : std::string();
}

void SimHost::launch(const BoardOptions &options, std::function<std::string(BoardDriver &)> serve)
{
    error_.clear();
    overruns_ = 0;
    if (::pipe(wake_) != 0) {
        error_ = "cannot create the wake-up pipe";
        return;
    }
    board_ = std::make_unique<BoardDriver>(options);
    // Switched on a moment before anyone looks, as a real board is: its power-up
    // message is complete and goes out at once, so a tool that opens the port
    // finds it there and throws it away with the rest of the board's chatter.
    board_->run_until_idle(power_up_ns);
    stop_ = false;
    thread_ = std::thread([this, serve = std::move(serve)] { line_error_ = serve(*board_); });
}

void SimHost::hang_up()
{
    if (thread_.joinable() && listen_fd_ >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    }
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
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

} // namespace sim
