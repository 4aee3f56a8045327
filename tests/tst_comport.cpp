#include "serial/comport.h"

#include "pseudo_terminal.h"
#include "sim/sim_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <unistd.h>

#include <vector>

using serial::ComPort;

namespace {

QByteArray all_byte_values()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Everything the port delivers within the deadline, read the way the tick reads.
QByteArray collect(ComPort &port, qsizetype count)
{
    QByteArray got;
    const QDeadlineTimer deadline(3000);
    std::uint8_t chunk[serial::read_chunk];
    while (got.size() < count && !deadline.hasExpired()) {
        QTest::qWait(5);
        const int n = port.read(chunk, serial::read_chunk);
        got.append(reinterpret_cast<const char *>(chunk), n);
    }
    return got;
}

} // namespace

class tst_comport : public QObject {
    Q_OBJECT
private slots:
    void com_names_data();
    void com_names();
    void stable_order();
    void bytes_pass_unchanged_both_ways();
    void arriving_bytes_are_announced();
    void open_discards_what_came_before();
    void a_held_port_cannot_be_opened();
    void a_missing_port_fails_with_a_reason();
    void closed_port_reads_nothing();
    void a_vanished_port_reads_nothing();
    void open_failures_are_told_apart_data();
    void open_failures_are_told_apart();
    void why_a_device_would_not_open();
    void network_names_data();
    void network_names();
    void bytes_pass_unchanged_over_tcp();
    void a_closed_connection_is_a_lost_port();
    void network_open_failures_data();
    void network_open_failures();
    void the_simulated_board_over_tcp();
};

void tst_comport::com_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("COM1") << "COM1" << true;
    QTest::newRow("lower case kept") << "com5" << true;
    QTest::newRow("mixed case") << "CoM3" << true;
    QTest::newRow("leading zero") << "COM05" << true;
    QTest::newRow("10 characters") << "COM1234567" << true;
    QTest::newRow("11 characters") << "COM12345678" << false;
    QTest::newRow("COM0") << "COM0" << false;
    QTest::newRow("COM alone") << "COM" << false;
    QTest::newRow("COMX") << "COMX" << false;
    QTest::newRow("trailing letter") << "COM1X" << false;
    QTest::newRow("LPT1") << "LPT1" << false;
    QTest::newRow("leading space") << " COM1" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_comport::com_names()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(serial::is_com_port_name(name), listed);
}

void tst_comport::stable_order()
{
    QStringList names{"ttyS10", "ttyS2", "ttyUSB1", "ttyS0", "ttyACM0", "ttyUSB0", "rfcomm0", "ttyUSB10"};
    std::sort(names.begin(), names.end(), serial::port_name_less);
    QCOMPARE(names,
        (QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1", "ttyUSB10", "rfcomm0", "ttyS0", "ttyS2", "ttyS10"}));
}

void tst_comport::bytes_pass_unchanged_both_ways()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    ComPort port;
    // A pseudo-terminal refuses the modem lines: that must not fail the open.
    QVERIFY2(port.open(board.slave_path(), 9600), qPrintable(port.error_string()));
    QVERIFY(port.is_open());
    // Nor does it take the low-latency request, which is no serial driver's either.
    QVERIFY(!port.low_latency());

    std::uint8_t chunk[serial::read_chunk];
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);

    const QByteArray values = all_byte_values();
    board.write(values);
    QCOMPARE(collect(port, values.size()), values);

    for (char c : values)
        port.write_byte(static_cast<std::uint8_t>(c));
    QCOMPARE(board.read_exactly(values.size()), values);

    // Never more than one chunk per read.
    board.write(QByteArray(3000, 'x'));
    int largest = 0;
    qsizetype total = 0;
    const QDeadlineTimer deadline(3000);
    while (total < 3000 && !deadline.hasExpired()) {
        QTest::qWait(5);
        const int n = port.read(chunk, serial::read_chunk);
        largest = std::max(largest, n);
        total += n;
    }
    QCOMPARE(total, 3000);
    QCOMPARE(largest, serial::read_chunk);
}

// The poll driver ticks as the board's bytes come: the port says so.
void tst_comport::arriving_bytes_are_announced()
{
    PseudoTerminal board;
    ComPort port;
    QVERIFY(port.open(board.slave_path(), 9600));
    QByteArray heard;
    port.set_ready_read_handler([&] {
        std::uint8_t chunk[serial::read_chunk];
        const int n = port.read(chunk, serial::read_chunk);
        heard.append(reinterpret_cast<const char *>(chunk), n);
    });
    board.write("@");
    QTRY_COMPARE(heard, QByteArray("@"));
    board.write("R1/");
    QTRY_COMPARE(heard, QByteArray("@R1/"));
}

void tst_comport::open_discards_what_came_before()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    board.write("stale");
    ComPort port;
    QVERIFY(port.open(board.slave_path(), 9600));
    board.write("new");
    QCOMPARE(collect(port, 3), QByteArray("new"));
}

void tst_comport::a_held_port_cannot_be_opened()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    ComPort first;
    QVERIFY(first.open(board.slave_path(), 9600));
    ComPort second;
    QVERIFY(!second.open(board.slave_path(), 9600));
    QVERIFY(!second.is_open());
    QVERIFY(!second.error_string().isEmpty());
    // The holder is not disturbed.
    first.write_byte('K');
    QCOMPARE(board.read_exactly(1), QByteArray("K"));
    first.close();
    QVERIFY(second.open(board.slave_path(), 9600));
}

void tst_comport::a_missing_port_fails_with_a_reason()
{
    ComPort port;
    QVERIFY(!port.open(QStringLiteral("/dev/no-such-serial-port"), 9600));
    QVERIFY(!port.is_open());
    QVERIFY(!port.error_string().isEmpty());
}

void tst_comport::closed_port_reads_nothing()
{
    ComPort port;
    std::uint8_t chunk[serial::read_chunk];
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
    port.write_byte('A');
    QVERIFY(!port.is_open());

    PseudoTerminal board;
    QVERIFY(port.open(board.slave_path(), 9600));
    port.close();
    QVERIFY(!port.is_open());
    board.write("late");
    QTest::qWait(20);
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
}

void tst_comport::a_vanished_port_reads_nothing()
{
    auto board = std::make_unique<PseudoTerminal>();
    ComPort port;
    QStringList reports;
    port.set_lost_handler([&](const QString &reason) { reports << reason; });
    QVERIFY(port.open(board->slave_path(), 9600));
    board->write("last words");
    QCOMPARE(collect(port, 10), QByteArray("last words"));

    board.reset();
    QTRY_COMPARE(reports.size(), 1);
    QVERIFY(port.lost());
    QVERIFY(port.is_open());
    QTest::qWait(100);
    QCOMPARE(reports.size(), 1);
    std::uint8_t chunk[serial::read_chunk];
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
    port.write_byte('A');
    port.close();
    QVERIFY(!port.is_open());
}

void tst_comport::open_failures_are_told_apart_data()
{
    using serial::OpenFailure;
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<int>("access_errno");
    QTest::addColumn<OpenFailure>("failure");
    QTest::newRow("opened") << QSerialPort::NoError << 0 << OpenFailure::none;
    QTest::newRow("no such device") << QSerialPort::DeviceNotFoundError << ENOENT << OpenFailure::no_device;
    QTest::newRow("held by another program") << QSerialPort::PermissionError << 0 << OpenFailure::busy;
    QTest::newRow("no permission") << QSerialPort::PermissionError << EACCES << OpenFailure::no_permission;
    QTest::newRow("not permitted") << QSerialPort::PermissionError << EPERM << OpenFailure::no_permission;
    QTest::newRow("read-only file system")
        << QSerialPort::PermissionError << EROFS << OpenFailure::no_permission;
    QTest::newRow("gone between open and look")
        << QSerialPort::PermissionError << ENOENT << OpenFailure::no_device;
    QTest::newRow("busy, as the system says") << QSerialPort::PermissionError << EBUSY << OpenFailure::busy;
    QTest::newRow("not a serial device") << QSerialPort::UnsupportedOperationError << 0 << OpenFailure::other;
    QTest::newRow("a folder") << QSerialPort::UnknownError << 0 << OpenFailure::other;
}

void tst_comport::open_failures_are_told_apart()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(int, access_errno);
    QFETCH(serial::OpenFailure, failure);
    QCOMPARE(serial::classify_open_failure(error, access_errno), failure);
}

void tst_comport::why_a_device_would_not_open()
{
    using serial::OpenFailure;
    ComPort port;
    QVERIFY(!port.open(QStringLiteral("/dev/no-such-serial-port"), 9600));
    QCOMPARE(port.open_failure(), OpenFailure::no_device);
    QVERIFY(!port.open(QStringLiteral("/dev/null"), 9600));
    QCOMPARE(port.open_failure(), OpenFailure::other);

    PseudoTerminal board;
    ComPort holder;
    QVERIFY(holder.open(board.slave_path(), 9600));
    QCOMPARE(holder.open_failure(), OpenFailure::none);
    QVERIFY(!port.open(board.slave_path(), 9600));
    QCOMPARE(port.open_failure(), OpenFailure::busy);
    holder.close();

    if (::geteuid() == 0)
        QSKIP("root may open any device: no permission cannot be shown");
    QVERIFY(QFile::setPermissions(board.slave_path(), QFile::ReadOwner));
    QVERIFY(!port.open(board.slave_path(), 9600));
    QCOMPARE(port.open_failure(), OpenFailure::no_permission);
}

void tst_comport::network_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host"); // empty: no such name
    QTest::addColumn<int>("port");
    QTest::newRow("address") << "tcp://192.0.2.7:4001"
                             << "192.0.2.7" << 4001;
    QTest::newRow("name") << "tcp://moxa-1:950"
                          << "moxa-1" << 950;
    QTest::newRow("IPv6") << "tcp://[::1]:23"
                          << "::1" << 23;
    QTest::newRow("upper-case scheme") << "TCP://board:2001"
                                       << "board" << 2001;
    QTest::newRow("highest port") << "tcp://board:65535"
                                  << "board" << 65535;
    QTest::newRow("port 0") << "tcp://board:0"
                            << "" << 0;
    QTest::newRow("port too high") << "tcp://board:65536"
                                   << "" << 0;
    QTest::newRow("no port") << "tcp://board"
                             << "" << 0;
    QTest::newRow("no host") << "tcp://:2001"
                             << "" << 0;
    QTest::newRow("a path") << "tcp://board:2001/x"
                            << "" << 0;
    QTest::newRow("a user") << "tcp://me@board:2001"
                            << "" << 0;
    QTest::newRow("a device") << "/dev/ttyUSB0"
                              << "" << 0;
}

void tst_comport::network_names()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = serial::tcp_address(name);
    QCOMPARE(address.has_value(), !host.isEmpty());
    if (address) {
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
    }
}

namespace {

// A raw TCP serial server on the loopback, as a network serial box is one: the test plays the board.
struct RawServer {
    QTcpServer server;
    QTcpSocket *board = nullptr;

    QString name() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()); }
    bool listen() { return server.listen(QHostAddress::LocalHost); }
    bool accept()
    {
        board = server.waitForNewConnection(3000) ? server.nextPendingConnection() : nullptr;
        return board != nullptr;
    }
    QByteArray read_exactly(qsizetype count)
    {
        QByteArray got;
        const QDeadlineTimer deadline(3000);
        while (got.size() < count && !deadline.hasExpired()) {
            board->waitForReadyRead(20);
            got += board->readAll();
        }
        return got;
    }
};

} // namespace

void tst_comport::bytes_pass_unchanged_over_tcp()
{
    RawServer server;
    QVERIFY(server.listen());
    ComPort port;
    int announced = 0;
    port.set_ready_read_handler([&] { ++announced; });
    QVERIFY2(port.open(server.name(), 9600), qPrintable(port.error_string()));
    QVERIFY(port.is_open());
    QVERIFY(server.accept());

    std::uint8_t chunk[serial::read_chunk];
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
    const QByteArray values = all_byte_values();
    server.board->write(values);
    QCOMPARE(collect(port, values.size()), values);
    QVERIFY(announced > 0);

    for (char c : values)
        port.write_byte(static_cast<std::uint8_t>(c));
    QCOMPARE(server.read_exactly(values.size()), values);

    // Never more than one chunk per read.
    server.board->write(QByteArray(3000, 'x'));
    QTRY_VERIFY(port.wait_for_bytes(3000, 100));
    QCOMPARE(port.read(chunk, serial::read_chunk), serial::read_chunk);
    port.close();
    QVERIFY(!port.is_open());
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
}

void tst_comport::a_closed_connection_is_a_lost_port()
{
    RawServer server;
    QVERIFY(server.listen());
    ComPort port;
    QStringList reports;
    port.set_lost_handler([&](const QString &reason) { reports << reason; });
    QVERIFY(port.open(server.name(), 9600));
    QVERIFY(server.accept());
    server.board->write("last words");
    QCOMPARE(collect(port, 10), QByteArray("last words"));

    server.board->close();
    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(
        reports.first(), QStringLiteral("сервер закрыл соединение (The remote host closed the connection)"));
    QCOMPARE(port.error_string(), reports.first());
    QVERIFY(port.lost());
    QVERIFY(port.is_open());
    QTest::qWait(100);
    QCOMPARE(reports.size(), 1);
    std::uint8_t chunk[serial::read_chunk];
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
    port.write_byte('A');
    port.close();
    QVERIFY(!port.is_open());
    QVERIFY(!port.lost());
}

void tst_comport::network_open_failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    // A port nobody listens on: one the system gave out and took back.
    QTcpServer once;
    QVERIFY(once.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(once.serverPort());
    once.close();
    QTest::newRow("refused") << refused << "не принял соединение (Connection refused)";
    QTest::newRow("no such host") << "tcp://no-such-host.invalid:4001"
                                  << "имя узла no-such-host.invalid не найдено";
    QTest::newRow("no port") << "tcp://127.0.0.1"
                             << "tcp://УЗЕЛ:ПОРТ";
}

// Each refused within the time-outs of the lookup and the connection, with its reason in Russian.
void tst_comport::network_open_failures()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    ComPort port;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!port.open(name, 9600));
    QVERIFY(clock.elapsed() < serial::tcp_lookup_ms + serial::tcp_connect_ms + 1000);
    QVERIFY(!port.is_open());
    QVERIFY2(port.error_string().contains(says), qPrintable(port.error_string()));
    QCOMPARE(port.open_failure(), serial::OpenFailure::other);
    std::uint8_t chunk[serial::read_chunk];
    QCOMPARE(port.read(chunk, serial::read_chunk), 0);
}

// The simulated board served on a TCP port in the test's own process: its console answers, and
// the board's stop is a lost port.
void tst_comport::the_simulated_board_over_tcp()
{
    sim::SimHost host;
    sim::BoardOptions board;
    board.paced = false;
    const std::string name = host.start_tcp(board);
    QVERIFY2(!name.empty(), host.error().c_str());
    ComPort port;
    QStringList reports;
    port.set_lost_handler([&](const QString &reason) { reports << reason; });
    QVERIFY2(port.open(QString::fromStdString(name), 9600), qPrintable(port.error_string()));
    for (const char c : QByteArray("1000/"))
        if (c)
            port.write_byte(static_cast<std::uint8_t>(c));
    QCOMPARE(collect(port, 12), QByteArray("1000/000000 "));
    host.stop();
    QTRY_COMPARE(reports.size(), 1);
    QVERIFY(port.lost());
}

QTEST_GUILESS_MAIN(tst_comport)
#include "tst_comport.moc"
