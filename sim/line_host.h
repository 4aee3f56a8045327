// Puts the simulated board on a real byte line: a pseudo-terminal whose slave
// the tool opens as its serial port, a serial device (a second PC playing
// the board through a null-modem cable), or a TCP port where it answers as a
// network serial server in raw mode does. The board runs in simulated time;
// paced, that time keeps step with the wall clock, so 9600 baud is 9600 baud.
#pragma once

#include "sim/board_driver.h"

#include <atomic>
#include <string>

namespace sim {

// A pseudo-terminal in raw mode. The host keeps a slave descriptor of its own,
// so the tool may close and reopen the port as often as it likes without the
// master seeing a hang-up.
class Pty {
public:
    Pty() = default;
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
    ~Pty();

    bool open(std::string &error);
    int master() const { return master_; }
    const std::string &slave_path() const { return slave_path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

// A serial device at 9600 baud 8N1, raw, no flow control. -1 and `error` set on failure.
int open_serial_line(const std::string &path, std::string &error);

// Carries bytes between `fd` and the board until `stop` is set or `wake_fd`
// becomes readable (either is how another thread or a signal ends it). The
// host's bytes are read only as fast as the board's console takes them, so a
// sender faster than the line is held back by the line's own buffer. Paced,
// the board's bytes reach `fd` through the USB adapter that `options` asks for;
// either way both directions take the network delay it asks for. A client that
// connects to `refused_fd` meanwhile (a listening socket, or -1) is turned away:
// its connection is closed at once.
// Returns an empty string after a requested stop, else why the line failed
// (a hang-up, a read or poll error).
std::string serve_line(BoardDriver &board, int fd, const BoardOptions &options, const std::atomic<bool> &stop,
    int wake_fd, int refused_fd = -1);

// A listening TCP socket on `host` (an address or a name) and `port` (0: one the system
// picks). -1 and `error` set on failure.
int listen_tcp(const std::string &host, int port, std::string &error);
// The port a listening socket has, or -1.
int listening_port(int listen_fd);

// Serves the board to one TCP client at a time, as a network serial server in raw mode:
// each connection a new host on the same line, a second client at the same time turned
// away (closed at once). Between clients the board runs on, paced, and what it sends goes
// nowhere. A byte on `wake_fd` without a stop hangs up on the client, as a server that lost
// its network would. Until a stop, as serve_line; returns why accepting failed, if it did.
std::string serve_tcp(BoardDriver &board, int listen_fd, const BoardOptions &options,
    const std::atomic<bool> &stop, int wake_fd);

} // namespace sim
