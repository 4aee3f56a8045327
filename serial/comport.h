// The board's console line: the port the program talks through (the main window
// owns it), and the rules for the names of ports. Everything here runs on the
// user-interface thread.
//
// Reads never wait and writes never time out, so the 50 ms poll tick can call
// them freely.
#pragma once

#include "serial/byte_link.h"
#include "serial/tcp_line.h"

#include <QString>
#include <QStringList>

// Qt Serial Port where it is to be had; on Windows the port is the program's own, on the
// Win32 API.
#ifdef Q_OS_WIN
#include "serial/win32_port.h"
#else
#include <QSerialPort>
#endif

#include <functional>

namespace serial {

// Windows names its ports "COM" + a number above 0; a name the registry holds
// in more than 10 characters does not fit the buffer it is read into. Case is
// kept as stored ("com5" stays "com5").
bool is_com_port_name(const QString &name);

// A stable order for the system's port names: USB and modem (ACM) adapters,
// which are what the board is usually wired to, before the built-in UARTs;
// within a kind by name with numbers compared as numbers (ttyS2 before ttyS10).
bool port_name_less(const QString &a, const QString &b);

// Why a port would not open, as far as the system tells.
enum class OpenFailure { none, busy, no_device, no_permission, other };

#ifdef Q_OS_WIN
// `system_error` is what Windows said of a port that would not open (GetLastError()).
OpenFailure classify_open_failure(unsigned long system_error);
#else
// Qt reports a port that another program holds and one the user may not open as
// the same permission error; `access_errno` is what access(2) said of the device
// for reading and writing (0: allowed), which tells them apart.
OpenFailure classify_open_failure(QSerialPort::SerialPortError error, int access_errno);
#endif

// A serial device, or a network serial server when the name is "tcp://HOST:PORT"
// (serial/tcp_line.h): the two are told apart at open() and behave alike after it.
class ComPort final : public ByteLink {
public:
    ComPort();
    ComPort(const ComPort &) = delete;
    ComPort &operator=(const ComPort &) = delete;

    // Exclusive open at `speed` 8N1, both buffers purged, RTS down then DTR up,
    // and the driver asked for low latency. False with error_string() when the
    // device could not be opened (the port is then closed) or refused its line
    // settings (the port then stays open, to be closed by the next close(); on
    // Windows it is closed at once).
    // A network serial server is connected to instead; the server sets the line.
    bool open(const QString &name, int speed);
    void close();

    // Waits at most `msecs` for the line to bring anything, then throws away
    // up to one chunk of what arrived: the board's chatter from before the open.
    void discard_pending(int msecs);

    // Waits at most `msecs` until `count` bytes have arrived and wait to be
    // read; true when they have. Never called from the poll tick, which must
    // not wait: for start-up and for a board played by a test.
    bool wait_for_bytes(qint64 count, int msecs);

    bool is_open() const override { return recorded_open_; }
    int read(std::uint8_t *buffer, int max) override;
    void write_byte(std::uint8_t byte) override;

    // The system's reason for the last failed open, or for losing the port.
    QString error_string() const { return error_; }
    // What kind of failure the last open() met; none after one that succeeded.
    OpenFailure open_failure() const { return open_failure_; }

    // True once the device went away under an open port (adapter unplugged):
    // the port still counts as open until closed, but reads give 0.
    bool lost() const { return lost_; }

    // Called once when the device goes away, with the system's reason.
    void set_lost_handler(std::function<void(const QString &)> handler) { on_lost_ = std::move(handler); }

    // Called when bytes have arrived and wait to be read (also inside wait_for_bytes()).
    void set_ready_read_handler(std::function<void()> handler) { on_ready_read_ = std::move(handler); }

    // Whether the driver took the request for low latency at the last open.
    bool low_latency() const { return low_latency_; }

private:
    // What stands behind the port since the last open().
    enum class Backend { serial, tcp };

    bool open_tcp(const QString &name);
    void on_gone(const QString &reason);

    // The serial device's part, one for each platform.
    bool open_serial(const QString &name, int speed);
    bool wait_for_serial_bytes(qint64 count, int msecs);
    int read_serial(std::uint8_t *buffer, int max);
    void write_serial_byte(std::uint8_t byte);

    Backend backend_ = Backend::serial;
#ifdef Q_OS_WIN
    Win32Port port_;
#else
    void on_error(QSerialPort::SerialPortError error);
    QSerialPort port_;
#endif
    TcpLine tcp_;
    bool recorded_open_ = false;
    bool lost_ = false;
    bool low_latency_ = false;
    QString error_;
    OpenFailure open_failure_ = OpenFailure::none;
    std::function<void(const QString &)> on_lost_;
    std::function<void()> on_ready_read_;
};

// The file of the device that `name` opens: a name without a folder lives in /dev.
QString device_path(const QString &name);

} // namespace serial
