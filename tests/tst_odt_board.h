// Test fixtures for the ODT transfer: a scripted board that answers like the
// board's console, a recorder for the window's side of the engine, a few memory
// configurations, and a rig that ticks them in virtual time.
#pragma once

#include "device/device_store.h"
#include "odt/board_crc.h"
#include "odt/transfer_engine.h"
#include "serial/byte_link.h"
#include "tick_fixtures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace odt_test {

// A byte of the board's memory at addr, seen through page (a pattern that holds
// every value, 0x50 included, and differs between pages).
inline std::uint8_t board_memory(int addr, int page)
{
    return static_cast<std::uint8_t>(addr * 7 + (addr >> 9) + page * 0x35);
}

inline QByteArray octal6(int value)
{
    return QByteArray::number(value, 8).rightJustified(6, '0');
}

// Echoes what is typed as the console does (bit 7 cleared, CR answered with
// CR LF "@", "/" with the location's contents and a blank), remembers R1, R4,
// the two page registers and which program was deposited, and on "P" echoes
// the marker and runs the program: the dump sends the words from R1 up to R4
// low byte first and then the halt message, the verified dump its trailer after
// them, the checksum leaves the sum in R0, which "R0/" prints.
class ScriptedBoard : public serial::ByteLink {
public:
    bool open = true;
    bool echo_p = true;
    // Data bytes the dump sends before the board falls silent; -1 for all.
    int data_limit = -1;
    // Bytes the board sends just before the echoed "P" (line noise, late echo).
    QByteArray before_marker;
    // Whether "/" and LF are answered with the location they open (contents 0),
    // as the console does, or, shorter, with their echo only.
    bool prints_locations = false;
    // Runs of the dump (1 = the first) whose first data byte goes out with a bit flipped.
    std::function<bool(int)> damaged_run = [](int) { return false; };
    // How many bytes the next read may hand over; called only when some wait.
    std::function<int()> chunk = [] { return 48; };
    std::function<std::uint8_t(int, int)> memory = board_memory;

    QByteArray wire; // everything written to the board
    // Keys written while a part of the board's answer had not been read yet:
    // typed before the answer was in.
    int early_keys = 0;
    std::deque<std::uint8_t> out;
    bool answering = false; // set by the echoed "P"
    int r0 = 0, r1 = 0, r4 = 0, r5 = 0, page_lo = 0, page_hi = 0;
    // The program at 000200, by the first word deposited there.
    enum class Program { dump, checksum, verified_dump } program = Program::dump;
    int runs = 0;

    bool is_open() const override { return open; }

    int read(std::uint8_t *buffer, int max) override
    {
        if (!open || out.empty())
            return 0;
        const int n = std::min({max, chunk(), static_cast<int>(out.size())});
        for (int i = 0; i < n; ++i) {
            buffer[i] = out.front();
            out.pop_front();
        }
        return n;
    }

    void write_byte(std::uint8_t byte) override
    {
        early_keys += out.empty() ? 0 : 1;
        wire.append(static_cast<char>(byte));
        const char c = static_cast<char>(byte & 0x7F);
        if (c == '\r') {
            send("\r\n@");
            take_line();
        } else if (c == '\n') {
            open_address = (open_address + 2) & 0xFFFF;
            send(prints_locations ? "\n\r" + octal6(open_address) + "/000000 " : QByteArray("\n\r"));
            take_line();
        } else if (c == 'P') {
            line.clear();
            if (echo_p)
                run();
        } else {
            send(QByteArray(1, c));
            if ((c >= '0' && c <= '7') || c == 'R' || c == '/')
                line.append(c);
            if (c == '/')
                open_address = line.startsWith('R') ? -1 : line.chopped(1).toInt(nullptr, 8);
            if (line == "R0/")
                send(octal6(r0) + ' ');
            else if (c == '/' && prints_locations)
                send("000000 ");
        }
    }

    void send(const QByteArray &bytes)
    {
        for (char b : bytes)
            out.push_back(static_cast<std::uint8_t>(b));
    }

    // What the dump program sends for R1..R4 with the current page registers.
    QByteArray dump_data() const
    {
        QByteArray data;
        for (int addr = r1; addr != r4; addr = (addr + 1) & 0xFFFF)
            data.append(static_cast<char>(memory(addr, addr / 8192 <= 4 ? page_lo : page_hi)));
        return data;
    }

private:
    QByteArray line;
    int open_address = -1; // the memory word "/" opened, and LF after it

    void take_line()
    {
        const auto slash = line.indexOf('/');
        const QByteArray where = line.left(slash + 1);
        const QByteArray digits = line.mid(slash + 1);
        line.clear();
        if (slash < 0 || digits.isEmpty())
            return;
        const int value = digits.toInt(nullptr, 8);
        if (where == "R1/")
            r1 = value;
        else if (where == "R4/")
            r4 = value;
        else if (where == "R5/")
            r5 = value;
        else if (where == "177772/")
            page_lo = value;
        else if (where == "177770/")
            page_hi = value;
        else if (where == "000200/" || where == "200/")
            program = digits == "012706" ? Program::dump
                : digits == "5000"       ? Program::checksum
                                         : Program::verified_dump;
    }

    static std::uint16_t sum_of(const QByteArray &data)
    {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
        return device::bank_checksum({bytes, static_cast<std::size_t>(data.size())});
    }

    static QByteArray word_bytes(int word)
    {
        return QByteArray(1, static_cast<char>(word & 0xFF)) + static_cast<char>((word >> 8) & 0xFF);
    }

    // What the verified program sends after the data: their CRC, R1, R4, and the
    // page register that R5 names (another word reads as the program's HALT, 0).
    QByteArray trailer_of(const QByteArray &data) const
    {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
        const std::uint16_t crc = odt::crc16_t10dif({bytes, static_cast<std::size_t>(data.size())});
        const int page = r5 == 0177772 ? page_lo : r5 == 0177770 ? page_hi : 0;
        return word_bytes(crc) + word_bytes(r1) + word_bytes(r4) + word_bytes(page);
    }

    void run()
    {
        answering = true;
        send(before_marker);
        send("P");
        if (program == Program::checksum) {
            r0 = sum_of(dump_data());
            send(" 000214\r\n@");
            return;
        }
        QByteArray data = dump_data();
        const bool verified = program == Program::verified_dump;
        const QByteArray trailer = verified ? trailer_of(data) : QByteArray();
        if (damaged_run(++runs))
            data[0] = static_cast<char>(data[0] ^ 1);
        data += trailer;
        if (data_limit >= 0) {
            send(data.left(data_limit));
            return;
        }
        send(data + (verified ? " 000202\r\n@" : " 000230\r\n@"));
    }
};

// The window's side of the engine, written down.
class ViewRecorder : public odt::TransferView {
public:
    QByteArray screen;
    QString panel1 = QStringLiteral("(panel 1)");
    // The engine writes panel 2 no more: a transfer's share is on the progress line alone.
    QString panel2 = QStringLiteral("(panel 2)");
    QStringList progress; // every text written to panel 2, in order
    bool wait_cursor = false;
    int map_redraws = 0;
    int setpoint_refreshes = 0;
    QStringList boxes; // "text|caption"
    QStringList captures; // "bytes source"
    QList<odt::TransferProgress> progress_reports;
    int dropped = 0; // bytes the engine dropped after a transfer ended early
    QStringList messages; // the status line's
    std::function<void()> on_redraw;
    std::function<void()> on_box;

    void put_to_screen(const std::uint8_t *bytes, int count) override
    {
        screen.append(reinterpret_cast<const char *>(bytes), count);
    }
    void set_status_panel(int panel, const QString &text) override
    {
        if (panel == 1) {
            panel1 = text;
        } else {
            panel2 = text;
            progress.append(text);
        }
    }
    void set_wait_cursor() override { wait_cursor = true; }
    void set_default_cursor() override { wait_cursor = false; }
    void refresh_map() override
    {
        ++map_redraws;
        if (on_redraw)
            on_redraw();
    }
    void refresh_setpoints() override { ++setpoint_refreshes; }
    void message_box(const QString &text, const QString &caption) override
    {
        boxes.append(text + '|' + caption);
        if (on_box)
            on_box();
    }
    void capture_ended(int bytes, const QString &source) override
    {
        captures.append(QString::number(bytes) + ' ' + source);
    }
    void show_progress(const odt::TransferProgress &report) override { progress_reports.append(report); }
    void bytes_dropped(int bytes) override { dropped += bytes; }
    void show_message(const QString &text) override { messages.append(text); }
};

// The operator's commands, as the window forwards them to the engine.
enum class Operation { bank_read, board_checksum, read_all, setpoints_low, setpoints_high };

// Returns the engine's refusal, if any.
inline QString start(odt::TransferEngine &engine, Operation operation, std::int32_t tag = 0)
{
    switch (operation) {
    case Operation::bank_read:
        return engine.start_bank_read(tag);
    case Operation::board_checksum:
        return engine.start_board_checksum(tag);
    case Operation::read_all:
        return engine.start_read_all();
    case Operation::setpoints_low:
        return engine.start_setpoint_read(device::SetpointHalf::low);
    case Operation::setpoints_high:
        return engine.start_setpoint_read(device::SetpointHalf::high);
    }
    return {};
}

// Configurations of the table by index: "1" and "13" hold ROM, "17" none.
inline constexpr int config_1 = 0;
inline constexpr int config_13 = 12;
inline constexpr int config_17 = 16;

// The engine with a scripted board, a recorder and its own store, on a
// configuration, driven one poll tick at a time.
struct Rig {
    ScriptedBoard board;
    ViewRecorder view;
    std::unique_ptr<device::DeviceStore> store = std::make_unique<device::DeviceStore>();
    odt::TransferEngine engine{board, view, *store};
    odt::TransferTime now{};

    explicit Rig(int configuration = config_1)
    {
        engine.select_configuration(configuration);
        // The recorder starts with what the test does: the selection's own
        // clearing of panel 2 and of the cursor is not part of it.
        view = ViewRecorder();
    }

    // One poll tick, 50 ms after the last.
    int tick()
    {
        now += odt::poll_interval;
        return engine.tick(now);
    }

    // One tick as the window gives them: a millisecond after the board has
    // answered (the port's readyRead), else when the engine is due, and at most
    // a poll interval on.
    int step()
    {
        const odt::TransferTime poll = now + odt::poll_interval;
        now = board.out.empty() ? std::clamp(engine.next_due(), now, poll)
                                : now + std::chrono::milliseconds(1);
        return engine.tick(now);
    }

    // Ticks, or steps, until done() holds; returns how many it took, or -1 after limit.
    int run_until(const std::function<bool()> &done, int limit = 100000)
    {
        return repeat(&Rig::tick, done, limit);
    }
    int step_until(const std::function<bool()> &done, int limit = 100000)
    {
        return repeat(&Rig::step, done, limit);
    }

    bool idle() const { return engine.idle(); }
    bool waiting() const { return engine.receive() == odt::TransferEngine::Receive::awaiting_marker; }

    QByteArray chip_image(int chip) const
    {
        const auto span = store->chip(chip);
        return QByteArray(reinterpret_cast<const char *>(span.data()), static_cast<int>(span.size()));
    }

private:
    int repeat(int (Rig::*advance)(), const std::function<bool()> &done, int limit)
    {
        return tick_fixtures::run_until(
            [&] {
                (this->*advance)();
                return true;
            },
            done, limit);
    }
};

// The board's 8192 bytes of a bank seen through a page.
inline QByteArray bank_bytes(int bank, int page)
{
    QByteArray bytes;
    for (int addr = bank * 8192; addr < (bank + 1) * 8192; ++addr)
        bytes.append(static_cast<char>(board_memory(addr, page)));
    return bytes;
}

} // namespace odt_test
