// The half of every poll tick that comes after the port has been read: the
// receive step routes the tick's bytes to the terminal screen, drops them while
// it waits for the board's start marker, or captures them into the device store;
// the send step then types at most one byte of the current ODT script.
//
// The read operations start a transfer by setting the fields below and return;
// from then on only the ticks move it on. Time is counted in ticks, never slept.
//
// The window's 50 ms tick is its own read of up to 1024 bytes into cur_char
// followed by tick(cur_char, n), or simply poll(). Either way the engine alone decides where
// the bytes go (screen, nowhere, store) and resets the empty-tick count: the
// window hands them to nothing else. When the operator selects another memory
// configuration, the window calls end_transfer() before redrawing the map.
#pragma once

#include "device/device_store.h"
#include "device/mem_map.h"
#include "odt/odt_scripts.h"
#include "odt/transfer_view.h"
#include "serial/byte_link.h"

#include <array>
#include <cstdint>
#include <optional>

namespace odt {

// savebank: 0 terminal, 0xFFFF waiting for the marker, 1..0xFFFE capturing
// with that many bytes still expected.
inline constexpr std::int32_t savebank_terminal = 0;
inline constexpr std::int32_t savebank_waiting = 0xFFFF;

// The echo of the "P" that starts the dump program: the board's first byte
// after it is the program's first byte.
inline constexpr std::uint8_t start_marker = 0x50;
inline constexpr int bank_capture_size = device::chip_size;
inline constexpr int setpoint_capture_size = 16;
// More consecutive empty ticks than this while capturing end the read.
inline constexpr int empty_tick_limit = 40;
inline constexpr int slot_count = 56;
inline constexpr int cur_char_size = 1024;

enum class SendStep : std::int32_t {
    idle = 0,
    r1 = 1,
    r4 = 2,
    page = 3,
    program = 4,
    show_r0 = 5,
};

enum class MemType : std::int32_t {
    all_software = 0,
    setpoints_low = 1, // 173000-173016, bytes 0-15 of the setpoint block
    setpoints_high = 2, // 173020-173036, bytes 16-31
    one_bank = 3,
};

// "Банк 3 Страница 0" for a cell tag.
QString bank_page_text(std::int32_t tag);

class TransferEngine {
public:
    TransferEngine(serial::ByteLink &link, TransferView &view,
        device::DeviceStore &store = device::device_store(), OdtScripts &scripts = odt_scripts());

    // The receive step over the n bytes the tick read (n = 0 when nothing
    // came), then the send step. cur_char is only read during the call.
    void tick(const std::uint8_t *cur_char, int n);
    // Reads what the link has, at most 1024 bytes, and ticks with it.
    // Returns the number of bytes read.
    int poll();

    // Back to the terminal at once, for a configuration selected while a
    // transfer runs: the map's cells, and so the chip being read, are gone.
    void end_transfer();

    // Prepares the scripts and page_sel for a bank and page.
    void set_bank_range(int bank);
    void set_page_select(int bank, int page);

    // Starts typing prog for the ROM cell in slot: resets the positions, marks
    // the chip as not loaded, shows its bank and page in panel 1 and prepares
    // R1, R4 and the page command. save_mem_type and the cursor are left alone.
    void begin_chip_read(int slot, std::int32_t tag, const char16_t *prog);

    // The tag of the cell in slot, 0 for a slot without a cell or out of range.
    std::int32_t slot_tag(int slot) const;
    // The first slot at or after from whose cell carries a non-zero tag.
    std::optional<int> next_rom_slot(int from) const;

    TransferView &view() { return view_; }
    device::DeviceStore &store() { return store_; }
    OdtScripts &scripts() { return scripts_; }

    // The transfer fields: only the engine and the read operations write them.
    std::int32_t savebank = savebank_terminal;
    SendStep send_step = SendStep::idle;
    const char16_t *send_prog = nullptr;
    const char16_t *page_sel = nullptr;
    std::int32_t cur_send_char = 0;
    std::int32_t cur_saved_bank = 0; // slot bank * 8 + page of the chip being read
    std::int32_t cur_saved_byte = 0;
    std::int32_t tick_cnt = 0;
    MemType save_mem_type = MemType::all_software;

private:
    bool receive_step(const std::uint8_t *bytes, int n);
    void on_empty_tick();
    bool on_waiting(const std::uint8_t *bytes, int n);
    void on_capturing(const std::uint8_t *bytes, int n);
    void complete(const std::uint8_t *bytes, int n);
    void continue_run();
    void time_out();
    void send_step_tick();
    void send_string(const char16_t *text, SendStep next);
    void send_program();
    void store_bytes(const std::uint8_t *bytes, int count);
    bool is_bank_capture() const;
    void show_progress();

    serial::ByteLink &link_;
    TransferView &view_;
    device::DeviceStore &store_;
    OdtScripts &scripts_;
    std::array<std::uint8_t, cur_char_size> poll_buffer_{};
};

} // namespace odt
