// The transfer with the board, one tick at a time. A tick reads what the line
// has brought (at most one chunk) and routes it: to the terminal screen, nowhere
// while it waits for the board's start marker, or into the device store while it
// captures; then its sender (odt/script_sender.h) types a byte if one is due.
//
// Two ways to read. Plain, as the tool always read: a byte of the scripts every
// 50 ms poll tick, the plain dump program, no check. Verified (set_verified):
// the scripts are typed echo-paced, and the dump program sends the sum of the
// words it sends after them; a chip or setpoint half whose sum differs from the
// host's checksum is read again, up to set_attempts() reads in all, and then
// stays in the store marked failed. The board checksum is typed per tick in both ways.
//
// The operator's commands start a transfer and return; from then on only the
// ticks move it on, each given the time of a monotonic clock (the engine never
// sleeps), and the window calls it again by next_due(). A new command replaces
// what runs on the spot; one whose precondition fails does nothing at all. A
// transfer that ends early (cancel(), a lost line, another configuration, a
// time-out) leaves what the board still sends to be dropped (odt/line_drain.h).
// After every command and tick the view hears how far the transfer has come
// (odt/progress_counter.h), when that changed.
//
// The engine finds the ROM cells of the selected configuration itself, with
// device::mem_map_tags(); the window tells it when the operator selects another.
#pragma once

#include "device/device_store.h"
#include "device/mem_map.h"
#include "odt/line_drain.h"
#include "odt/progress_counter.h"
#include "odt/script_sender.h"
#include "odt/transfer_view.h"
#include "serial/byte_link.h"

#include <QStringList>

#include <array>
#include <span>

namespace odt {

inline constexpr int bank_capture_size = device::chip_size;
inline constexpr int setpoint_capture_size = device::setpoint_half_bytes;
// The verified dump program's sum, after the data.
inline constexpr int board_sum_size = 2;
// Reads of a chip or setpoint half whose sum differs, before it is given up as
// failed, unless set otherwise.
inline constexpr int verified_attempts = 3;
// Polled every 50 ms, a capture ends on the 41st consecutive empty tick.
inline constexpr int empty_tick_limit = static_cast<int>(capture_silence / poll_interval);

class TransferEngine {
public:
    // What the tick does with the board's bytes.
    enum class Receive {
        terminal, // shows them on the screen
        awaiting_marker, // drops them up to the echoed "P" of the dump program
        capturing, // stores them in the target until remaining() is 0
    };
    // What a capture fills.
    enum class Target {
        run_chip, // the chip of slot(); then the run goes on with the next ROM cell
        one_chip, // the chip of slot(), alone
        setpoints_low, // 173000-173016, bytes 0-15 of the setpoint block
        setpoints_high, // 173020-173036, bytes 16-31
    };

    TransferEngine(serial::ByteLink &link, TransferView &view, device::DeviceStore &store);
    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;

    // One tick at `now`; returns the bytes read.
    int tick(TransferTime now);
    // When the engine must be ticked again even if nothing arrives, or never_due.
    TransferTime next_due() const;

    // Verified reads from the next operation on; off: the plain reads.
    void set_verified(bool verified) { verified_ = verified; }
    bool verified() const { return verified_; }
    // Verified, the reads a chip or setpoint half gets at most (1 or more), from
    // the next read on.
    void set_attempts(int attempts) { attempts_ = attempts; }
    int attempts() const { return attempts_; }
    // The operator selected configuration `index` (0-21): a running transfer ends.
    void select_configuration(int index);

    // "Считать содержимое банка": the ROM cell carrying `tag`. Needs no open port.
    void start_bank_read(std::int32_t tag);
    // "Считать матобеспечение": every ROM cell in slot order, or only the chips
    // not finished: not verified, or, when the reads are plain, not loaded.
    void start_read_all(bool only_unfinished = false);
    // Some ROM chips of the configuration are verified, and some are not.
    bool partly_verified() const;
    // "Считать содержимое блока уставок 173000-173016" (low) or "173020-173036" (high),
    // verified as the setting says, or as `verified` says.
    void start_setpoint_read(device::SetpointHalf half);
    void start_setpoint_read(device::SetpointHalf half, bool verified);
    // Types `script` into the console, each keystroke once the board has
    // answered the last; one it does not answer ends them with the time-out
    // message. Needs an open port. Their outcome: sender().deposits_answered().
    void start_deposits(std::u16string script);
    // "Расчитать контрольную сумму банка в ЧПУ": the board sums the cell's bank
    // and page, and its console prints R0 on the terminal screen.
    void start_board_checksum(std::int32_t tag);

    // The adapter went away: what runs ends as by a time-out; a read-all run so
    // ended may be resumed. "Прервать": what runs ends at once, the chip being
    // read left not loaded. Both do nothing when idle.
    void line_lost();
    void cancel();
    // A read-all run that a lost line ended, and nothing started since; taken up
    // again with its chips not yet finished.
    bool resumable() const { return resumable_; }
    void resume_read_all();

    // How far the transfer has come; Kind::none when idle.
    TransferProgress progress() const;
    bool draining() const { return drain_.active(); }

    // The state, read-only, for the window and for tests.
    Receive receive() const;
    // Bytes the capture still expects; 0 unless capturing.
    int remaining() const { return capturing_ ? remaining_ : 0; }
    bool idle() const { return !capturing_ && !sender_.busy(); }
    const ScriptSender &sender() const { return sender_; }
    // The slot (bank * 8 + page) of the chip being read, and the bytes captured so far.
    int slot() const { return slot_; }
    int captured() const { return captured_; }
    TransferTime last_heard() const { return last_heard_; }
    Target target() const { return target_; }
    const device::MemMapTags &cell_tags() const { return cell_tags_; }

private:
    // The receive side (transfer_engine.cpp, transfer_cancel.cpp).
    bool receive_step(const std::uint8_t *bytes, int n, TransferTime now);
    bool drain_step(int n, TransferTime now);
    void begin_capture(const std::uint8_t *bytes, int marker_end, int n, TransferTime now);
    void on_capturing(const std::uint8_t *bytes, int n, TransferTime now);
    void complete(const std::uint8_t *bytes, int n, TransferTime now, bool progress);
    void type_due(TransferTime now);
    void time_out();
    void stop_transfer();
    void store_bytes(const std::uint8_t *bytes, int count);
    void copy_part(std::span<std::uint8_t> part, int part_start, const std::uint8_t *bytes, int count);
    std::span<std::uint8_t> capture_target();
    int capture_size() const;
    bool is_chip_capture() const;
    void show_progress();
    void report_capture();
    void report_progress();

    // What a finished capture leaves, and the run (transfer_finish.cpp).
    void finish_capture();
    void finish_chip();
    void finish_setpoints();
    bool sum_differs(std::span<const std::uint8_t> data) const;
    bool read_again();
    void continue_run();
    int next_run_slot(int from, bool only_unfinished, bool checking) const;
    struct ChipStart {
        const char16_t *program;
        ScriptSender::Step first;
    };
    ChipStart run_chip_start(int previous, int next) const;
    int later_start_keystrokes() const;
    void report_results();

    // Starting one (transfer_commands.cpp).
    void begin_transfer(int captures);
    void begin_chip_read(int slot, const char16_t *program, ScriptSender::Step first);
    void begin_setpoint_read();
    void prepare_bank(std::int32_t tag, bool page_own_cr);
    void start_typing(const char16_t *program, ScriptSender::Step first, TypingPace::Mode mode);

    serial::ByteLink &link_;
    TransferView &view_;
    device::DeviceStore &store_;
    device::MemMapTags cell_tags_{};
    ScriptSender sender_;
    ProgressCounter progress_;
    LineDrain drain_;

    bool capturing_ = false;
    int remaining_ = 0;
    TransferTime last_heard_{};
    int slot_ = 0;
    int captured_ = 0;
    Target target_ = Target::run_chip;
    std::array<std::uint8_t, board_sum_size> board_sum_{};

    bool verified_ = false;
    int attempts_ = verified_attempts;
    bool checking_ = false;
    int attempt_ = 0;
    // The read-all run under way: whether it skips finished chips, what it read.
    bool only_unfinished_ = false;
    bool resumable_ = false;
    int run_read_ = 0;
    int run_verified_ = 0;
    QStringList failed_; // what the transfer gave up as failed, by name

    std::array<std::uint8_t, serial::read_chunk> receive_buffer_{};
};

} // namespace odt
