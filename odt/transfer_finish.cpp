// What a finished capture leaves behind: the chip or setpoint half in the store,
// proven by the board's check when the transfer is verified, read again when an
// attempt failed, and the next chip of a read-all run.
#include "odt/transfer_engine.h"

#include "device/octal_word.h"
#include "odt/board_crc.h"

namespace odt {

namespace {

QString setpoint_half_text(TransferEngine::Target target)
{
    return QStringLiteral("Блок уставок ")
        + device::setpoint_half_range(target == TransferEngine::Target::setpoints_low
                ? device::SetpointHalf::low
                : device::SetpointHalf::high);
}

} // namespace

void TransferEngine::finish_capture()
{
    if (is_check_capture())
        finish_check_run();
    else if (is_chip_capture())
        finish_chip();
    else
        finish_setpoints();
}

// A chip read plain, or verified and proven, or verified and given up with the
// capture that came whole last: kept as read.
void TransferEngine::finish_chip()
{
    const int chip = device::tag_chip(cell_tags_[slot_]);
    if (checking_) {
        const bool verified = capture_fault_.isEmpty();
        store_.rom_check[chip] = verified ? device::Check::verified : device::Check::failed;
        store_.rom_failure[chip] = capture_fault_;
        store_.rom_board_crc[chip] = parse_trailer(trailer_).crc;
    }
    store_.chip_reads[chip].end(last_heard_);
    store_.rom_loaded[chip] = 1;
    store_.rom_checksum[chip] = device::bank_checksum(store_.chip(chip));
    view_.refresh_map();
    if (target_ == Target::run_chip)
        continue_run();
    else if (in_check_)
        full_read_ended(capture_fault_);
}

void TransferEngine::finish_setpoints()
{
    const auto half
        = target_ == Target::setpoints_low ? device::SetpointHalf::low : device::SetpointHalf::high;
    const auto h = static_cast<std::size_t>(half);
    if (checking_) {
        store_.setpoint_check[h] = capture_fault_.isEmpty() ? device::Check::verified : device::Check::failed;
        store_.setpoint_failure[h] = capture_fault_;
    }
    store_.setpoint_reads[h].end(last_heard_);
    store_.setpoint_loaded[h] = 1;
    view_.refresh_setpoints();
    if (reading_all_)
        continue_run();
    else if (in_check_)
        full_read_ended(capture_fault_);
}

// What the board's trailer says of the capture: empty when it proves it, the
// CRC of the bytes that came the board's own, and the window and page it
// walked the ones asked for; else each difference, for the operator.
//
// A check's CRC is the board's word on its chip, no fault of the line: only its
// window and page are judged here.
QString TransferEngine::check_of_capture()
{
    const std::uint16_t crc
        = is_check_capture() ? parse_trailer(trailer_).crc : crc16_t10dif(capture_target());
    QStringList faults;
    for (const TrailerDifference &difference : check_trailer(parse_trailer(trailer_), window_, crc)) {
        const QString wanted = device::octal_word_text(difference.wanted);
        const QString sent = device::octal_word_text(difference.sent);
        switch (difference.field) {
        case TrailerField::crc:
            faults.append(QStringLiteral("CRC платы %1, принятых байтов %2").arg(sent, wanted));
            break;
        case TrailerField::start:
            faults.append(QStringLiteral("плата читала с %1, а не с %2").arg(sent, wanted));
            break;
        case TrailerField::end:
            faults.append(QStringLiteral("плата читала до %1, а не до %2").arg(sent, wanted));
            break;
        case TrailerField::page:
            faults.append(
                QStringLiteral("регистр страницы %1, а не %2").arg(sent, QString::number(difference.wanted)));
            break;
        }
    }
    return faults.join(QStringLiteral("; "));
}

// The halt message came as it must after a verified capture: the capture is
// judged by its check.
void TransferEngine::halt_came()
{
    if (!capture_fault_.isEmpty()) {
        attempt_failed(capture_fault_, false);
        return;
    }
    finish_capture();
    if (!sender_.busy())
        end_transfer();
}

// One read of the chip or half went wrong: read again, the program deposited
// anew, once the line has fallen quiet if the board may still be sending.
void TransferEngine::attempt_failed(const QString &reason, bool drain)
{
    if (drain)
        drain_.start(last_activity());
    on_board_.reset();
    if (++attempt_ < attempts_) {
        read_again();
        return;
    }
    give_up(reason);
}

void TransferEngine::read_again()
{
    progress_.add_capture(capture_size());
    if (is_check_capture())
        begin_check_run();
    else if (is_chip_capture())
        begin_chip_read(slot_, ChipStart::deposit);
    else
        begin_setpoint_read();
}

// The chip or half stays failed, named with `reason`; a chip kept as read if
// its last capture came whole. A run goes on with the next chip, the program
// deposited anew.
void TransferEngine::give_up(const QString &reason)
{
    if (!in_check_)
        failed_.append((is_chip_capture() ? bank_page_text(cell_tags_[slot_]) : setpoint_half_text(target_))
            + QStringLiteral(": ") + reason);
    on_board_.reset();
    if (is_check_capture()) {
        check_gave_up(reason);
    } else if (captured_whole_) {
        capture_fault_ = reason;
        deposit_next_ = true;
        finish_capture();
    } else if (is_chip_capture()) {
        const int chip = device::tag_chip(cell_tags_[slot_]);
        store_.rom_check[chip] = device::Check::failed;
        store_.rom_failure[chip] = reason;
        store_.chip_reads[chip].end(last_activity());
        deposit_next_ = true;
        view_.refresh_map();
        if (target_ == Target::run_chip)
            continue_run();
        else if (in_check_)
            full_read_ended(reason);
    } else {
        const std::size_t h = target_ == Target::setpoints_low ? 0 : 1;
        store_.setpoint_check[h] = device::Check::failed;
        store_.setpoint_failure[h] = reason;
        store_.setpoint_reads[h].end(last_activity());
        view_.refresh_setpoints();
        if (reading_all_)
            continue_run();
        else if (in_check_)
            full_read_ended(reason);
    }
    if (!sender_.busy())
        end_transfer();
}

// After a chip the next one, after the last chip the first setpoint half to
// read, after the low half the high one; nothing after the last.
void TransferEngine::continue_run()
{
    attempt_ = 0;
    captured_whole_ = false;
    if (is_chip_capture()) {
        const int next = next_run_slot(slot_ + 1, only_unfinished_, checking_);
        if (next >= 0) {
            const ChipStart start = run_chip_start(slot_, next);
            deposit_next_ = false;
            begin_chip_read(next, start);
            return;
        }
    }
    const std::optional<device::SetpointHalf> after = is_chip_capture()
        ? std::nullopt
        : std::optional(
            target_ == Target::setpoints_low ? device::SetpointHalf::low : device::SetpointHalf::high);
    if (const std::optional<device::SetpointHalf> half = next_run_half(after, only_unfinished_, checking_))
        read_run_half(*half, deposit_next_ ? ChipStart::deposit : ChipStart::window);
}

// The half is read as a setpoint read alone is, from `start`: the program stays
// deposited after a chip or half that did not fail, and a half has no page.
// Panel 1 is left as it is.
void TransferEngine::read_run_half(device::SetpointHalf half, ChipStart start)
{
    target_ = half == device::SetpointHalf::low ? Target::setpoints_low : Target::setpoints_high;
    deposit_next_ = false;
    begin_setpoint_read(start);
    const std::optional<device::SetpointHalf> next = next_run_half(half, only_unfinished_, checking_);
    progress_.half_started(
        next ? CheckedTyping::keystrokes(setpoint_steps(half_window(*next), ChipStart::window)) : 0);
}

// The halves a verified run reads after its chips, from the one after `after`
// (none: from the low half); a plain run reads none.
std::optional<device::SetpointHalf> TransferEngine::next_run_half(
    std::optional<device::SetpointHalf> after, bool only_unfinished, bool checking) const
{
    if (!checking || !read_all_setpoints_)
        return std::nullopt;
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        if (after && half <= *after)
            continue;
        if (!only_unfinished
            || store_.setpoint_check[static_cast<std::size_t>(half)] != device::Check::verified)
            return half;
    }
    return std::nullopt;
}

// The run's first chip deposited the dump program: the plain one is started
// again only. The verified program keeps R1 and R4: a chip in the same bank
// needs its page only; after a chip that failed, everything is typed anew.
TransferEngine::ChipStart TransferEngine::run_chip_start(int previous, int next) const
{
    if (!checking_)
        return ChipStart::window;
    if (deposit_next_)
        return ChipStart::deposit;
    const bool same_bank = device::tag_bank(cell_tags_[next]) == device::tag_bank(cell_tags_[previous]);
    return same_bank ? ChipStart::page : ChipStart::window;
}

// The keystrokes that start the run's chips after the one in slot(), and its
// setpoint halves, each read once.
int TransferEngine::later_start_keystrokes() const
{
    int keystrokes = 0;
    for (int previous = slot_, next = next_run_slot(slot_ + 1, only_unfinished_, checking_); next >= 0;
         previous = next, next = next_run_slot(next + 1, only_unfinished_, checking_)) {
        const ChipStart start = run_chip_start(previous, next);
        keystrokes += checking_ ? CheckedTyping::keystrokes(chip_steps(cell_tags_[next], start))
                                : sender_.start_keystrokes(OdtScripts::restart_cmd, ScriptSender::Step::r1);
    }
    for (auto half = next_run_half(std::nullopt, only_unfinished_, checking_); half;
         half = next_run_half(half, only_unfinished_, checking_))
        keystrokes += CheckedTyping::keystrokes(setpoint_steps(half_window(*half), ChipStart::window));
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
// and what failed, and why, in one box.
void TransferEngine::report_results()
{
    if (!checking_)
        return;
    // The check says what it found, and what it could not check, in words of its own.
    if (in_check_) {
        if (check_.complete())
            view_.set_status_panel(1, check_summary(check_));
        return;
    }
    // The chips as the store has them: a run resumed, or one that read only the
    // unfinished chips, counts each chip of the configuration once.
    if (reading_all_) {
        int read = 0;
        int verified = 0;
        for (int slot = device::first_tagged_slot(cell_tags_, 0); slot >= 0;
             slot = device::first_tagged_slot(cell_tags_, slot + 1)) {
            const device::ReadState state = store_.chip_state(device::tag_chip(cell_tags_[slot]));
            read += state == device::ReadState::not_read || state == device::ReadState::cut_short ? 0 : 1;
            verified += state == device::ReadState::verified ? 1 : 0;
        }
        view_.set_status_panel(1, QStringLiteral("Прочитано: %1, проверено: %2").arg(read).arg(verified));
    }
    if (!failed_.isEmpty())
        view_.message_box(
            QStringLiteral("Не проверено:\n") + failed_.join(u'\n'), QStringLiteral("Ошибка проверки"));
}

} // namespace odt
