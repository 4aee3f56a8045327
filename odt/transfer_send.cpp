// The operator's commands that start a transfer, and the send side of the tick:
// the ODT scripts, typed one byte a tick.
#include "odt/transfer_engine.h"

namespace odt {

void TransferEngine::start_bank_read(std::int32_t tag)
{
    const int slot = device::slot_with_tag(cell_tags_, tag);
    if (slot < 0)
        return;
    begin_chip_read(slot, OdtScripts::dump_prog);
    target_ = Target::one_chip;
    view_.set_wait_cursor();
}

void TransferEngine::start_read_all()
{
    if (!link_.is_open())
        return;
    const int slot = device::first_tagged_slot(cell_tags_, 0);
    if (slot < 0)
        return;
    begin_chip_read(slot, OdtScripts::dump_prog);
    target_ = Target::run_chip;
    view_.set_wait_cursor();
}

void TransferEngine::start_setpoint_read(device::SetpointHalf half)
{
    if (!link_.is_open())
        return;
    const bool low = half == device::SetpointHalf::low;
    // The page command of the last bank operation, if any, is sent again.
    set_address_range(scripts_, low ? setpoint_start : setpoint_middle, low ? setpoint_middle : setpoint_end);
    script_pos_ = 0;
    captured_ = 0;
    program_ = OdtScripts::dump_prog;
    send_step_ = SendStep::r1;
    receive_ = Receive::terminal;
    target_ = low ? Target::setpoints_low : Target::setpoints_high;
    view_.set_wait_cursor();
}

void TransferEngine::start_board_checksum(std::int32_t tag)
{
    if (tag == 0 || !link_.is_open())
        return;
    prepare_bank(tag);
    script_pos_ = 0;
    program_ = OdtScripts::sum_prog;
    send_step_ = SendStep::r1;
    receive_ = Receive::terminal;
    view_.set_wait_cursor();
}

// Starts typing `program` for the ROM cell in `slot` and marks its chip as not
// loaded. The target and the cursor are left to the caller.
void TransferEngine::begin_chip_read(int slot, const char16_t *program)
{
    const std::int32_t tag = cell_tags_[slot];
    slot_ = slot;
    captured_ = 0;
    script_pos_ = 0;
    program_ = program;
    send_step_ = SendStep::r1;
    store_.rom_loaded[device::tag_chip(tag)] = 0;
    prepare_bank(tag);
    receive_ = Receive::terminal;
}

// Shows the cell's bank and page in panel 1 and prepares R1, R4 and the page command.
void TransferEngine::prepare_bank(std::int32_t tag)
{
    const int bank = device::tag_bank(tag);
    view_.set_status_panel(1, bank_page_text(tag));
    set_bank_range(scripts_, bank);
    page_script_ = set_page_select(scripts_, bank, device::tag_page(tag));
}

void TransferEngine::send_step_tick()
{
    switch (send_step_) {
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
        if (page_script_ == nullptr) {
            send_step_ = SendStep::program;
            script_pos_ = 0;
            return;
        }
        send_string(page_script_, SendStep::program);
        return;
    case SendStep::program:
        send_program();
        return;
    case SendStep::show_r0:
        send_string(OdtScripts::show_r0_cmd, SendStep::idle);
        if (send_step_ == SendStep::idle)
            view_.set_default_cursor();
        return;
    }
}

// One character a tick; the tick that meets the NUL writes nothing and moves on.
void TransferEngine::send_string(const char16_t *text, SendStep next)
{
    const char16_t c = text[script_pos_];
    if (c == u'\0') {
        send_step_ = next;
        script_pos_ = 0;
        return;
    }
    link_.write_byte(script_byte(c));
    ++script_pos_;
}

// The program script ends on the tick that writes its last byte.
void TransferEngine::send_program()
{
    link_.write_byte(script_byte(program_[script_pos_]));
    ++script_pos_;
    if (program_[script_pos_] != u'\0')
        return;
    script_pos_ = 0;
    if (program_ == OdtScripts::dump_prog || program_ == OdtScripts::restart_cmd) {
        send_step_ = SendStep::idle;
        receive_ = Receive::awaiting_marker;
    } else {
        send_step_ = SendStep::show_r0;
    }
}

} // namespace odt
