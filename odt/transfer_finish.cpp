// What a finished capture leaves behind: the chip or setpoint half in the store,
// checked against the board's sum when the transfer is verified, read again
// when the two differ, and the next chip of a read-all run.
#include "odt/transfer_engine.h"

#include "device/octal_word.h"

namespace odt {

namespace {

QString setpoint_half_text(TransferEngine::Target target)
{
    return QStringLiteral("Блок уставок ")
        + device::setpoint_half_range(target == TransferEngine::Target::setpoints_low
                ? device::SetpointHalf::low
                : device::SetpointHalf::high);
}

// What a part whose sum never agreed is told with.
const QString sum_fault = QStringLiteral("контрольная сумма не сошлась");

} // namespace

void TransferEngine::finish_capture()
{
    if (is_chip_capture())
        finish_chip();
    else
        finish_setpoints();
}

void TransferEngine::finish_chip()
{
    const std::int32_t tag = cell_tags_[slot_];
    const int chip = device::tag_chip(tag);
    QString fault;
    if (checking_) {
        if (sum_differs(store_.chip(chip)) && read_again())
            return;
        const bool verified = !sum_differs(store_.chip(chip));
        store_.rom_check[chip] = verified ? device::Check::verified : device::Check::failed;
        store_.rom_board_sum[chip] = static_cast<std::uint16_t>(board_sum_[0] | board_sum_[1] << 8);
        ++run_read_;
        run_verified_ += verified ? 1 : 0;
        if (!verified) {
            failed_.append(bank_page_text(tag));
            fault = sum_fault;
        }
    }
    store_.chip_reads[chip].end(last_heard_, fault);
    store_.rom_loaded[chip] = 1;
    store_.rom_checksum[chip] = device::bank_checksum(store_.chip(chip));
    view_.refresh_map();
    if (target_ == Target::run_chip)
        continue_run();
}

void TransferEngine::finish_setpoints()
{
    const auto half
        = target_ == Target::setpoints_low ? device::SetpointHalf::low : device::SetpointHalf::high;
    QString fault;
    if (checking_) {
        if (sum_differs(capture_target()) && read_again())
            return;
        const bool verified = !sum_differs(capture_target());
        store_.setpoint_check[static_cast<std::size_t>(half)]
            = verified ? device::Check::verified : device::Check::failed;
        if (!verified) {
            failed_.append(setpoint_half_text(target_));
            fault = sum_fault;
        }
    }
    store_.setpoint_reads[static_cast<std::size_t>(half)].end(last_heard_, fault);
    store_.setpoint_loaded[static_cast<std::size_t>(half)] = 1;
    view_.refresh_setpoints();
}

bool TransferEngine::sum_differs(std::span<const std::uint8_t> data) const
{
    return device::bank_checksum(data) != static_cast<std::uint16_t>(board_sum_[0] | board_sum_[1] << 8);
}

// The same chip or half once more, the program deposited anew: a damaged
// deposit is mended as well as a damaged dump. False when its reads are spent.
bool TransferEngine::read_again()
{
    if (++attempt_ >= attempts_)
        return false;
    progress_.add_capture();
    if (is_chip_capture())
        begin_chip_read(slot_, OdtScripts::verified_dump_prog, ScriptSender::Step::r1);
    else
        begin_setpoint_read();
    sender_.skip_opening_cr();
    return true;
}

void TransferEngine::continue_run()
{
    const int next = next_run_slot(slot_ + 1, only_unfinished_, checking_);
    if (next < 0)
        return;
    attempt_ = 0;
    const ChipStart start = run_chip_start(slot_, next);
    begin_chip_read(next, start.program, start.first);
    if (checking_)
        sender_.skip_opening_cr();
}

// The run's first chip deposited the dump program: the plain one is started
// again only. The verified program keeps R1 and R4: a chip in the same bank
// needs its page only.
TransferEngine::ChipStart TransferEngine::run_chip_start(int previous, int next) const
{
    if (!checking_)
        return {OdtScripts::restart_cmd, ScriptSender::Step::r1};
    const bool same_bank = device::tag_bank(cell_tags_[next]) == device::tag_bank(cell_tags_[previous]);
    return {OdtScripts::verified_restart, same_bank ? ScriptSender::Step::page : ScriptSender::Step::r1};
}

// The keystrokes that start the run's chips after the one in slot(); the
// verified restarts leave out their opening CR.
int TransferEngine::later_start_keystrokes() const
{
    int keystrokes = 0;
    for (int previous = slot_, next = next_run_slot(slot_ + 1, only_unfinished_, checking_); next >= 0;
         previous = next, next = next_run_slot(next + 1, only_unfinished_, checking_)) {
        const ChipStart start = run_chip_start(previous, next);
        keystrokes += sender_.start_keystrokes(start.program, start.first, checking_);
    }
    return keystrokes;
}

// A finished chip is verified, or, read plain, loaded.
int TransferEngine::next_run_slot(int from, bool only_unfinished, bool checking) const
{
    for (int slot = device::first_tagged_slot(cell_tags_, from); slot >= 0;
         slot = device::first_tagged_slot(cell_tags_, slot + 1)) {
        const int chip = device::tag_chip(cell_tags_[slot]);
        const bool finished
            = checking ? store_.rom_check[chip] == device::Check::verified : store_.rom_loaded[chip] != 0;
        if (!only_unfinished || !finished)
            return slot;
    }
    return -1;
}

// At the end of a verified transfer: a read-all run's count on the status bar,
// and what failed in one box.
void TransferEngine::report_results()
{
    if (!checking_)
        return;
    if (target_ == Target::run_chip)
        view_.set_status_panel(
            1, QStringLiteral("Прочитано: %1, проверено: %2").arg(run_read_).arg(run_verified_));
    if (!failed_.isEmpty()) {
        view_.message_box(QStringLiteral("Контрольная сумма не сошлась:\n") + failed_.join(u'\n'),
            QStringLiteral("Ошибка проверки"));
    }
}

} // namespace odt
