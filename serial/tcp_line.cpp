#include "serial/tcp_line.h"

#include "serial/byte_link.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace serial {

namespace {

const QLatin1String tcp_scheme("tcp://");

// The addresses of `host`, or nothing and `error` set. The system's lookup cannot be
// cancelled: it runs on a thread of its own, which is left to finish by itself when
// the wait runs out.
std::optional<QList<QHostAddress>> look_up(const QString &host, int msecs, QString &error)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return QList<QHostAddress>{literal};
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<QHostInfo> info;
    };
    const auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        QHostInfo info = QHostInfo::fromName(host);
        const std::lock_guard lock(lookup->mutex);
        lookup->info = std::move(info);
        lookup->done.notify_one();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done.wait_for(
            lock, std::chrono::milliseconds(msecs), [&] { return lookup->info.has_value(); })) {
        error = QStringLiteral("имя узла %1 не найдено за %2 с").arg(host).arg(msecs / 1000);
        return std::nullopt;
    }
    if (lookup->info->error() != QHostInfo::NoError || lookup->info->addresses().isEmpty()) {
        error = QStringLiteral("имя узла %1 не найдено (%2)").arg(host, lookup->info->errorString());
        return std::nullopt;
    }
    return lookup->info->addresses();
}

} // namespace

bool is_tcp_name(const QString &name)
{
    return name.startsWith(tcp_scheme, Qt::CaseInsensitive);
}

std::optional<TcpAddress> tcp_address(const QString &name)
{
    if (!is_tcp_name(name))
        return std::nullopt;
    const QUrl url(name, QUrl::StrictMode);
    const int port = url.port();
    if (!url.isValid() || url.host().isEmpty() || port < 1 || !url.userInfo().isEmpty()
        || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return TcpAddress{url.host(), static_cast<quint16>(port)};
}

TcpLine::TcpLine()
{
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
        if (on_ready_read_)
            on_ready_read_();
    });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
        [this](QAbstractSocket::SocketError error) { on_error(error); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_,
        [this] { on_error(QAbstractSocket::RemoteHostClosedError); });
}

bool TcpLine::open(const QString &name)
{
    close();
    error_.clear();
    const std::optional<TcpAddress> address = tcp_address(name);
    if (!address) {
        error_ = QStringLiteral("сетевой порт называется tcp://УЗЕЛ:ПОРТ, порт от 1 до 65535");
        return false;
    }
    const QDeadlineTimer deadline(tcp_lookup_ms + tcp_connect_ms);
    const std::optional<QList<QHostAddress>> addresses = look_up(address->host, tcp_lookup_ms, error_);
    if (!addresses)
        return false;
    socket_.connectToHost(addresses->first(), address->port);
    const int wait = static_cast<int>(std::min<qint64>(deadline.remainingTime(), tcp_connect_ms));
    if (!socket_.waitForConnected(wait)) {
        error_ = socket_.error() == QAbstractSocket::SocketTimeoutError
            ? QStringLiteral("сервер %1:%2 не ответил за %3 с")
                  .arg(address->host)
                  .arg(address->port)
                  .arg(wait / 1000)
            : QStringLiteral("сервер %1:%2 не принял соединение (%3)")
                  .arg(address->host)
                  .arg(address->port)
                  .arg(socket_.errorString());
        socket_.abort();
        return false;
    }
    // One keystroke, one segment, at once: the board's echo is awaited for every key.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connected_ = true;
    return true;
}

void TcpLine::close()
{
    connected_ = false;
    socket_.abort();
}

int TcpLine::read(std::uint8_t *buffer, int max)
{
    if (!connected_ || max <= 0)
        return 0;
    const qint64 count = socket_.read(reinterpret_cast<char *>(buffer), std::min(max, read_chunk));
    return count > 0 ? static_cast<int>(count) : 0;
}

void TcpLine::write_byte(std::uint8_t byte)
{
    if (!connected_)
        return;
    const char c = static_cast<char>(byte);
    socket_.write(&c, 1);
    // On its way now, not at the next turn of the event loop: the pace of the scripts is
    // measured from the moment a keystroke is written.
    socket_.flush();
}

bool TcpLine::wait_for_bytes(qint64 count, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (connected_ && socket_.bytesAvailable() < count) {
        if (!socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    return connected_ && socket_.bytesAvailable() >= count;
}

void TcpLine::on_error(QAbstractSocket::SocketError error)
{
    // A wait that ran out is no fault of the connection.
    if (!connected_ || error == QAbstractSocket::SocketTimeoutError)
        return;
    connected_ = false;
    error_ = (error == QAbstractSocket::RemoteHostClosedError
            ? QStringLiteral("сервер закрыл соединение (%1)")
            : QStringLiteral("соединение с сервером прервано (%1)"))
                 .arg(socket_.errorString());
    if (on_closed_)
        on_closed_(error_);
}

} // namespace serial
