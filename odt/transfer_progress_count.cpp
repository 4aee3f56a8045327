// How far the transfer has come: its captures and keystrokes done and still to
// come, weighed by the time each takes on this line.
#include "odt/transfer_engine.h"

#include <algorithm>
#include <string>

namespace odt {

namespace {

// Ten bits at 9600 baud for a byte, and a keystroke with its echo and the
// board's answer about three.
constexpr TransferTime nominal_byte = std::chrono::microseconds(1042);
constexpr TransferTime nominal_echo_keystroke = 3 * nominal_byte;

int script_length(const char16_t *script)
{
    return script ? static_cast<int>(std::char_traits<char16_t>::length(script)) : 0;
}

} // namespace

// A transfer of `captures` captures starts: nothing done, nothing measured.
void TransferEngine::begin_transfer(int captures)
{
    resumable_ = false;
    attempt_ = 0;
    failed_.clear();
    captures_ = captures;
    captures_done_ = 0;
    typed_ = 0;
    rate_.restart();
}

// Told only when it changed: most ticks move a capture on by a few bytes.
void TransferEngine::report_progress()
{
    const TransferProgress now = progress();
    if (now == reported_)
        return;
    reported_ = now;
    view_.show_progress(now);
}

TransferProgress TransferEngine::progress() const
{
    TransferProgress progress;
    // Deposits are the setpoint restore's: it tells the operator of them itself,
    // and a write is not cut short halfway.
    if (idle() || send_step_ == SendStep::deposits)
        return progress;
    switch (target_) {
    case Target::run_chip:
        progress.kind = TransferProgress::Kind::run;
        progress.chip = chip_place_;
        progress.chips = rom_chips_;
        break;
    case Target::one_chip:
        progress.kind = TransferProgress::Kind::bank;
        progress.tag = cell_tags_[slot_];
        break;
    case Target::setpoints_low:
    case Target::setpoints_high:
        progress.kind = TransferProgress::Kind::setpoints;
        break;
    }
    if (captures_ == 0) {
        progress.kind = TransferProgress::Kind::board_sum;
        return progress;
    }
    const int bytes_done = captures_done_ * capture_size() + captured_;
    const int bytes_left = std::max(captures_ * capture_size() - bytes_done, 0);
    const int keystrokes = keystrokes_left();
    const TransferTime keystroke
        = pace_.mode() == TypingPace::Mode::echo ? nominal_echo_keystroke : poll_interval;
    // The share by the nominal weights: the measured ones change as the line
    // goes, and the share would go back and forth with them.
    const TransferTime done = typed_ * keystroke + bytes_done * nominal_byte;
    const TransferTime whole = done + keystrokes * keystroke + bytes_left * nominal_byte;
    progress.percent = whole > TransferTime::zero() ? static_cast<int>(done * 100 / whole) : 0;
    // In whole seconds, as the operator reads it.
    if (const std::optional<TransferTime> time_left = rate_.time_for(keystrokes, bytes_left))
        progress.time_left = std::chrono::ceil<std::chrono::seconds>(*time_left);
    return progress;
}

// What is still to type of the current chip's scripts, and, in a run, of the
// starts of the chips after it.
int TransferEngine::keystrokes_left() const
{
    int left = 0;
    switch (send_step_) {
    case SendStep::r1:
        left += script_length(scripts_.r1_cmd) - script_pos_;
        [[fallthrough]];
    case SendStep::r4:
        left += script_length(scripts_.r4_cmd) - (send_step_ == SendStep::r4 ? script_pos_ : 0);
        [[fallthrough]];
    case SendStep::page:
        left += script_length(page_script_) - (send_step_ == SendStep::page ? script_pos_ : 0);
        [[fallthrough]];
    case SendStep::program:
        left += script_length(program_) - (send_step_ == SendStep::program ? script_pos_ : 0);
        break;
    case SendStep::show_r0:
        left += script_length(OdtScripts::show_r0_cmd) - script_pos_;
        break;
    case SendStep::deposits:
    case SendStep::idle:
        break;
    }
    return target_ == Target::run_chip ? left + later_start_keystrokes_ : left;
}

// The page command is as long in every bank; the verified restart leaves out its opening CR.
int TransferEngine::chip_start_keystrokes(ChipStart start) const
{
    int keystrokes = script_length(start.program) + script_length(page_script_);
    if (start.first == SendStep::r1)
        keystrokes += script_length(scripts_.r1_cmd) + script_length(scripts_.r4_cmd);
    return checking_ ? keystrokes - 1 : keystrokes;
}

// The chip being read is counted from 1 among the configuration's ROM cells.
void TransferEngine::count_run_chips()
{
    chip_place_ = 0;
    rom_chips_ = 0;
    for (int slot = device::first_tagged_slot(cell_tags_, 0); slot >= 0;
         slot = device::first_tagged_slot(cell_tags_, slot + 1)) {
        ++rom_chips_;
        if (slot <= slot_)
            ++chip_place_;
    }
    later_start_keystrokes_ = 0;
    if (target_ != Target::run_chip)
        return;
    for (int previous = slot_, next = next_run_slot(slot_ + 1, only_unfinished_, checking_); next >= 0;
         previous = next, next = next_run_slot(next + 1, only_unfinished_, checking_))
        later_start_keystrokes_ += chip_start_keystrokes(run_chip_start(previous, next));
}

} // namespace odt
