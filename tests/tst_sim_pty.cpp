// The simulated board behind its pseudo-terminal, as the tool's serial code
// meets it: open the port, type, read the answers, close, open again.
#include "tst_sim_fixtures.h"

#include "sim/sim_host.h"

#include <QSerialPort>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace fixtures;

namespace {

int open_port(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Reads until the answer ends with `tail` or two seconds have passed.
std::string read_until(int fd, const std::string &tail)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!got.ends_with(tail) && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    return got;
}

void type(int fd, const std::string &keys)
{
    QCOMPARE(::write(fd, keys.data(), keys.size()), ssize_t(keys.size()));
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

class TestSimPty : public QObject {
    Q_OBJECT

private slots:
    void type_close_reopen()
    {
        sim::SimHost host;
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom.assign(options.contents.rom.size(), 0x5A);
        const std::string path = host.start(options);
        QVERIFY2(!path.empty(), host.error().c_str());
        QVERIFY(host.running());

        int fd = open_port(path);
        QVERIFY(fd >= 0);
        QCOMPARE(bytes(read_until(fd, "@")), QByteArray(" 000000\r\n@"));
        type(fd,
            "\x8D"
            "1000/");
        QCOMPARE(bytes(read_until(fd, "/000000 ")), QByteArray("\r\n@1000/000000 "));
        ::close(fd);

        // The tool closes the port and opens it again: the board is still there.
        fd = open_port(path);
        QVERIFY(fd >= 0);
        type(fd,
            "\x8D"
            "1000/");
        QCOMPARE(bytes(read_until(fd, "/000000 ")), QByteArray("\r\n@1000/000000 "));

        // A whole bank through the line.
        const std::string keys = read_bank(3, 0);
        type(fd, keys);
        const std::string answer = read_until(fd, " 000230\r\n@");
        QVERIFY(answer.size() > 8203);
        QCOMPARE(bytes(answer.substr(answer.size() - 8203)),
            bytes("P" + std::string(8192, '\x5A') + " 000230\r\n@"));
        ::close(fd);
        host.stop();
        QVERIFY(!host.running());
    }

    // Through Qt's serial port, as the tool opens it.
    void serial_port_reopens()
    {
        sim::SimHost host;
        const std::string path = host.start(unpaced(config_1));
        QVERIFY2(!path.empty(), host.error().c_str());
        for (int round = 0; round < 3; ++round) {
            QSerialPort port;
            port.setPortName(QString::fromStdString(path));
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
            port.setBaudRate(9600);
            port.setDataBits(QSerialPort::Data8);
            port.setParity(QSerialPort::NoParity);
            port.setStopBits(QSerialPort::OneStop);
            port.clear();
            port.write("\x8D"
                       "R1/");
            QByteArray got;
            QDeadlineTimer deadline(2000);
            while (!got.endsWith("R1/000000 ") && !deadline.hasExpired()) {
                port.waitForReadyRead(50);
                got += port.readAll();
            }
            QVERIFY2(got.endsWith("\r\n@R1/000000 "), got.toPercentEncoding().constData());
            port.close();
        }
    }

    void fast_host_is_held_back_data()
    {
        QTest::addColumn<bool>("paced");
        QTest::newRow("paced") << true;
        QTest::newRow("unpaced") << false;
    }

    // A host that writes faster than the line carries is held back by the line's own buffer, as
    // by a real line: the board takes its bytes only as fast as its console does, so a flood
    // cannot grow its memory. Without that, a second of writing got tens of megabytes in.
    void fast_host_is_held_back()
    {
        QFETCH(bool, paced);
        sim::SimHost host;
        sim::BoardOptions options = unpaced(config_1);
        options.paced = paced;
        const std::string path = host.start(options);
        QVERIFY2(!path.empty(), host.error().c_str());
        const int fd = open_port(path);
        QVERIFY(fd >= 0);

        const std::string flood(4096, '1');
        std::size_t taken = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            const ssize_t n = ::write(fd, flood.data(), flood.size());
            if (n > 0) {
                taken += static_cast<std::size_t>(n);
            } else {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
        QVERIFY2(taken < (1u << 20), std::to_string(taken).c_str());
        ::close(fd);
        host.stop();
        QVERIFY2(host.error().empty(), host.error().c_str());
    }

    void stop_without_start()
    {
        sim::SimHost host;
        host.stop();
        QVERIFY(!host.running());
    }
};

QTEST_GUILESS_MAIN(TestSimPty)
#include "tst_sim_pty.moc"
