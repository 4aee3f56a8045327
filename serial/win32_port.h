// A Windows serial port through the Win32 API, for the board's console line: opened for this
// program alone, 8N1 at the asked speed without handshake, both buffers purged, RTS down and DTR
// up, and reads that never wait. Arriving bytes are announced through the event loop (a comm
// event on an overlapped handle), so an echo-paced script goes on as soon as the board answers;
// where the driver has no comm events, the poll's ticks find them.
// Everything here runs on the user-interface thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace serial {

class Win32Port {
public:
    Win32Port();
    ~Win32Port();
    Win32Port(const Win32Port &) = delete;
    Win32Port &operator=(const Win32Port &) = delete;

    // `name` as Windows lists it ("COM3", "COM12"). False with error_string() and system_error()
    // when the port would not open or refused its line settings: it is then closed again.
    bool open(const QString &name, int speed);
    void close();
    bool is_open() const;

    // Never waits: what has arrived, in order, at most `max` bytes; 0 on a closed port.
    int read(std::uint8_t *buffer, int max);
    // Returns once the driver has taken the byte: no time-out.
    void write_byte(std::uint8_t byte);
    // Waits at most `msecs` until `count` bytes wait to be read; true when they do.
    bool wait_for_bytes(qint64 count, int msecs);

    // In Russian, the system's own words in brackets.
    QString error_string() const { return error_; }
    // The code Windows gave for the call that failed (GetLastError()); 0 after a good open.
    unsigned long system_error() const { return system_error_; }
    // Whether the port took RTS and DTR at the last open: a pseudo-terminal behind a port under
    // Wine, like some adapters, has no modem lines, and that is no reason to refuse it.
    bool modem_lines() const { return modem_lines_; }
    // The open port's HANDLE, for a look at its settings; null when closed.
    void *handle() const;

    // Called once when an open port fails under the program (its adapter unplugged), with the
    // reason; the port is closed by then.
    void set_failed_handler(std::function<void(const QString &)> handler) { on_failed_ = std::move(handler); }
    // Called from the event loop when bytes have arrived.
    void set_ready_read_handler(std::function<void()> handler) { on_ready_read_ = std::move(handler); }

private:
    struct Line;

    bool refuse(const QString &what);
    void fail(const QString &what);
    long long waiting_bytes();
    void watch_for_bytes();
    void on_comm_event();

    std::unique_ptr<Line> line_;
    QString error_;
    unsigned long system_error_ = 0;
    bool modem_lines_ = false;
    std::function<void(const QString &)> on_failed_;
    std::function<void()> on_ready_read_;
};

} // namespace serial
