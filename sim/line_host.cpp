#include "sim/line_host.h"

#include "sim/usb_adapter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A program that the board's host starts (a test starts the tool) must not hold the board's
// end of the line: with it held, the line's end never reaches the tool as a hang-up.
bool set_close_on_exec(int fd)
{
    return fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC) == 0;
}

std::uint64_t wall_ns(std::chrono::steady_clock::time_point start)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// Bytes on their way through a network: each comes out `delay_ns` after it went in.
class DelayLine {
public:
    explicit DelayLine(std::uint64_t delay_ns)
        : delay_(delay_ns)
    {
    }

    void put(std::span<const std::uint8_t> bytes, std::uint64_t now)
    {
        for (const std::uint8_t byte : bytes) {
            queue_.push_back({now + delay_, byte});
        }
    }
    // Hands `take` each byte due by `now`, with the time it came out, in order.
    template <typename Take> void release(std::uint64_t now, Take take)
    {
        while (!queue_.empty() && queue_.front().due <= now) {
            take(queue_.front().due, queue_.front().byte);
            queue_.pop_front();
        }
    }
    std::size_t size() const { return queue_.size(); }
    std::uint64_t next_due() const { return queue_.empty() ? never : queue_.front().due; }

private:
    struct Timed {
        std::uint64_t due;
        std::uint8_t byte;
    };
    std::uint64_t delay_;
    std::deque<Timed> queue_;
};

// What the board sent and the line has not taken yet.
struct Backlog {
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;
    bool socket = false; // written with send(): a client gone away is an error, not a SIGPIPE

    bool empty() const { return bytes.empty(); }

    // Writes what the line takes now and keeps the rest.
    void send(int fd)
    {
        while (sent < bytes.size()) {
            const ssize_t n = socket ? ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                                     : ::write(fd, bytes.data() + sent, bytes.size() - sent);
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

// Puts what the host sent on its way to the board, at most `room` bytes. Why the line failed, if
// it did.
std::optional<std::string> take_host_bytes(DelayLine &to_board, int fd, std::size_t room, std::uint64_t now)
{
    std::uint8_t in[max_queued_input];
    const ssize_t n = ::read(fd, in, std::min(room, sizeof in));
    if (n == 0) {
        return "the line hung up";
    }
    if (n < 0) {
        return errno == EAGAIN || errno == EINTR ? std::nullopt : std::optional(system_error("read"));
    }
    to_board.put(std::span<const std::uint8_t>(in, static_cast<std::size_t>(n)), now);
    return std::nullopt;
}

// Accepts a waiting connection and closes it: the line has its host already.
void turn_away(int listen_fd)
{
    const int client = ::accept(listen_fd, nullptr, nullptr);
    if (client >= 0) {
        ::close(client);
    }
}

// Whether the client at the socket `fd` has not closed its connection, without taking any of
// its bytes.
bool still_connected(int fd)
{
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

bool is_socket(int fd)
{
    struct stat info { };
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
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
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0 || !make_raw(slave_, false) || !set_nonblocking(master_) || !set_close_on_exec(master_)) {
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

std::string serve_line(BoardDriver &board, int fd, const BoardOptions &options, const std::atomic<bool> &stop,
    int wake_fd, int refused_fd)
{
    const bool paced = options.paced;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t sim_start = board.now();
    const auto sim_now = [&] { return sim_start + wall_ns(start); };
    UsbAdapter adapter(paced ? static_cast<std::uint64_t>(options.adapter_latency_ms) * 1'000'000 : 0);
    const auto delay_ns = static_cast<std::uint64_t>(options.network_delay_ms) * 1'000'000;
    DelayLine to_board(delay_ns);
    DelayLine to_host(delay_ns);
    std::vector<std::uint8_t> off_the_wire;
    std::vector<std::uint8_t> handed_over;
    Backlog out;
    out.socket = is_socket(fd);

    while (!stop.load()) {
        to_board.release(wall_ns(start), [&](std::uint64_t due, std::uint8_t byte) {
            if (paced) {
                // The board's clock stood still while it slept: bring it to the moment the
                // byte came, or it would answer it too fast.
                board.run_until(sim_start + due);
            }
            board.host_write(std::span(&byte, 1));
        });
        if (paced) {
            board.run_until(sim_now());
        } else if (!board.idle() && out.empty()) {
            // Unpaced, the host sets the pace: nothing more until it has taken the last.
            board.run_for(unpaced_slice_ns);
        }
        board.read(off_the_wire);
        adapter.take(off_the_wire, board.now());
        off_the_wire.clear();
        adapter.hand_over(board.now(), handed_over);
        to_host.put(handed_over, wall_ns(start));
        handed_over.clear();
        to_host.release(wall_ns(start), [&](std::uint64_t, std::uint8_t byte) { out.bytes.push_back(byte); });
        out.send(fd);

        const std::size_t queued = board.input_queued() + to_board.size();
        const std::size_t room = max_queued_input - std::min(max_queued_input, queued);
        const auto events = static_cast<short>((room > 0 ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT));
        pollfd fds[3] = {{fd, events, 0}, {wake_fd, POLLIN, 0}, {refused_fd, POLLIN, 0}};
        std::int64_t timeout = poll_timeout(board, adapter, paced, !out.empty(), sim_now());
        const std::uint64_t wall = wall_ns(start);
        const std::uint64_t due = std::min(to_board.next_due(), to_host.next_due());
        if (due != never) {
            const auto wait = due <= wall ? 0 : static_cast<std::int64_t>(due - wall);
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (wait_for(fds, refused_fd >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) {
            return system_error("poll");
        }
        if (fds[1].revents) {
            return {};
        }
        if (fds[0].revents & POLLIN) {
            if (auto error = take_host_bytes(to_board, fd, room, wall_ns(start))) {
                return *error;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return "the line hung up";
        }
        if (fds[2].revents & POLLIN) {
            // A client that comes as this one leaves is the next one, not a second.
            if (!still_connected(fd)) {
                return "the line hung up";
            }
            turn_away(refused_fd);
        }
    }
    return {};
}

int listen_tcp(const std::string &host, int port, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0) {
        error = host + ": " + ::gai_strerror(status);
        return -1;
    }
    int fd = -1;
    for (const addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        const int yes = 1;
        if (fd >= 0
            && (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0
                || ::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0)) {
            error = system_error(host + ":" + service);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

int listening_port(int listen_fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(listen_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        return -1;
    }
    const in_port_t port = address.ss_family == AF_INET6
        ? reinterpret_cast<const sockaddr_in6 &>(address).sin6_port
        : reinterpret_cast<const sockaddr_in &>(address).sin_port;
    return ntohs(port);
}

namespace {

// Takes the byte on `wake_fd` that asked for a hang-up, if one is there.
void take_wake(int wake_fd)
{
    pollfd woken{wake_fd, POLLIN, 0};
    if (::poll(&woken, 1, 0) > 0) {
        char byte = 0;
        [[maybe_unused]] const ssize_t taken = ::read(wake_fd, &byte, 1);
    }
}

// Waits for a client while the board runs on, paced, sending to no one. The client's
// connection, or -1 after a stop (`error` empty) or a failure (`error` set).
int await_client(BoardDriver &board, int listen_fd, const BoardOptions &options,
    const std::atomic<bool> &stop, int wake_fd, std::string &error)
{
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t sim_start = board.now();
    std::vector<std::uint8_t> nowhere;
    while (!stop.load()) {
        if (options.paced) {
            board.run_until(sim_start + wall_ns(start));
        }
        board.read(nowhere);
        nowhere.clear();
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const bool running = options.paced && !board.idle();
        if (wait_for(fds, 2, running ? paced_poll_ns : -1) < 0 && errno != EINTR) {
            error = system_error("poll");
            return -1;
        }
        if (fds[1].revents) {
            if (stop.load()) {
                return -1;
            }
            take_wake(wake_fd); // a hang-up with no client to hang up on
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                return client;
            }
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                error = system_error("accept");
                return -1;
            }
        }
    }
    return -1;
}

} // namespace

std::string serve_tcp(BoardDriver &board, int listen_fd, const BoardOptions &options,
    const std::atomic<bool> &stop, int wake_fd)
{
    std::string error;
    for (int client; (client = await_client(board, listen_fd, options, stop, wake_fd, error)) >= 0;) {
        // One keystroke, one segment, at once: the host waits for the echo of every key.
        const int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Whatever ended this client's connection, the next one may come.
        serve_line(board, client, options, stop, wake_fd, listen_fd);
        ::close(client);
        // A hang-up asked for: its byte is taken, or it would end the wait for the next client.
        if (!stop.load()) {
            take_wake(wake_fd);
        }
    }
    return error;
}

} // namespace sim
