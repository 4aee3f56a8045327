#include "serial/comport.h"

#include "pseudo_terminal.h"

#include <QFile>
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

QTEST_GUILESS_MAIN(tst_comport)
#include "tst_comport.moc"
