#include "odt/transfer_engine.h"

#include <algorithm>
#include <span>

namespace odt {

namespace {

enum class ReceiveState { terminal, waiting, capturing };

ReceiveState receive_state(std::int32_t savebank)
{
    if (savebank == savebank_terminal)
        return ReceiveState::terminal;
    if (savebank == savebank_waiting)
        return ReceiveState::waiting;
    return ReceiveState::capturing;
}

} // namespace

QString bank_page_text(std::int32_t tag)
{
    return QStringLiteral("Банк %1 Страница %2").arg(device::tag_bank(tag)).arg(device::tag_page(tag));
}

TransferEngine::TransferEngine(
    serial::ByteLink &link, TransferView &view, device::DeviceStore &store, OdtScripts &scripts)
    : link_(link)
    , view_(view)
    , store_(store)
    , scripts_(scripts)
{
}

void TransferEngine::tick(const std::uint8_t *cur_char, int n)
{
    n = std::clamp(n, 0, cur_char_size);
    if (receive_step(cur_char, n))
        send_step_tick();
}

int TransferEngine::poll()
{
    const int n = link_.read(poll_buffer_.data(), cur_char_size);
    tick(poll_buffer_.data(), n);
    return n;
}

void TransferEngine::end_transfer()
{
    savebank = savebank_terminal;
    send_step = SendStep::idle;
    view_.set_default_cursor();
    view_.set_status_panel(2, QString());
}

void TransferEngine::set_bank_range(int bank)
{
    odt::set_bank_range(scripts_, bank);
}

void TransferEngine::set_page_select(int bank, int page)
{
    page_sel = odt::set_page_select(scripts_, bank, page);
}

void TransferEngine::begin_chip_read(int slot, std::int32_t tag, const char16_t *prog)
{
    cur_saved_bank = slot;
    cur_saved_byte = 0;
    cur_send_char = 0;
    send_prog = prog;
    send_step = SendStep::r1;
    store_.rom_loaded[device::tag_chip(tag)] = 0;
    view_.set_status_panel(1, bank_page_text(tag));
    set_bank_range(device::tag_bank(tag));
    set_page_select(device::tag_bank(tag), device::tag_page(tag));
    savebank = savebank_terminal;
}

std::int32_t TransferEngine::slot_tag(int slot) const
{
    if (slot < 0 || slot >= slot_count)
        return 0;
    return view_.cell_tag(slot).value_or(0);
}

std::optional<int> TransferEngine::next_rom_slot(int from) const
{
    for (int slot = std::max(from, 0); slot < slot_count; ++slot) {
        if (slot_tag(slot) != 0)
            return slot;
    }
    return std::nullopt;
}

// Returns whether the send step runs in this tick.
bool TransferEngine::receive_step(const std::uint8_t *bytes, int n)
{
    if (n == 0) {
        on_empty_tick();
        return true;
    }
    tick_cnt = 0;
    switch (receive_state(savebank)) {
    case ReceiveState::terminal:
        view_.put_to_screen(bytes, n);
        return true;
    case ReceiveState::waiting:
        return on_waiting(bytes, n);
    case ReceiveState::capturing:
        on_capturing(bytes, n);
        return true;
    }
    return true;
}

void TransferEngine::on_empty_tick()
{
    // Only a capture can time out: waiting for the marker goes on for ever.
    if (receive_state(savebank) != ReceiveState::capturing)
        return;
    ++tick_cnt;
    if (tick_cnt > empty_tick_limit)
        time_out();
}

bool TransferEngine::on_waiting(const std::uint8_t *bytes, int n)
{
    const std::uint8_t *begin = bytes;
    const std::uint8_t *marker = std::find(begin, begin + n, start_marker);
    if (marker == begin + n)
        return true;

    const int shown = static_cast<int>(marker - begin) + 1;
    view_.put_to_screen(begin, shown);
    const int rest = n - shown;
    if (is_bank_capture()) {
        store_bytes(marker + 1, rest);
        savebank = bank_capture_size - rest;
        return false;
    }
    const int stored = std::min(rest, setpoint_capture_size);
    store_bytes(marker + 1, stored);
    savebank = setpoint_capture_size - stored;
    if (savebank == savebank_terminal) {
        if (rest > stored)
            view_.put_to_screen(marker + 1 + stored, rest - stored);
        view_.set_default_cursor();
        view_.TabSheet2Show();
    }
    return false;
}

void TransferEngine::on_capturing(const std::uint8_t *bytes, int n)
{
    if (n >= savebank) {
        complete(bytes, n);
        return;
    }
    store_bytes(bytes, n);
    show_progress();
    savebank -= n;
}

void TransferEngine::complete(const std::uint8_t *bytes, int n)
{
    const int expected = savebank;
    store_bytes(bytes, expected);
    show_progress();
    // Whatever the board sends after the data (the halt message) is terminal output again.
    if (n > expected)
        view_.put_to_screen(bytes + expected, n - expected);
    savebank = savebank_terminal;

    if (!is_bank_capture()) {
        view_.TabSheet2Show();
    } else {
        const int chip = device::tag_chip(slot_tag(cur_saved_bank));
        store_.rom_loaded[chip] = 1;
        store_.rom_checksum[chip] = device::bank_checksum(store_.chip(chip));
        view_.show_mem_config();
        send_step = SendStep::idle;
        if (save_mem_type == MemType::all_software)
            continue_run();
    }
    // After a continuation the wait cursor stays and panel 2 keeps "100 %".
    if (send_step == SendStep::idle) {
        view_.set_default_cursor();
        view_.set_status_panel(2, QString());
    }
}

void TransferEngine::continue_run()
{
    const std::optional<int> slot = next_rom_slot(cur_saved_bank + 1);
    if (!slot)
        return;
    // The run's first chip deposited the dump program: start it again only.
    begin_chip_read(*slot, slot_tag(*slot), OdtScripts::restart_cmd);
}

void TransferEngine::time_out()
{
    // The state is reset before the box opens: ticks that run while it is open
    // see the terminal. The chip stays not loaded and keeps its old checksum.
    savebank = savebank_terminal;
    view_.show_mem_config();
    view_.set_default_cursor();
    view_.set_status_panel(2, QString());
    view_.message_box(QStringLiteral("Нет данных от МС1201."), QStringLiteral("Ошибка"));
}

void TransferEngine::send_step_tick()
{
    switch (send_step) {
    case SendStep::idle:
        return;
    case SendStep::r1:
        send_string(scripts_.r1_cmd, SendStep::r4);
        return;
    case SendStep::r4:
        send_string(scripts_.r4_cmd, SendStep::page);
        return;
    case SendStep::page:
        // No page command before the first bank operation: a setpoint read goes
        // straight on, at the cost of one silent tick.
        if (page_sel == nullptr) {
            send_step = SendStep::program;
            cur_send_char = 0;
            return;
        }
        send_string(page_sel, SendStep::program);
        return;
    case SendStep::program:
        send_program();
        return;
    case SendStep::show_r0:
        send_string(OdtScripts::show_r0_cmd, SendStep::idle);
        if (send_step == SendStep::idle)
            view_.set_default_cursor();
        return;
    }
}

// One character a tick; the tick that meets the NUL writes nothing and moves on.
void TransferEngine::send_string(const char16_t *text, SendStep next)
{
    const char16_t c = text[cur_send_char];
    if (c == u'\0') {
        send_step = next;
        cur_send_char = 0;
        return;
    }
    link_.write_byte(script_byte(c));
    ++cur_send_char;
}

// The program script ends on the tick that writes its last byte.
void TransferEngine::send_program()
{
    link_.write_byte(script_byte(send_prog[cur_send_char]));
    ++cur_send_char;
    if (send_prog[cur_send_char] != u'\0')
        return;
    cur_send_char = 0;
    if (send_prog == OdtScripts::dump_prog || send_prog == OdtScripts::restart_cmd) {
        send_step = SendStep::idle;
        savebank = savebank_waiting;
    } else {
        send_step = SendStep::show_r0;
    }
}

void TransferEngine::store_bytes(const std::uint8_t *bytes, int count)
{
    std::span<std::uint8_t> target;
    switch (save_mem_type) {
    case MemType::all_software:
    case MemType::one_bank:
        // The cell is looked up again for every chunk.
        target = store_.chip(device::tag_chip(slot_tag(cur_saved_bank)));
        break;
    case MemType::setpoints_low:
        target = std::span(store_.setpoint_block).first(setpoint_capture_size);
        break;
    case MemType::setpoints_high:
        target = std::span(store_.setpoint_block).last(setpoint_capture_size);
        break;
    }
    // Never past the target, whatever the fields say.
    const int size = static_cast<int>(target.size());
    if (cur_saved_byte < size)
        std::copy_n(bytes, std::min(count, size - cur_saved_byte), target.begin() + cur_saved_byte);
    cur_saved_byte += count;
}

bool TransferEngine::is_bank_capture() const
{
    return save_mem_type == MemType::all_software || save_mem_type == MemType::one_bank;
}

void TransferEngine::show_progress()
{
    view_.set_status_panel(
        2, QString::number(cur_saved_byte * 100 / bank_capture_size) + QStringLiteral(" %"));
}

} // namespace odt
