// The operator's commands that start a transfer, and what each tells the sender to type.
#include "odt/transfer_engine.h"

#include "device/board_facts.h"

namespace odt {

namespace {

const QString port_closed = QStringLiteral("Порт не открыт.");

void append(ConsoleSteps &steps, const ConsoleSteps &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
}

} // namespace

// Keystrokes typed into a program that runs, or into what it still sends, would
// reach the console as commands when it halts.
QString TransferEngine::refusal() const
{
    if (depositing())
        return QStringLiteral("Идёт запись блока уставок: чтение возможно после её окончания.");
    if (!idle() && in_check_)
        return QStringLiteral("Идёт сверка с образом: чтение возможно после её окончания.");
    if (!idle())
        return QStringLiteral("Идёт чтение: следующее возможно после его окончания.");
    if (drain_.active())
        return QStringLiteral("Плата ещё передаёт: чтение возможно, когда она замолчит.");
    return {};
}

QString TransferEngine::start_bank_read(std::int32_t tag)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    const int slot = device::slot_with_tag(cell_tags_, tag);
    if (slot < 0)
        return {};
    checking_ = verified_;
    begin_transfer(1, 0);
    target_ = Target::one_chip;
    begin_chip_read(slot, ChipStart::deposit);
    view_.set_wait_cursor();
    report_progress();
    return {};
}

QString TransferEngine::start_read_all(bool only_unfinished)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    if (!link_.is_open())
        return port_closed;
    const int slot = next_run_slot(0, only_unfinished, verified_);
    const std::optional<device::SetpointHalf> half = next_run_half(std::nullopt, only_unfinished, verified_);
    if (slot < 0 && !half)
        return {};
    only_unfinished_ = only_unfinished;
    checking_ = verified_;
    int chips = 0;
    for (int next = slot; next >= 0; next = next_run_slot(next + 1, only_unfinished, checking_))
        ++chips;
    int halves = 0;
    for (auto next = half; next; next = next_run_half(next, only_unfinished, checking_))
        ++halves;
    begin_transfer(chips, halves);
    reading_all_ = true;
    if (slot >= 0) {
        target_ = Target::run_chip;
        begin_chip_read(slot, ChipStart::deposit);
    } else {
        read_run_half(*half, ChipStart::deposit);
    }
    view_.set_wait_cursor();
    report_progress();
    return {};
}

// The board may have been reset while the line was away: the run starts as a
// new one does, the dump program deposited anew.
QString TransferEngine::resume_read_all()
{
    return resumable_ ? start_read_all(true) : QString();
}

bool TransferEngine::partly_verified() const
{
    bool some = false;
    bool all = true;
    const auto count = [&](device::Check check) {
        some = some || check == device::Check::verified;
        all = all && check == device::Check::verified;
    };
    for (int slot = device::first_tagged_slot(cell_tags_, 0); slot >= 0;
         slot = device::first_tagged_slot(cell_tags_, slot + 1))
        count(store_.rom_check[device::tag_chip(cell_tags_[slot])]);
    for (const device::Check check : store_.setpoint_check)
        count(check);
    return some && !all;
}

QString TransferEngine::start_setpoint_read(device::SetpointHalf half)
{
    return start_setpoint_read(half, verified_);
}

QString TransferEngine::start_setpoint_read(device::SetpointHalf half, bool verified)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    if (!link_.is_open())
        return port_closed;
    checking_ = verified;
    begin_transfer(0, 1);
    target_ = half == device::SetpointHalf::low ? Target::setpoints_low : Target::setpoints_high;
    begin_setpoint_read();
    view_.set_wait_cursor();
    report_progress();
    return {};
}

QString TransferEngine::start_deposits(ConsoleSteps steps)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    if (!link_.is_open())
        return port_closed;
    if (steps.empty())
        return {};
    begin_transfer(0, 0);
    target_ = Target::deposits;
    deposited_ = {};
    start_steps(std::move(steps));
    view_.set_wait_cursor();
    return {};
}

QString TransferEngine::start_board_checksum(std::int32_t tag)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    if (tag == 0)
        return {};
    if (!link_.is_open())
        return port_closed;
    // What a capture fills stays as it was: the board's answer is on the screen.
    checking_ = false;
    begin_transfer(0, 0);
    prepare_bank(tag);
    start_typing(OdtScripts::sum_prog, ScriptSender::Step::r1);
    view_.set_wait_cursor();
    report_progress();
    return {};
}

// Starts the read of the ROM cell in `slot` and marks its chip as not loaded.
// The target and the cursor are left to the caller.
void TransferEngine::begin_chip_read(int slot, ChipStart start)
{
    const std::int32_t tag = cell_tags_[slot];
    slot_ = slot;
    captured_ = 0;
    captured_whole_ = false;
    window_ = bank_window(device::tag_bank(tag), device::tag_page(tag));
    store_.begin_chip_read(device::tag_chip(tag), attempt_ + 1);
    store_.rom_image_check[device::tag_chip(tag)] = {};
    prepare_bank(tag);
    if (in_check_)
        start_steps(program_run(ProgramMode::dump));
    else if (checking_)
        start_steps(chip_steps(tag, start));
    else
        start_typing(start == ChipStart::deposit ? OdtScripts::dump_prog : OdtScripts::restart_cmd,
            ScriptSender::Step::r1);
    progress_.chip_started(cell_tags_, slot_, target_ == Target::run_chip ? later_start_keystrokes() : 0);
}

// The page command of the last bank operation, if any, is sent again by the plain read.
void TransferEngine::begin_setpoint_read(ChipStart start)
{
    const auto half
        = target_ == Target::setpoints_low ? device::SetpointHalf::low : device::SetpointHalf::high;
    store_.begin_setpoint_read(half, attempt_ + 1);
    window_ = half_window(half);
    sender_.select_range(window_.start, window_.end);
    captured_ = 0;
    captured_whole_ = false;
    if (in_check_)
        start_steps(program_run(ProgramMode::dump));
    else if (checking_)
        start_steps(setpoint_steps(window_, start));
    else
        start_typing(OdtScripts::dump_prog, ScriptSender::Step::r1);
}

// What a verified chip's read types: from a known prompt, the program deposited
// and the window set, as `start` says, and always the page and "P".
ConsoleSteps TransferEngine::chip_steps(std::int32_t tag, ChipStart start)
{
    const ProgramWindow window = bank_window(device::tag_bank(tag), device::tag_page(tag));
    ConsoleSteps steps;
    if (start == ChipStart::deposit) {
        steps.push_back(prompt_step());
        append(steps, deposit_steps(ProgramMode::dump));
    }
    if (start == ChipStart::page)
        steps.push_back(memory_step(window.page_address, static_cast<std::uint16_t>(*window.page)));
    else
        append(steps, window_steps(window));
    steps.push_back(start_step());
    return steps;
}

// A setpoint half is no bank's: no page is typed or read back. From `start`
// other than deposit, the program is there and the console at its prompt.
ConsoleSteps TransferEngine::setpoint_steps(const ProgramWindow &window, ChipStart start)
{
    ConsoleSteps steps;
    if (start == ChipStart::deposit) {
        steps.push_back(prompt_step());
        append(steps, deposit_steps(ProgramMode::dump));
    }
    append(steps, window_steps(window));
    steps.push_back(start_step());
    return steps;
}

ProgramWindow TransferEngine::half_window(device::SetpointHalf half)
{
    const bool low = half == device::SetpointHalf::low;
    return memory_window(low ? device::setpoint_base : device::setpoint_middle,
        low ? device::setpoint_middle : device::setpoint_end);
}

// Shows the cell's bank and page in panel 1 and prepares the plain R1, R4 and page command.
void TransferEngine::prepare_bank(std::int32_t tag)
{
    view_.set_status_panel(1, bank_page_text(tag));
    sender_.select_bank(device::tag_bank(tag), device::tag_page(tag));
}

void TransferEngine::start_typing(const char16_t *program, ScriptSender::Step first)
{
    capturing_ = false;
    sender_.type_program(program, first);
}

// The first keystroke waits for a quiet line.
void TransferEngine::start_steps(ConsoleSteps steps)
{
    capturing_ = false;
    sender_.type_steps(std::move(steps), last_activity());
}

// A transfer of `chips` chips and `halves` setpoint halves starts, read as
// checking_ says: nothing failed, nothing to resume.
void TransferEngine::begin_transfer(int chips, int halves)
{
    resumable_ = false;
    reading_all_ = false;
    in_check_ = false;
    attempt_ = 0;
    deposit_next_ = false;
    cancelled_ = false;
    failed_.clear();
    const int trailer = checking_ ? static_cast<int>(trailer_size) : 0;
    progress_.begin(chips * (bank_capture_size + trailer) + halves * (setpoint_capture_size + trailer));
}

} // namespace odt
