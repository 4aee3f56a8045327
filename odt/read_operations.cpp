#include "odt/read_operations.h"

namespace odt {

namespace {

void start_setpoint_read(TransferEngine &engine, std::uint16_t start, std::uint16_t end, MemType half)
{
    // The page command of the last bank operation, if any, is sent again.
    set_address_range(engine.scripts(), start, end);
    engine.cur_send_char = 0;
    engine.cur_saved_byte = 0;
    engine.send_prog = OdtScripts::dump_prog;
    engine.send_step = SendStep::r1;
    engine.savebank = savebank_terminal;
    engine.save_mem_type = half;
    engine.view().set_wait_cursor();
}

} // namespace

void N1Click(TransferEngine &engine, std::int32_t item_tag)
{
    for (int slot = 0; slot < slot_count; ++slot) {
        if (engine.view().cell_tag(slot) == item_tag) {
            engine.begin_chip_read(slot, item_tag, OdtScripts::dump_prog);
            engine.save_mem_type = MemType::one_bank;
            engine.view().set_wait_cursor();
            return;
        }
    }
}

void N2Click(TransferEngine &engine, std::int32_t item_tag, bool port_open)
{
    if (item_tag == 0 || !port_open)
        return;
    const int bank = device::tag_bank(item_tag);
    const int page = device::tag_page(item_tag);
    engine.view().set_status_panel(1, bank_page_text(item_tag));
    engine.set_bank_range(bank);
    engine.set_page_select(bank, page);
    engine.cur_send_char = 0;
    engine.send_prog = OdtScripts::sum_prog;
    engine.send_step = SendStep::r1;
    engine.savebank = savebank_terminal;
    engine.view().set_wait_cursor();
}

void SpeedButton4Click(TransferEngine &engine, bool port_open)
{
    if (!port_open)
        return;
    const std::optional<int> slot = engine.next_rom_slot(0);
    if (!slot)
        return;
    engine.begin_chip_read(*slot, engine.slot_tag(*slot), OdtScripts::dump_prog);
    engine.save_mem_type = MemType::all_software;
    engine.view().set_wait_cursor();
}

void SpeedButton2Click(TransferEngine &engine, bool port_open)
{
    if (port_open)
        start_setpoint_read(engine, setpoint_start, setpoint_middle, MemType::setpoints_low);
}

void SpeedButton1Click(TransferEngine &engine, bool port_open)
{
    if (port_open)
        start_setpoint_read(engine, setpoint_middle, setpoint_end, MemType::setpoints_high);
}

} // namespace odt
