// The serial device behind ComPort where Qt Serial Port is to be had.
#include "serial/comport.h"

#include "serial/low_latency.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <unistd.h>

namespace serial {

namespace {

// What access(2) says of reading and writing the port's device: 0 when allowed.
int device_access_errno(const QString &name)
{
    return ::access(device_path(name).toLocal8Bit().constData(), R_OK | W_OK) == 0 ? 0 : errno;
}

} // namespace

OpenFailure classify_open_failure(QSerialPort::SerialPortError error, int access_errno)
{
    switch (error) {
    case QSerialPort::NoError:
        return OpenFailure::none;
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::no_device;
    case QSerialPort::PermissionError:
        if (access_errno == EACCES || access_errno == EPERM || access_errno == EROFS)
            return OpenFailure::no_permission;
        if (access_errno == ENOENT || access_errno == ENODEV || access_errno == ENXIO)
            return OpenFailure::no_device;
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
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
        [this](QSerialPort::SerialPortError error) { on_error(error); });
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, ready_read);
    tcp_.set_ready_read_handler(ready_read);
    tcp_.set_closed_handler([this](const QString &reason) { on_gone(reason); });
}

bool ComPort::open_serial(const QString &name, int speed)
{
    port_.setPortName(name);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString();
        open_failure_ = classify_open_failure(port_.error(), device_access_errno(name));
        return false;
    }
    recorded_open_ = true;
    const bool settings = port_.setBaudRate(speed) && port_.setDataBits(QSerialPort::Data8)
        && port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop);
    if (!settings || !port_.clear(QSerialPort::AllDirections)) {
        error_ = port_.errorString();
        open_failure_ = OpenFailure::other;
        return false;
    }
    // A pseudo-terminal, and some adapters, have no modem lines: these may
    // fail, and that is no reason to refuse the port.
    port_.setRequestToSend(false);
    port_.setDataTerminalReady(true);
    low_latency_ = request_low_latency(port_.handle());
    port_.clearError();
    return true;
}

bool ComPort::wait_for_serial_bytes(qint64 count, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (port_.isOpen() && port_.bytesAvailable() < count) {
        if (!port_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // A wait that ran out is no fault of the port.
    port_.clearError();
    return port_.isOpen() && port_.bytesAvailable() >= count;
}

int ComPort::read_serial(std::uint8_t *buffer, int max)
{
    if (!port_.isOpen() || max <= 0)
        return 0;
    const qint64 count = port_.read(reinterpret_cast<char *>(buffer), max);
    return count > 0 ? static_cast<int>(count) : 0;
}

void ComPort::write_serial_byte(std::uint8_t byte)
{
    if (!port_.isOpen())
        return;
    const char c = static_cast<char>(byte);
    port_.write(&c, 1);
    // Hand the byte to the driver now, not at the next turn of the event loop:
    // the pace of the scripts is measured from the moment a keystroke is written.
    port_.flush();
}

void ComPort::on_error(QSerialPort::SerialPortError error)
{
    // A device that went away either fails its reads (EIO: ResourceError) or,
    // hung up, reads as ended (ReadError, with no errno of its own to tell).
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    if (!gone || !recorded_open_ || lost_)
        return;
    // Closing the descriptor stops the event loop from being woken by it over
    // and over; the port stays recorded as open, so to the rest of the program
    // it is a board that has fallen silent.
    const QString reason = error == QSerialPort::ResourceError
        ? port_.errorString()
        : QStringLiteral("The device was disconnected");
    port_.close();
    on_gone(reason);
}

} // namespace serial
