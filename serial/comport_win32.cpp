// The serial device behind ComPort on Windows: the program's own port on the Win32 API.
#include "serial/comport.h"

#include <windows.h>

namespace serial {

OpenFailure classify_open_failure(unsigned long system_error)
{
    switch (system_error) {
    case ERROR_SUCCESS:
        return OpenFailure::none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return OpenFailure::no_device;
    // Windows refuses a port that another program holds as access denied: a user may open
    // every serial port that is free.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return OpenFailure::busy;
    default:
        return OpenFailure::other;
    }
}

ComPort::ComPort()
{
    const auto ready_read = [this] {
        if (on_ready_read_)
            on_ready_read_();
    };
    port_.set_ready_read_handler(ready_read);
    port_.set_failed_handler([this](const QString &reason) { on_gone(reason); });
    tcp_.set_ready_read_handler(ready_read);
    tcp_.set_closed_handler([this](const QString &reason) { on_gone(reason); });
}

bool ComPort::open_serial(const QString &name, int speed)
{
    if (!port_.open(name, speed)) {
        error_ = port_.error_string();
        open_failure_ = classify_open_failure(port_.system_error());
        return false;
    }
    recorded_open_ = true;
    return true;
}

bool ComPort::wait_for_serial_bytes(qint64 count, int msecs)
{
    return port_.wait_for_bytes(count, msecs);
}

int ComPort::read_serial(std::uint8_t *buffer, int max)
{
    return port_.read(buffer, max);
}

void ComPort::write_serial_byte(std::uint8_t byte)
{
    port_.write_byte(byte);
}

} // namespace serial
