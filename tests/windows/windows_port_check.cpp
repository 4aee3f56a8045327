// windows_port_check PORT [tcp://HOST:PORT]: the Windows build against the simulated board.
// PORT is a COM port that Wine maps to the board's pseudo-terminal; the board must have just
// started. Checks the Win32 port itself (a port that is missing, the line's settings, reads that
// never wait, bytes both ways; it says whether arriving bytes were announced by the event loop),
// the port list (with three port devices it makes in the Wine prefix), and the real window on
// that port with its "Справка". With a network serial server, also a console answer over it.
// Exit 0 when every check held.
#include "app/main_window.h"
#include "serial/comport.h"
#include "serial/port_watch.h"
#include "serial/win32_port.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QToolButton>

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <cstdio>
#include <functional>

namespace {

int passed = 0;
int failures = 0;

void check(bool held, const QString &what)
{
    std::printf("%s: %s\n", held ? "ok" : "FAIL", what.toUtf8().constData());
    std::fflush(stdout);
    ++(held ? passed : failures);
}

// Runs the event loop until `done` or `msecs` have passed; true when done.
bool wait_until(const std::function<bool()> &done, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Sleep(1);
    }
    return true;
}

template <typename Link> QByteArray read_some(Link &link)
{
    std::uint8_t bytes[serial::read_chunk];
    const int count = link.read(bytes, serial::read_chunk);
    return QByteArray(reinterpret_cast<const char *>(bytes), count);
}

// The board's console answers its carriage return with a new line and the prompt.
const QByteArray prompt_answer("\r\n@");

void missing_port()
{
    serial::Win32Port port;
    check(!port.open(QStringLiteral("COM250"), 9600) && !port.is_open(),
        QStringLiteral("COM250 does not open"));
    check(port.system_error() == ERROR_FILE_NOT_FOUND,
        QStringLiteral("... as not found: %1").arg(port.system_error()));
    check(port.error_string().startsWith(QStringLiteral("Нет такого порта (")), port.error_string());
    serial::ComPort com;
    check(!com.open(QStringLiteral("COM250"), 9600) && com.open_failure() == serial::OpenFailure::no_device,
        QStringLiteral("ComPort: no device"));
    struct Case {
        unsigned long code;
        serial::OpenFailure failure;
    };
    for (const Case c : {Case{ERROR_SUCCESS, serial::OpenFailure::none},
             Case{ERROR_FILE_NOT_FOUND, serial::OpenFailure::no_device},
             Case{ERROR_PATH_NOT_FOUND, serial::OpenFailure::no_device},
             Case{ERROR_ACCESS_DENIED, serial::OpenFailure::busy},
             Case{ERROR_SHARING_VIOLATION, serial::OpenFailure::busy},
             Case{ERROR_GEN_FAILURE, serial::OpenFailure::other}})
        check(serial::classify_open_failure(c.code) == c.failure,
            QStringLiteral("error %1 classified").arg(c.code));
}

void port_on_the_board(const QString &name)
{
    serial::Win32Port port;
    check(port.open(name, 9600), QStringLiteral("%1 opens: %2").arg(name, port.error_string()));
    if (!port.is_open())
        return;
    const auto handle = static_cast<HANDLE>(port.handle());
    DCB line{};
    line.DCBlength = sizeof line;
    const bool state = GetCommState(handle, &line);
    check(state && line.BaudRate == 9600 && line.ByteSize == 8 && line.Parity == NOPARITY
            && line.StopBits == ONESTOPBIT,
        QStringLiteral("9600 8N1: %1 %2 %3 %4")
            .arg(line.BaudRate)
            .arg(line.ByteSize)
            .arg(line.Parity)
            .arg(line.StopBits));
    check(!line.fOutxCtsFlow && !line.fOutxDsrFlow && !line.fOutX && !line.fInX && line.fBinary,
        QStringLiteral("no handshake, binary"));
    COMMTIMEOUTS timeouts{};
    const bool got_timeouts = GetCommTimeouts(handle, &timeouts);
    check(got_timeouts && timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0
            && timeouts.ReadTotalTimeoutConstant == 0,
        QStringLiteral("reads that never wait: %1 %2 %3")
            .arg(timeouts.ReadIntervalTimeout)
            .arg(timeouts.ReadTotalTimeoutMultiplier)
            .arg(timeouts.ReadTotalTimeoutConstant));
    std::printf("modem lines taken: %s\n", port.modem_lines() ? "yes" : "no");

    // Whatever the board said at power-up goes; then an idle line reads nothing, at once.
    port.wait_for_bytes(1, 300);
    while (!read_some(port).isEmpty())
        Sleep(20);
    QElapsedTimer idle;
    idle.start();
    int empty = 0;
    for (int i = 0; i < 100; ++i)
        empty += read_some(port).isEmpty() ? 1 : 0;
    check(empty == 100 && idle.elapsed() < 500,
        QStringLiteral("100 reads of an idle line: %1 empty in %2 ms").arg(empty).arg(idle.elapsed()));

    int announced = 0;
    port.set_ready_read_handler([&] { ++announced; });
    port.write_byte(0x0D);
    QByteArray answer;
    wait_until(
        [&] {
            answer += read_some(port);
            return answer.size() >= prompt_answer.size();
        },
        3000);
    check(answer == prompt_answer,
        QStringLiteral("CR answered with %1").arg(QString::fromLatin1(answer.toHex(' '))));
    // Wine's serial layer cannot wait for a pseudo-terminal's events: there the ticks read alone.
    std::printf("arriving bytes announced by the event loop: %s\n", announced > 0 ? "yes" : "no");
    port.close();
    check(!port.is_open() && port.handle() == nullptr, QStringLiteral("closed"));
    check(port.open(name, 9600), QStringLiteral("opens again after close"));
}

// Ports as a driver's installation leaves them: a device of the Ports class with the name the
// Device Manager shows and its port name among its settings.
bool add_port_device(HDEVINFO set, const wchar_t *friendly_name, const wchar_t *port_name)
{
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiCreateDeviceInfoW(
            set, L"PORTS", &GUID_DEVCLASS_PORTS, nullptr, nullptr, DICD_GENERATE_ID, &device)
        || !SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr))
        return false;
    const auto bytes
        = [](const wchar_t *text) { return static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)); };
    if (!SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME,
            reinterpret_cast<const BYTE *>(friendly_name), bytes(friendly_name)))
        return false;
    const HKEY key = SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (key == INVALID_HANDLE_VALUE)
        return false;
    const bool named = RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(port_name),
                           bytes(port_name))
        == ERROR_SUCCESS;
    RegCloseKey(key);
    return named;
}

void port_list()
{
    const HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
    const bool added = add_port_device(set, L"USB-SERIAL CH340 (COM10)", L"COM10")
        && add_port_device(set, L"Prolific USB-to-Serial Comm Port (COM3)", L"COM3")
        && add_port_device(set, L"Communications Port", L"COM9");
    SetupDiDestroyDeviceInfoList(set);
    check(added, QStringLiteral("three port devices made"));
    QStringList listed;
    for (const serial::PortInfo &port : serial::system_ports())
        listed.append(port.name + QStringLiteral(": ") + serial::chooser_text(port));
    std::printf("the system's ports: %s\n", qPrintable(listed.join(QStringLiteral("; "))));
    const QStringList made{QStringLiteral("COM3: Prolific USB-to-Serial Comm Port (COM3)"),
        QStringLiteral("COM9: Communications Port (COM9)"),
        QStringLiteral("COM10: USB-SERIAL CH340 (COM10)")};
    QStringList ours;
    for (const QString &port : listed) {
        if (made.contains(port))
            ours.append(port);
    }
    check(ours == made, QStringLiteral("by their Device Manager names, COM10 after COM9"));
}

// The window on the board's port, and its "Справка": the guide beside the program, handed to
// the system's shell to open (the caller has Wine's browser note what it was given). Reads
// through the window are the engine's and the port's, which velestra-read.exe is tested with.
void the_window(const QString &name)
{
    app::MainWindow window({QStringLiteral("--port"), name});
    window.show();
    check(window.port().is_open(), QStringLiteral("the window opened %1").arg(name));
    auto *help = window.findChild<QToolButton *>(QStringLiteral("help_button"));
    check(help != nullptr, QStringLiteral("the window's \"Справка\""));
    if (help == nullptr)
        return;
    // The shell is asked at once; a guide not found, or one it would not open, is said in a message.
    help->click();
    const auto *message = window.findChild<QMessageBox *>();
    check(message == nullptr,
        QStringLiteral("the guide handed to the system to open%1")
            .arg(message ? QStringLiteral(": ") + message->text() : QString()));
}

void console_over_the_network(const QString &name)
{
    serial::ComPort port;
    check(port.open(name, 9600), QStringLiteral("%1 connects: %2").arg(name, port.error_string()));
    port.discard_pending(300);
    port.write_byte(0x0D);
    QByteArray answer;
    wait_until(
        [&] {
            answer += read_some(port);
            return answer.size() >= prompt_answer.size();
        },
        3000);
    check(answer == prompt_answer,
        QStringLiteral("CR answered over TCP with %1").arg(QString::fromLatin1(answer.toHex(' '))));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: windows_port_check PORT [tcp://HOST:PORT]\n");
        return 2;
    }
    missing_port();
    port_list();
    port_on_the_board(arguments[1]);
    the_window(arguments[1]);
    if (arguments.size() > 2)
        console_over_the_network(arguments[2]);
    std::printf("%d passed, %d failed\n", passed, failures);
    return failures == 0 ? 0 : 1;
}
