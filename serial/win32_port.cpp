#include "serial/win32_port.h"

#include <QDeadlineTimer>
#include <QWinEventNotifier>

#include <windows.h>

#include <algorithm>
#include <string>

namespace serial {

namespace {

// The system's words for `code`, without the line break Windows ends them with.
QString system_text(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString words = length > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                                     : QStringLiteral("код ошибки %1").arg(code);
    LocalFree(text);
    return words;
}

QString with_reason(const QString &what, DWORD code)
{
    return QStringLiteral("%1 (%2)").arg(what, system_text(code));
}

// What a port failed to open for, in the operator's words.
QString open_refusal(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("Нет такого порта");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return QStringLiteral("Порт занят другой программой");
    default:
        return QStringLiteral("Порт не открылся");
    }
}

HANDLE new_event()
{
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

} // namespace

struct Win32Port::Line {
    Line()
    {
        comm_wait.hEvent = new_event();
        notifier.setHandle(comm_wait.hEvent);
    }
    ~Line()
    {
        CloseHandle(comm_wait.hEvent);
        CloseHandle(io_event);
    }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    HANDLE port = INVALID_HANDLE_VALUE;
    // The comm event asked for and not yet come: it must end before the port is closed.
    OVERLAPPED comm_wait{};
    DWORD events = 0;
    bool waiting = false;
    QWinEventNotifier notifier;
    // Reads and writes are waited for one at a time, so one event serves them all.
    HANDLE io_event = new_event();
};

Win32Port::Win32Port()
    : line_(std::make_unique<Line>())
{
    QObject::connect(
        &line_->notifier, &QWinEventNotifier::activated, &line_->notifier, [this] { on_comm_event(); });
}

Win32Port::~Win32Port()
{
    close();
}

bool Win32Port::open(const QString &name, int speed)
{
    close();
    error_.clear();
    system_error_ = 0;
    modem_lines_ = false;
    // Above COM9 a port opens only by its device path, which serves the first nine as well.
    const std::wstring path = (QStringLiteral("\\\\.\\") + name).toStdWString();
    line_->port = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (line_->port == INVALID_HANDLE_VALUE) {
        system_error_ = GetLastError();
        error_ = with_reason(open_refusal(system_error_), system_error_);
        return false;
    }
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(line_->port, &line))
        return refuse(QStringLiteral("Порт не сообщил настроек линии"));
    line.BaudRate = static_cast<DWORD>(speed);
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    // No handshake of any kind: the board's console has none, and every byte 0..255 is data.
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fAbortOnError = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(line_->port, &line))
        return refuse(QStringLiteral("Порт не принял настройки линии %1 8N1").arg(speed));
    // A read hands over what has arrived and returns at once; a write has no time-out.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!SetCommTimeouts(line_->port, &timeouts))
        return refuse(QStringLiteral("Порт не принял чтение без ожидания"));
    if (!PurgeComm(line_->port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
        return refuse(QStringLiteral("Порт не очистил свои буферы"));
    const bool rts_down = EscapeCommFunction(line_->port, CLRRTS);
    const bool dtr_up = EscapeCommFunction(line_->port, SETDTR);
    modem_lines_ = rts_down && dtr_up;
    // Without comm events (a driver that has none) the poll's own ticks still read the line.
    if (SetCommMask(line_->port, EV_RXCHAR))
        watch_for_bytes();
    return true;
}

void Win32Port::close()
{
    if (line_->port == INVALID_HANDLE_VALUE)
        return;
    line_->notifier.setEnabled(false);
    if (line_->waiting) {
        // An empty mask ends the wait; it writes to comm_wait until it has. One that has ended
        // unannounced (Wine's, on a pseudo-terminal) is not waited for.
        SetCommMask(line_->port, 0);
        CancelIo(line_->port);
        DWORD ignored = 0;
        if (!GetOverlappedResult(line_->port, &line_->comm_wait, &ignored, FALSE)
            && GetLastError() == ERROR_IO_INCOMPLETE)
            WaitForSingleObject(line_->comm_wait.hEvent, 1000);
        line_->waiting = false;
    }
    CloseHandle(line_->port);
    line_->port = INVALID_HANDLE_VALUE;
}

bool Win32Port::is_open() const
{
    return line_->port != INVALID_HANDLE_VALUE;
}

void *Win32Port::handle() const
{
    return is_open() ? line_->port : nullptr;
}

int Win32Port::read(std::uint8_t *buffer, int max)
{
    if (!is_open() || max <= 0)
        return 0;
    // Only what the driver holds is asked for: under Wine a read of a port with nothing
    // waiting stays pending despite the time-outs that tell it to return.
    const long long waiting = waiting_bytes();
    if (waiting <= 0)
        return 0;
    DWORD got = 0;
    OVERLAPPED io{};
    io.hEvent = line_->io_event;
    const auto wanted = static_cast<DWORD>(std::min<long long>(waiting, max));
    if (!ReadFile(line_->port, buffer, wanted, &got, &io)
        && (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(line_->port, &io, &got, TRUE))) {
        fail(QStringLiteral("Порт перестал отвечать"));
        return 0;
    }
    return static_cast<int>(got);
}

void Win32Port::write_byte(std::uint8_t byte)
{
    if (!is_open())
        return;
    DWORD written = 0;
    OVERLAPPED io{};
    io.hEvent = line_->io_event;
    if (!WriteFile(line_->port, &byte, 1, &written, &io)
        && (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(line_->port, &io, &written, TRUE)))
        fail(QStringLiteral("Порт не принял байт"));
}

bool Win32Port::wait_for_bytes(qint64 count, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (is_open()) {
        if (waiting_bytes() >= count) {
            if (on_ready_read_)
                on_ready_read_();
            return true;
        }
        if (deadline.hasExpired())
            break;
        Sleep(1);
    }
    return false;
}

bool Win32Port::refuse(const QString &what)
{
    system_error_ = GetLastError();
    error_ = with_reason(what, system_error_);
    close();
    return false;
}

void Win32Port::fail(const QString &what)
{
    system_error_ = GetLastError();
    error_ = with_reason(what, system_error_);
    close();
    if (on_failed_)
        on_failed_(error_);
}

// The bytes the driver holds for reading; -1 when the port has failed.
long long Win32Port::waiting_bytes()
{
    if (!is_open())
        return -1;
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(line_->port, &errors, &status)) {
        fail(QStringLiteral("Порт перестал отвечать"));
        return -1;
    }
    return status.cbInQue;
}

void Win32Port::watch_for_bytes()
{
    ResetEvent(line_->comm_wait.hEvent);
    line_->events = 0;
    if (WaitCommEvent(line_->port, &line_->events, &line_->comm_wait)) {
        // Come at once: the notifier is told as for one that comes later.
        SetEvent(line_->comm_wait.hEvent);
    } else if (GetLastError() != ERROR_IO_PENDING) {
        return;
    }
    line_->waiting = true;
    line_->notifier.setEnabled(true);
}

void Win32Port::on_comm_event()
{
    if (!line_->waiting)
        return;
    DWORD ignored = 0;
    const bool came = GetOverlappedResult(line_->port, &line_->comm_wait, &ignored, FALSE);
    // A notice from before the wait now asked for.
    if (!came && GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    line_->waiting = false;
    // A port whose comm events fail is not lost for that (Wine cannot wait on a pseudo-terminal's
    // lines): reads and writes tell, and the poll's own ticks read the line from then on.
    if (!came) {
        line_->notifier.setEnabled(false);
        return;
    }
    watch_for_bytes();
    if (on_ready_read_ && waiting_bytes() > 0)
        on_ready_read_();
}

} // namespace serial
