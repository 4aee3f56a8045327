// A pseudo-terminal pair for tests: the slave side is the "serial port" the
// tool opens by path, the master side plays the board.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        slave_path_ = QString::fromLocal8Bit(::ptsname(master_));
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // A program the test starts must not hold the board's end open: closing it is a hang-up.
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        // Raw from the start, so nothing the test writes before the tool
        // opens the port is echoed or held back as a line.
        termios raw{};
        ::tcgetattr(master_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master_, TCSANOW, &raw);
    }
    ~PseudoTerminal() { close_master(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool ok() const { return !slave_path_.isEmpty(); }
    QString slave_path() const { return slave_path_; }

    void write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n
                = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0)
                done += n;
        }
    }

    // What the tool has sent so far.
    QByteArray read_available()
    {
        QByteArray got;
        char chunk[256];
        ssize_t n;
        while ((n = ::read(master_, chunk, sizeof chunk)) > 0)
            got.append(chunk, n);
        return got;
    }

    // Reads until `count` bytes came or the deadline passed, running the event loop meanwhile.
    QByteArray read_exactly(qsizetype count, int timeout_ms = 3000)
    {
        QByteArray got;
        const QDeadlineTimer deadline(timeout_ms);
        while (got.size() < count && !deadline.hasExpired()) {
            got += read_available();
            if (got.size() < count)
                QTest::qWait(5);
        }
        return got;
    }

    // The board's end of the line goes away, as with an unplugged adapter.
    void close_master()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString slave_path_;
};
