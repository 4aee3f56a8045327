// The operator's commands that start a transfer, and what each tells the sender to type.
#include "odt/transfer_engine.h"

namespace odt {

void TransferEngine::start_bank_read(std::int32_t tag)
{
    const int slot = device::slot_with_tag(cell_tags_, tag);
    if (slot < 0)
        return;
    checking_ = verified_;
    begin_transfer(1);
    target_ = Target::one_chip;
    begin_chip_read(
        slot, checking_ ? OdtScripts::verified_dump_prog : OdtScripts::dump_prog, ScriptSender::Step::r1);
    view_.set_wait_cursor();
    report_progress();
}

void TransferEngine::start_read_all(bool only_unfinished)
{
    if (!link_.is_open())
        return;
    const int slot = next_run_slot(0, only_unfinished, verified_);
    if (slot < 0)
        return;
    only_unfinished_ = only_unfinished;
    checking_ = verified_;
    int chips = 0;
    for (int next = slot; next >= 0; next = next_run_slot(next + 1, only_unfinished, checking_))
        ++chips;
    begin_transfer(chips);
    run_read_ = 0;
    run_verified_ = 0;
    target_ = Target::run_chip;
    begin_chip_read(
        slot, checking_ ? OdtScripts::verified_dump_prog : OdtScripts::dump_prog, ScriptSender::Step::r1);
    view_.set_wait_cursor();
    report_progress();
}

// The board may have been reset while the line was away: the run starts as a
// new one does, the dump program deposited anew.
void TransferEngine::resume_read_all()
{
    if (resumable_)
        start_read_all(true);
}

bool TransferEngine::partly_verified() const
{
    bool some = false;
    bool all = true;
    for (int slot = device::first_tagged_slot(cell_tags_, 0); slot >= 0;
         slot = device::first_tagged_slot(cell_tags_, slot + 1)) {
        const bool verified = store_.rom_check[device::tag_chip(cell_tags_[slot])] == device::Check::verified;
        some = some || verified;
        all = all && verified;
    }
    return some && !all;
}

void TransferEngine::start_setpoint_read(device::SetpointHalf half)
{
    start_setpoint_read(half, verified_);
}

void TransferEngine::start_setpoint_read(device::SetpointHalf half, bool verified)
{
    if (!link_.is_open())
        return;
    checking_ = verified;
    begin_transfer(1);
    target_ = half == device::SetpointHalf::low ? Target::setpoints_low : Target::setpoints_high;
    begin_setpoint_read();
    view_.set_wait_cursor();
    report_progress();
}

void TransferEngine::start_deposits(std::u16string script)
{
    if (!link_.is_open() || script.empty())
        return;
    capturing_ = false;
    sender_.type_deposits(std::move(script));
    view_.set_wait_cursor();
}

void TransferEngine::start_board_checksum(std::int32_t tag)
{
    if (tag == 0 || !link_.is_open())
        return;
    begin_transfer(0);
    prepare_bank(tag, true);
    start_typing(OdtScripts::sum_prog, ScriptSender::Step::r1, TypingPace::Mode::per_tick);
    view_.set_wait_cursor();
    report_progress();
}

// Starts typing `program` for the ROM cell in `slot` from step `first` and marks
// its chip as not loaded. The target and the cursor are left to the caller.
void TransferEngine::begin_chip_read(int slot, const char16_t *program, ScriptSender::Step first)
{
    const std::int32_t tag = cell_tags_[slot];
    slot_ = slot;
    captured_ = 0;
    store_.begin_chip_read(device::tag_chip(tag), attempt_ + 1);
    prepare_bank(tag, !checking_);
    start_typing(program, first, checking_ ? TypingPace::Mode::echo : TypingPace::Mode::per_tick);
    progress_.chip_started(cell_tags_, slot_, target_ == Target::run_chip ? later_start_keystrokes() : 0);
}

// The page command of the last bank operation, if any, is sent again.
void TransferEngine::begin_setpoint_read()
{
    const bool low = target_ == Target::setpoints_low;
    store_.begin_setpoint_read(low ? device::SetpointHalf::low : device::SetpointHalf::high, attempt_ + 1);
    sender_.select_range(low ? device::setpoint_base : device::setpoint_middle,
        low ? device::setpoint_middle : device::setpoint_end);
    captured_ = 0;
    start_typing(checking_ ? OdtScripts::verified_dump_prog : OdtScripts::dump_prog, ScriptSender::Step::r1,
        checking_ ? TypingPace::Mode::echo : TypingPace::Mode::per_tick);
}

// Shows the cell's bank and page in panel 1 and prepares R1, R4 and the page command.
void TransferEngine::prepare_bank(std::int32_t tag, bool page_own_cr)
{
    view_.set_status_panel(1, bank_page_text(tag));
    sender_.select_bank(device::tag_bank(tag), device::tag_page(tag), page_own_cr);
}

// A capture under way ends without a word: what the board still sends of it is
// terminal output.
void TransferEngine::start_typing(const char16_t *program, ScriptSender::Step first, TypingPace::Mode mode)
{
    capturing_ = false;
    sender_.type_program(program, first, mode);
}

// A transfer of `captures` captures starts: nothing failed, nothing to resume.
void TransferEngine::begin_transfer(int captures)
{
    resumable_ = false;
    attempt_ = 0;
    failed_.clear();
    progress_.begin(captures);
}

} // namespace odt
