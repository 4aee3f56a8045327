// The tick and its receive side: where the board's bytes go, and when a silent
// board ends the transfer.
#include "odt/transfer_engine.h"

#include "device/octal_word.h"

#include <algorithm>

namespace odt {

namespace {

// The time-out box of a board that said nothing in time.
const QString no_data = QStringLiteral("Нет данных от МС1201.");

} // namespace

TransferEngine::TransferEngine(serial::ByteLink &link, TransferView &view, device::DeviceStore &store)
    : link_(link)
    , view_(view)
    , store_(store)
    , sender_(link)
{
}

int TransferEngine::tick(TransferTime now)
{
    last_tick_ = now;
    if (in_check_)
        check_.clock_at(now);
    const int n = link_.read(receive_buffer_.data(), serial::read_chunk);
    if (drain_.active() && drain_step(n, now))
        return n;
    // The poll of a quiet terminal, 20 times a second for hours: nothing to do.
    if (n == 0 && idle())
        return 0;
    store_.stamp_reads(now);
    if (n > 0)
        last_heard_ = now;
    if (receive() != Receive::terminal)
        progress_.captured(n, now);
    if (receive_step(receive_buffer_.data(), n, now))
        type_due(now);
    take_outcome();
    // A capture ends when the board falls silent for longer than 2 s (41 empty
    // poll ticks); the plain sender knows how long the "P" waits for its echo.
    if (capturing_ && now - last_heard_ > capture_silence)
        capture_cut_short();
    else if (sender_.unanswered(now))
        time_out(no_data);
    report_progress();
    return n;
}

TransferTime TransferEngine::next_due() const
{
    if (drain_.active())
        return drain_.ends();
    if (capturing_)
        return last_heard_ + capture_silence + TransferTime(1);
    return sender_.next_due();
}

TransferEngine::Receive TransferEngine::receive() const
{
    if (capturing_)
        return Receive::capturing;
    return sender_.status() == ScriptSender::Status::awaiting_start ? Receive::awaiting_marker
                                                                    : Receive::terminal;
}

void TransferEngine::select_configuration(int index)
{
    if (!idle())
        stop_transfer();
    resumable_ = false;
    cell_tags_ = device::mem_map_tags(index);
    store_.set_configuration(index);
    store_.reset_rom_state();
}

// Returns whether the send step runs in this tick. The sender hears the bytes
// first: while it waits for the program's start they are dropped up to its
// echoed "P", and the marker's tick types nothing.
bool TransferEngine::receive_step(const std::uint8_t *bytes, int n, TransferTime now)
{
    if (n == 0)
        return true;
    if (capturing_) {
        on_capturing(bytes, n, now);
        return true;
    }
    const bool awaiting = receive() == Receive::awaiting_marker;
    const int answer = sender_.heard(bytes, n, now);
    if (sender_.status() == ScriptSender::Status::started) {
        begin_capture(bytes, answer, n, now);
        return false;
    }
    // What answers a "P" whose echo was lost is the program's output, no text.
    if (!awaiting && !sender_.program_may_run())
        view_.put_to_screen(bytes, n);
    return true;
}

// The chunk's bytes up to the marker go to the screen, the rest into the capture.
void TransferEngine::begin_capture(const std::uint8_t *bytes, int marker_end, int n, TransferTime now)
{
    view_.put_to_screen(bytes, marker_end);
    const int rest = n - marker_end;
    capturing_ = true;
    remaining_ = capture_size();
    if (rest < remaining_) {
        store_bytes(bytes + marker_end, rest);
        remaining_ -= rest;
        return;
    }
    // A setpoint half that came whole with its marker.
    complete(bytes + marker_end, rest, now);
}

void TransferEngine::on_capturing(const std::uint8_t *bytes, int n, TransferTime now)
{
    if (n >= remaining_) {
        complete(bytes, n, now);
        return;
    }
    store_bytes(bytes, n);
    remaining_ -= n;
}

void TransferEngine::complete(const std::uint8_t *bytes, int n, TransferTime now)
{
    const int expected = remaining_;
    store_bytes(bytes, expected);
    report_capture();
    progress_.capture_done(capture_size());
    capturing_ = false;
    // Whatever the board sends after the data (the halt message) is terminal output again.
    if (n > expected)
        view_.put_to_screen(bytes + expected, n - expected);
    if (sender_.checked()) {
        // The capture is judged once its halt message has come as it must.
        captured_whole_ = true;
        capture_fault_ = check_of_capture();
        sender_.program_ended(now, program_entry, bytes + expected, n - expected);
        return;
    }
    finish_capture();
    sender_.program_ended(now, plain_dump_halt, bytes + expected, n - expected);
    // After a continuation the wait cursor stays.
    if (!sender_.busy())
        end_transfer();
}

// The checked typing ended by itself: every step answered (a halt message that
// came as it must), or not.
void TransferEngine::take_outcome()
{
    const ScriptSender::Status status = sender_.status();
    if (status != ScriptSender::Status::done && status != ScriptSender::Status::failed
        && status != ScriptSender::Status::silent)
        return;
    const bool halted = sender_.halt_awaited();
    const bool may_run = sender_.program_may_run();
    const QString failure = sender_.failure();
    if (target_ == Target::deposits)
        deposited_ = {sender_.steps_closed(), status == ScriptSender::Status::done,
            status == ScriptSender::Status::silent ? QStringLiteral("плата не ответила") : failure};
    sender_.stop();
    // "Прервать" as it ends any transfer, now that the console is back at its prompt.
    if (cancelled_) {
        cancelled_ = false;
        view_.set_default_cursor();
        view_.refresh_map();
        return;
    }
    if (status == ScriptSender::Status::silent) {
        time_out(no_data);
        return;
    }
    if (target_ == Target::deposits) {
        end_transfer();
        return;
    }
    if (status == ScriptSender::Status::done)
        halt_came();
    else if (halted || may_run)
        attempt_failed(failure, true);
    else
        give_up(failure);
}

void TransferEngine::type_due(TransferTime now)
{
    switch (sender_.type_due(now)) {
    case ScriptSender::Sent::nothing:
        return;
    case ScriptSender::Sent::keystroke:
        progress_.typed(now);
        return;
    case ScriptSender::Sent::finished:
        view_.set_default_cursor();
        return;
    }
}

void TransferEngine::line_lost()
{
    if (idle())
        return;
    const bool run = reading_all_;
    time_out(QStringLiteral("Порт потерян: связь с МС1201 прервана."));
    resumable_ = run;
}

// The board fell silent in the middle of a capture: a plain read ends; a
// verified read tries the chip again, and a board that answers nothing then
// ends it.
void TransferEngine::capture_cut_short()
{
    if (!sender_.checked()) {
        time_out(no_data);
        return;
    }
    report_capture();
    capturing_ = false;
    sender_.stop();
    captured_whole_ = false;
    attempt_failed(QStringLiteral("данные пришли не все"), false);
}

void TransferEngine::time_out(const QString &text)
{
    // The state is reset before the box opens: ticks that run while it is open
    // see the terminal. The chip stays not loaded and keeps its old checksum.
    stop_transfer();
    view_.refresh_map();
    view_.message_box(text, QStringLiteral("Ошибка"));
}

// Whatever runs stops where it stands; a program on the board may still be
// sending, and what it sends is dropped.
void TransferEngine::stop_transfer()
{
    if (capturing_)
        report_capture();
    if (depositing())
        deposited_ = {sender_.steps_closed(), false, QStringLiteral("связь с платой потеряна")};
    capturing_ = false;
    cancelled_ = false;
    sender_.stop();
    drain_.start(last_activity());
    view_.set_default_cursor();
    report_progress();
}

// The transfer is over: the cursor as it was, and a verified transfer's results.
void TransferEngine::end_transfer()
{
    view_.set_default_cursor();
    report_results();
}

// The last byte heard or typed on the line.
TransferTime TransferEngine::last_activity() const
{
    return std::max(last_heard_, sender_.last_typed());
}

// The capture's bytes in arrival order: the data into its target, then, when
// the board sends its trailer, the trailer.
void TransferEngine::store_bytes(const std::uint8_t *bytes, int count)
{
    const std::span<std::uint8_t> data = capture_target();
    copy_part(data, 0, bytes, count);
    if (checking_)
        copy_part(trailer_, static_cast<int>(data.size()), bytes, count);
    captured_ += count;
}

// Of `count` bytes that go to capture positions captured_ onward, copies those
// that fall in `part`, which begins at position `part_start`: never past it,
// whatever the count says.
void TransferEngine::copy_part(
    std::span<std::uint8_t> part, int part_start, const std::uint8_t *bytes, int count)
{
    const int from = std::max(captured_, part_start);
    const int to = std::min(captured_ + count, part_start + static_cast<int>(part.size()));
    if (from < to)
        std::copy_n(bytes + (from - captured_), to - from, part.begin() + (from - part_start));
}

std::span<std::uint8_t> TransferEngine::capture_target()
{
    switch (target_) {
    case Target::run_chip:
    case Target::one_chip:
        return store_.chip(device::tag_chip(cell_tags_[slot_]));
    case Target::setpoints_low:
        return std::span(store_.setpoint_block).first(setpoint_capture_size);
    case Target::setpoints_high:
        return std::span(store_.setpoint_block).last(setpoint_capture_size);
    case Target::deposits:
    case Target::check_chip:
    case Target::check_setpoints:
        return {};
    }
    return {};
}

int TransferEngine::capture_size() const
{
    const int data = is_check_capture() ? 0 : is_chip_capture() ? bank_capture_size : setpoint_capture_size;
    return checking_ ? data + static_cast<int>(trailer_size) : data;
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
    case Target::check_chip:
        source = QStringLiteral("банк %1, страница %2")
                     .arg(device::tag_bank(cell_tags_[slot_]))
                     .arg(device::tag_page(cell_tags_[slot_]));
        break;
    case Target::setpoints_low:
        source = QStringLiteral("уставки ") + device::setpoint_half_range(device::SetpointHalf::low);
        break;
    case Target::setpoints_high:
        source = QStringLiteral("уставки ") + device::setpoint_half_range(device::SetpointHalf::high);
        break;
    case Target::check_setpoints:
        source = QStringLiteral("уставки %1-%2")
                     .arg(device::octal_word_text(device::setpoint_base),
                         device::octal_word_text(device::setpoint_address(device::setpoint_words - 1)));
        break;
    case Target::deposits:
        return;
    }
    view_.capture_ended(captured_, source);
}

TransferProgress TransferEngine::progress() const
{
    // Deposits are the setpoint restore's: it tells the operator of them itself,
    // and a write is not cut short halfway.
    if (idle() || depositing())
        return {};
    if (in_check_)
        return check_progress();
    // A capture done is counted among the captures done: its bytes are not the next one's.
    ProgressCounter::Position position{TransferProgress::Kind::none, 0, capturing_ ? captured_ : 0,
        sender_.keystrokes_left(), sender_.checked()};
    switch (target_) {
    case Target::run_chip:
        position.kind = TransferProgress::Kind::run;
        break;
    case Target::one_chip:
        position.kind = TransferProgress::Kind::bank;
        position.tag = cell_tags_[slot_];
        break;
    case Target::setpoints_low:
    case Target::setpoints_high:
        position.kind = reading_all_ ? TransferProgress::Kind::run : TransferProgress::Kind::setpoints;
        break;
    case Target::deposits:
    case Target::check_chip:
    case Target::check_setpoints:
        break;
    }
    TransferProgress progress = progress_.progress(position);
    progress.setpoints = reading_all_ && !is_chip_capture();
    return progress;
}

// Told only when it changed: most ticks move a capture on by a few bytes.
void TransferEngine::report_progress()
{
    const TransferProgress now = progress();
    if (progress_.report(now))
        view_.show_progress(now);
}

} // namespace odt
