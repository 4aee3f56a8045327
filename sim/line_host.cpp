#include "sim/line_host.h"

#include "sim/usb_adapter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

// Unpaced, the board runs this much simulated time between looks at the line.
constexpr std::uint64_t unpaced_slice_ns = 50'000'000;
// Paced, a running program is caught up with the wall clock this often.
constexpr std::int64_t paced_poll_ns = 1'000'000;
// Paced, the longest sleep: the clock of the host's machine is checked at least this often.
constexpr std::uint64_t max_wait_ns = 1'000'000'000;
// Paced output the host has not taken yet, kept at most.
constexpr std::size_t max_backlog = 1 << 16;
// Host bytes handed to the board ahead of its console. The rest stay in the line's own buffer,
// which then fills and holds the sender back, as a real line's would.
constexpr std::size_t max_queued_input = 64;

std::string system_error(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

bool make_raw(int fd, bool serial_line)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    if (serial_line) {
        tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
        tio.c_cflag |= CLOCAL | CREAD | CS8;
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool set_nonblocking(int fd)
{
    return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

std::uint64_t wall_ns(std::chrono::steady_clock::time_point start)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// What the board sent and the line has not taken yet.
struct Backlog {
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;

    bool empty() const { return bytes.empty(); }

    // Writes what the line takes now and keeps the rest.
    void send(int fd)
    {
        while (sent < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) {
                break; // full (or nobody listening): keep the bytes for later
            }
            sent += static_cast<std::size_t>(n);
        }
        if (sent == bytes.size()) {
            bytes.clear();
            sent = 0;
        } else if (bytes.size() - sent > max_backlog) {
            // Paced, the board does not wait for a host that is not reading:
            // what no one takes off the line is lost, as on a real one.
            bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(max_backlog));
            sent = 0;
        }
    }
};

// How long to wait for the line, in ns: for ever (-1) while neither the board nor the adapter has
// anything to do, or, unpaced, while the host has not taken the last output; else until the
// board's next event or the adapter's next packet is due.
std::int64_t poll_timeout(
    const BoardDriver &board, const UsbAdapter &adapter, bool paced, bool backlog, std::uint64_t now)
{
    if (!paced) {
        return board.idle() || backlog ? -1 : 0;
    }
    const std::uint64_t wake = std::min(board.idle() ? never : board.next_wake(), adapter.next_hand_over());
    if (wake == never) {
        return -1;
    }
    return wake <= now ? paced_poll_ns
                       : static_cast<std::int64_t>(std::min<std::uint64_t>(wake - now, max_wait_ns));
}

// Waits for `fds` at most `timeout_ns` (-1: for ever). Where the system has ppoll, to the
// microsecond: the board's echo is due 1.04 ms after a key, and a wait rounded to whole
// milliseconds would make every answer late by up to one.
int wait_for(pollfd *fds, nfds_t count, std::int64_t timeout_ns)
{
#ifdef __linux__
    if (timeout_ns < 0) {
        return ::ppoll(fds, count, nullptr, nullptr);
    }
    const timespec timeout{
        static_cast<time_t>(timeout_ns / 1'000'000'000), static_cast<long>(timeout_ns % 1'000'000'000)};
    return ::ppoll(fds, count, &timeout, nullptr);
#else
    return ::poll(fds, count, timeout_ns < 0 ? -1 : static_cast<int>((timeout_ns + 999'999) / 1'000'000));
#endif
}

// Hands the board what the host sent, at most `room` bytes. Why the line failed, if it did.
std::optional<std::string> take_host_bytes(BoardDriver &board, int fd, std::size_t room)
{
    std::uint8_t in[max_queued_input];
    const ssize_t n = ::read(fd, in, std::min(room, sizeof in));
    if (n == 0) {
        return "the line hung up";
    }
    if (n < 0) {
        return errno == EAGAIN || errno == EINTR ? std::nullopt : std::optional(system_error("read"));
    }
    board.host_write(std::span<const std::uint8_t>(in, static_cast<std::size_t>(n)));
    return std::nullopt;
}

} // namespace

Pty::~Pty()
{
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

bool Pty::open(std::string &error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = system_error("pseudo-terminal");
        return false;
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = system_error("pseudo-terminal name");
        return false;
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0 || !make_raw(slave_, false) || !set_nonblocking(master_)) {
        error = system_error(slave_path_);
        return false;
    }
    return true;
}

int open_serial_line(const std::string &path, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = system_error(path);
        return -1;
    }
    if (!make_raw(fd, true)) {
        error = system_error(path);
        ::close(fd);
        return -1;
    }
    tcflush(fd, TCIOFLUSH);
    return fd;
}

std::string serve_line(
    BoardDriver &board, int fd, const BoardOptions &options, const std::atomic<bool> &stop, int wake_fd)
{
    const bool paced = options.paced;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t sim_start = board.now();
    const auto sim_now = [&] { return sim_start + wall_ns(start); };
    UsbAdapter adapter(paced ? static_cast<std::uint64_t>(options.adapter_latency_ms) * 1'000'000 : 0);
    std::vector<std::uint8_t> off_the_wire;
    Backlog out;

    while (!stop.load()) {
        if (paced) {
            board.run_until(sim_now());
        } else if (!board.idle() && out.empty()) {
            // Unpaced, the host sets the pace: nothing more until it has taken the last.
            board.run_for(unpaced_slice_ns);
        }
        board.read(off_the_wire);
        adapter.take(off_the_wire, board.now());
        off_the_wire.clear();
        adapter.hand_over(board.now(), out.bytes);
        out.send(fd);

        const std::size_t room = max_queued_input - std::min(max_queued_input, board.input_queued());
        const auto events = static_cast<short>((room > 0 ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT));
        pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        const std::int64_t timeout = poll_timeout(board, adapter, paced, !out.empty(), sim_now());
        if (wait_for(fds, 2, timeout) < 0 && errno != EINTR) {
            return system_error("poll");
        }
        if (fds[1].revents) {
            return {};
        }
        if (fds[0].revents & POLLIN) {
            if (paced) {
                // The board's clock stood still while it slept: bring it to
                // the moment the bytes came, or it would answer them too fast.
                board.run_until(sim_now());
            }
            if (auto error = take_host_bytes(board, fd, room)) {
                return *error;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return "the line hung up";
        }
    }
    return {};
}

} // namespace sim
