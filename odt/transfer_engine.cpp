// The tick and its receive side: where the board's bytes go, and what a finished
// or silent capture leaves behind.
#include "odt/transfer_engine.h"

#include <algorithm>
#include <span>

namespace odt {

QString bank_page_text(std::int32_t tag)
{
    return QStringLiteral("Банк %1 Страница %2").arg(device::tag_bank(tag)).arg(device::tag_page(tag));
}

TransferEngine::TransferEngine(serial::ByteLink &link, TransferView &view, device::DeviceStore &store)
    : link_(link)
    , view_(view)
    , store_(store)
{
}

int TransferEngine::tick()
{
    const int n = link_.read(receive_buffer_.data(), serial::read_chunk);
    if (receive_step(receive_buffer_.data(), n))
        send_step_tick();
    return n;
}

void TransferEngine::select_configuration(int index)
{
    end_transfer();
    cell_tags_ = device::mem_map_tags(index);
    store_.image_header[0] = static_cast<std::uint16_t>(index);
    store_.reset_rom_state();
}

// Returns whether the send step runs in this tick.
bool TransferEngine::receive_step(const std::uint8_t *bytes, int n)
{
    if (n == 0) {
        on_empty_tick();
        return true;
    }
    empty_ticks_ = 0;
    switch (receive_) {
    case Receive::terminal:
        view_.put_to_screen(bytes, n);
        return true;
    case Receive::awaiting_marker:
        return on_awaiting_marker(bytes, n);
    case Receive::capturing:
        on_capturing(bytes, n);
        return true;
    }
    return true;
}

void TransferEngine::on_empty_tick()
{
    // Only a capture can time out: waiting for the marker goes on for ever.
    if (receive_ != Receive::capturing)
        return;
    ++empty_ticks_;
    if (empty_ticks_ > empty_tick_limit)
        time_out();
}

// The marker's tick types nothing.
bool TransferEngine::on_awaiting_marker(const std::uint8_t *bytes, int n)
{
    const std::uint8_t *marker = std::find(bytes, bytes + n, start_marker);
    if (marker == bytes + n)
        return true;

    const int shown = static_cast<int>(marker - bytes) + 1;
    view_.put_to_screen(bytes, shown);
    const int rest = n - shown;
    if (is_chip_capture()) {
        store_bytes(marker + 1, rest);
        receive_ = Receive::capturing;
        remaining_ = bank_capture_size - rest;
        return false;
    }
    const int stored = std::min(rest, setpoint_capture_size);
    store_bytes(marker + 1, stored);
    remaining_ = setpoint_capture_size - stored;
    if (remaining_ > 0) {
        receive_ = Receive::capturing;
        return false;
    }
    report_capture();
    receive_ = Receive::terminal;
    if (rest > stored)
        view_.put_to_screen(marker + 1 + stored, rest - stored);
    view_.set_default_cursor();
    view_.refresh_setpoints();
    return false;
}

void TransferEngine::on_capturing(const std::uint8_t *bytes, int n)
{
    if (n >= remaining_) {
        complete(bytes, n);
        return;
    }
    store_bytes(bytes, n);
    show_progress();
    remaining_ -= n;
}

void TransferEngine::complete(const std::uint8_t *bytes, int n)
{
    const int expected = remaining_;
    store_bytes(bytes, expected);
    show_progress();
    report_capture();
    // Whatever the board sends after the data (the halt message) is terminal output again.
    if (n > expected)
        view_.put_to_screen(bytes + expected, n - expected);
    receive_ = Receive::terminal;

    if (!is_chip_capture()) {
        view_.refresh_setpoints();
    } else {
        const int chip = device::tag_chip(cell_tags_[slot_]);
        store_.rom_loaded[chip] = 1;
        store_.rom_checksum[chip] = device::bank_checksum(store_.chip(chip));
        view_.refresh_map();
        send_step_ = SendStep::idle;
        if (target_ == Target::run_chip)
            continue_run();
    }
    // After a continuation the wait cursor stays and panel 2 keeps "100 %".
    if (send_step_ == SendStep::idle) {
        view_.set_default_cursor();
        view_.set_status_panel(2, QString());
    }
}

void TransferEngine::continue_run()
{
    const int next = device::first_tagged_slot(cell_tags_, slot_ + 1);
    if (next < 0)
        return;
    // The run's first chip deposited the dump program: start it again only.
    begin_chip_read(next, OdtScripts::restart_cmd);
}

void TransferEngine::line_lost()
{
    if (idle())
        return;
    send_step_ = SendStep::idle;
    time_out();
}

void TransferEngine::time_out()
{
    // The state is reset before the box opens: ticks that run while it is open
    // see the terminal. The chip stays not loaded and keeps its old checksum.
    if (receive_ == Receive::capturing)
        report_capture();
    receive_ = Receive::terminal;
    view_.refresh_map();
    view_.set_default_cursor();
    view_.set_status_panel(2, QString());
    view_.message_box(QStringLiteral("Нет данных от МС1201."), QStringLiteral("Ошибка"));
}

void TransferEngine::end_transfer()
{
    if (receive_ == Receive::capturing)
        report_capture();
    receive_ = Receive::terminal;
    send_step_ = SendStep::idle;
    view_.set_default_cursor();
    view_.set_status_panel(2, QString());
}

void TransferEngine::store_bytes(const std::uint8_t *bytes, int count)
{
    std::span<std::uint8_t> target;
    switch (target_) {
    case Target::run_chip:
    case Target::one_chip:
        target = store_.chip(device::tag_chip(cell_tags_[slot_]));
        break;
    case Target::setpoints_low:
        target = std::span(store_.setpoint_block).first(setpoint_capture_size);
        break;
    case Target::setpoints_high:
        target = std::span(store_.setpoint_block).last(setpoint_capture_size);
        break;
    }
    // Never past the target, whatever the count says.
    const int size = static_cast<int>(target.size());
    if (captured_ < size)
        std::copy_n(bytes, std::min(count, size - captured_), target.begin() + captured_);
    captured_ += count;
}

bool TransferEngine::is_chip_capture() const
{
    return target_ == Target::run_chip || target_ == Target::one_chip;
}

void TransferEngine::report_capture()
{
    QString source;
    switch (target_) {
    case Target::run_chip:
    case Target::one_chip:
        source = QStringLiteral("bank %1 page %2")
                     .arg(device::tag_bank(cell_tags_[slot_]))
                     .arg(device::tag_page(cell_tags_[slot_]));
        break;
    case Target::setpoints_low:
        source = QStringLiteral("setpoints 173000-173016");
        break;
    case Target::setpoints_high:
        source = QStringLiteral("setpoints 173020-173036");
        break;
    }
    view_.capture_ended(captured_, source);
}

void TransferEngine::show_progress()
{
    view_.set_status_panel(2, QString::number(captured_ * 100 / bank_capture_size) + QStringLiteral(" %"));
}

} // namespace odt
