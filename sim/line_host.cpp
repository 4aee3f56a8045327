#include "sim/line_host.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

// Unpaced, the board runs this much simulated time between looks at the line.
constexpr std::uint64_t unpaced_slice_ns = 50'000'000;
// Paced, a running program is caught up with the wall clock this often.
constexpr int paced_poll_ms = 1;
// Paced output the host has not taken yet, kept at most.
constexpr std::size_t max_backlog = 1 << 16;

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

std::string serve_line(BoardDriver &board, int fd, bool paced, const std::atomic<bool> &stop, int wake_fd)
{
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t sim_start = board.now();
    std::vector<std::uint8_t> out;
    std::size_t out_pos = 0;
    std::uint8_t in[4096];

    while (!stop.load()) {
        if (paced) {
            board.run_until(sim_start + wall_ns(start));
        } else if (!board.idle() && out.empty()) {
            // Unpaced, the host sets the pace: nothing more until it has taken the last.
            board.run_for(unpaced_slice_ns);
        }
        board.read(out);
        while (out_pos < out.size()) {
            const ssize_t n = ::write(fd, out.data() + out_pos, out.size() - out_pos);
            if (n <= 0) {
                break; // full (or nobody listening): keep the bytes for later
            }
            out_pos += static_cast<std::size_t>(n);
        }
        if (out_pos == out.size()) {
            out.clear();
            out_pos = 0;
        } else if (out.size() - out_pos > max_backlog) {
            // Paced, the board does not wait for a host that is not reading:
            // what no one takes off the line is lost, as on a real one.
            out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(max_backlog));
            out_pos = 0;
        }
        const bool backlog = !out.empty();

        int timeout = -1;
        if (!board.idle() && !(backlog && !paced)) {
            if (!paced) {
                timeout = 0;
            } else {
                const std::uint64_t wake = board.next_wake();
                const std::uint64_t now = sim_start + wall_ns(start);
                timeout = wake <= now
                    ? paced_poll_ms
                    : static_cast<int>(std::min<std::uint64_t>((wake - now) / 1'000'000 + 1, 1000));
            }
        }
        const short events = static_cast<short>(POLLIN | (backlog ? POLLOUT : 0));
        pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
            return system_error("poll");
        }
        if (fds[1].revents) {
            return {};
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, in, sizeof in);
            if (n > 0 && paced) {
                // The board's clock stood still while it slept: bring it to
                // the moment the bytes came, or it would answer them too fast.
                board.run_until(sim_start + wall_ns(start));
            }
            if (n > 0) {
                board.host_write(std::span<const std::uint8_t>(in, static_cast<std::size_t>(n)));
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return "the line hung up";
        }
    }
    return {};
}

} // namespace sim
