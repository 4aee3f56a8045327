#include "serial/comport.h"

#include <algorithm>

namespace serial {

bool is_com_port_name(const QString &name)
{
    if (name.size() > 10 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return false;
    const QStringView rest = QStringView(name).mid(3);
    bool number = !rest.isEmpty();
    for (QChar c : rest)
        number = number && c >= u'0' && c <= u'9';
    return number && rest.toInt() > 0;
}

namespace {

int port_kind(const QString &name)
{
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")) ? 0 : 1;
}

// Splits "ttyS10" into "ttyS" and 10; a name without a trailing number gets -1.
std::pair<QStringView, long long> split_number(const QString &name)
{
    qsizetype digits = name.size();
    while (digits > 0 && name[digits - 1].isDigit())
        --digits;
    const QStringView stem = QStringView(name).left(digits);
    const QStringView tail = QStringView(name).mid(digits);
    return {stem, tail.isEmpty() ? -1 : tail.toLongLong()};
}

} // namespace

bool port_name_less(const QString &a, const QString &b)
{
    if (port_kind(a) != port_kind(b))
        return port_kind(a) < port_kind(b);
    const auto [stem_a, number_a] = split_number(a);
    const auto [stem_b, number_b] = split_number(b);
    if (stem_a != stem_b)
        return stem_a < stem_b;
    if (number_a != number_b)
        return number_a < number_b;
    return a < b;
}

bool ComPort::open(const QString &name, int speed)
{
    lost_ = false;
    low_latency_ = false;
    error_.clear();
    open_failure_ = OpenFailure::none;
    backend_ = is_tcp_name(name) ? Backend::tcp : Backend::serial;
    return backend_ == Backend::tcp ? open_tcp(name) : open_serial(name, speed);
}

bool ComPort::open_tcp(const QString &name)
{
    if (!tcp_.open(name)) {
        error_ = tcp_.error_string();
        open_failure_ = OpenFailure::other;
        return false;
    }
    recorded_open_ = true;
    return true;
}

void ComPort::close()
{
    tcp_.close();
    port_.close();
    recorded_open_ = false;
    lost_ = false;
}

void ComPort::discard_pending(int msecs)
{
    if (!recorded_open_ || lost_)
        return;
    wait_for_bytes(1, msecs);
    std::uint8_t chunk[read_chunk];
    read(chunk, read_chunk);
}

bool ComPort::wait_for_bytes(qint64 count, int msecs)
{
    return backend_ == Backend::tcp ? tcp_.wait_for_bytes(count, msecs) : wait_for_serial_bytes(count, msecs);
}

int ComPort::read(std::uint8_t *buffer, int max)
{
    return backend_ == Backend::tcp ? tcp_.read(buffer, max) : read_serial(buffer, std::min(max, read_chunk));
}

void ComPort::write_byte(std::uint8_t byte)
{
    if (backend_ == Backend::tcp)
        tcp_.write_byte(byte);
    else
        write_serial_byte(byte);
}

void ComPort::on_gone(const QString &reason)
{
    if (!recorded_open_ || lost_)
        return;
    lost_ = true;
    error_ = reason;
    if (on_lost_)
        on_lost_(error_);
}

QString device_path(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    return name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name;
#endif
}

} // namespace serial
