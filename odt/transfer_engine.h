// The transfer with the board, one tick at a time. A tick reads what the line
// has brought (at most one chunk) and routes it: to the terminal screen, nowhere
// while it waits for the board's start marker, or into the device store while it
// captures; then its sender (odt/script_sender.h) types a byte if one is due.
//
// Two ways to read. Plain, as the tool always read: a byte of the scripts every
// 50 ms poll tick, the plain dump program, no check. Verified (set_verified):
// the sender's checked typing, every keystroke's answer checked, and the
// verified dump program, which sends its own check of what it sent after the
// data; then the board's halt message must come. A chip's read begins with the
// program deposited, R1, R4 and R5 set and the page typed; the next chip of a run
// types what changed: a new bank's window and page, or the page alone. An
// attempt fails when the check differs, the capture comes short or long, or
// "P" is answered with something else; the chip or setpoint half is then read
// again, the program deposited anew, up to set_attempts() reads in all, and
// then stays in the store marked failed with the reason. A step the typing cannot get
// answered in its three attempts fails the chip at once; a board that answers
// nothing ends the transfer. The board checksum is typed per tick in both ways.
//
// A verified "Считать матобеспечение" reads both setpoint halves after the
// chips, so that one command reads everything the full image holds; a plain one
// reads the chips alone, as the tool always did.
//
// The operator's commands start a transfer and return; from then on only the
// ticks move it on, each given the time of a monotonic clock (the engine never
// sleeps), and the window calls it again by next_due(). A command is refused,
// with the reason for the operator, while another transfer runs or while what
// the board still sends after one is dropped; one whose precondition fails
// otherwise does nothing. A transfer that ends early (cancel(), a lost line,
// another configuration, a time-out) leaves what the board still sends to be
// dropped (odt/line_drain.h). After every command and tick the view hears how
// far the transfer has come (odt/progress_counter.h), when that changed.
//
// The check against a saved image (start_board_check, transfer_check.cpp) is a run of
// its own: the board's program in check mode on each ROM chip and on the setpoint
// block, and a verified read of a part whose CRC differs (odt/board_check.h).
//
// The engine finds the ROM cells of the selected configuration itself, with
// device::mem_map_tags(); the window tells it when the operator selects another.
#pragma once

#include "device/device_store.h"
#include "device/mem_map.h"
#include "image/image_reader.h"
#include "odt/board_check.h"
#include "odt/board_program.h"
#include "odt/console_step.h"
#include "odt/line_drain.h"
#include "odt/progress_counter.h"
#include "odt/script_sender.h"
#include "odt/transfer_view.h"
#include "serial/byte_link.h"

#include <QStringList>

#include <array>
#include <optional>
#include <span>

namespace odt {

inline constexpr int bank_capture_size = device::chip_size;
inline constexpr int setpoint_capture_size = device::setpoint_half_bytes;
// Reads of a chip or setpoint half whose attempts fail, before it is given up as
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
        deposits, // no capture: words typed into the board's memory
        check_chip, // the trailer of the chip of slot(), checked against a saved image
        check_setpoints, // the trailer of the setpoint block, 173000-173040, checked likewise
    };
    // How a verified chip's read begins: the program deposited, with the window
    // and the page; a new bank's window and the page; or the page alone.
    enum class ChipStart { deposit, window, page };
    // Of the last deposits: the steps whose closing keystroke went out, whether
    // every step was answered, and if not, why.
    struct Deposited {
        int steps_closed = 0;
        bool complete = false;
        QString reason;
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
    // Whether a verified read-all reads the setpoint halves after its chips (on
    // unless set otherwise), from the next read-all on.
    void set_read_all_setpoints(bool on) { read_all_setpoints_ = on; }
    // The operator selected configuration `index` (0-21): a running transfer ends.
    void select_configuration(int index);

    // The commands return why they are refused (for the status line), or an empty text.
    //
    // "Считать содержимое банка": the ROM cell carrying `tag`. Needs no open port.
    QString start_bank_read(std::int32_t tag);
    // "Считать матобеспечение": every ROM cell in slot order and, verified, the
    // two setpoint halves (set_read_all_setpoints); or only the parts not
    // finished: not verified, or, when the reads are plain, not loaded.
    QString start_read_all(bool only_unfinished = false);
    // Some parts that a verified read-all reads are verified, and some are not.
    bool partly_verified() const;
    // "Считать содержимое блока уставок 173000-173016" (low) or "173020-173036" (high),
    // verified as the setting says, or as `verified` says.
    QString start_setpoint_read(device::SetpointHalf half);
    QString start_setpoint_read(device::SetpointHalf half, bool verified);
    // Types `steps` into the console, checked, whatever the setting says; a
    // board that answers none of them ends them with the time-out message.
    // Needs an open port. Their outcome: deposited().
    QString start_deposits(ConsoleSteps steps);
    const Deposited &deposited() const { return deposited_; }
    // "Расчитать контрольную сумму банка в ЧПУ": the board sums the cell's bank
    // and page, and its console prints R0 on the terminal screen.
    QString start_board_checksum(std::int32_t tag);
    // "Сверить с образом…": every ROM chip of the configuration and the setpoint block
    // checked against `image`, which must be of the selected configuration; the parts
    // that differ read in full, verified whatever the setting says. Needs an open port.
    QString start_board_check(const image::ImageContents &image);
    // The last check: what it found so far, and whether it went to its end.
    const BoardCheck &board_check() const { return check_; }
    // Why a command would be refused now, or an empty text.
    QString refusal() const;

    // The adapter went away: what runs ends as by a time-out; a read-all run so
    // ended may be resumed. "Прервать": what runs ends at once, the chip being
    // read left not loaded; checked typing first cleans up what a step left half
    // typed. Both do nothing when idle.
    void line_lost();
    void cancel();
    // The adapter is back: what the board still sends is dropped until the line
    // has been quiet for a while from now on.
    void line_back();
    // A read-all run that a lost line ended, and nothing started since; taken up
    // again with its chips not yet finished.
    bool resumable() const { return resumable_; }
    QString resume_read_all();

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
    void take_outcome();
    void on_capturing(const std::uint8_t *bytes, int n, TransferTime now);
    void complete(const std::uint8_t *bytes, int n, TransferTime now);
    void type_due(TransferTime now);
    void capture_cut_short();
    void time_out(const QString &text);
    void stop_transfer();
    void end_transfer();
    TransferTime last_activity() const;
    void store_bytes(const std::uint8_t *bytes, int count);
    void copy_part(std::span<std::uint8_t> part, int part_start, const std::uint8_t *bytes, int count);
    std::span<std::uint8_t> capture_target();
    int capture_size() const;
    bool is_chip_capture() const;
    // The setpoint restore's words are being typed.
    bool depositing() const { return target_ == Target::deposits && sender_.busy() && sender_.checked(); }
    void report_capture();
    void report_progress();

    // What a finished capture leaves, and the run (transfer_finish.cpp).
    void finish_capture();
    void finish_chip();
    void finish_setpoints();
    QString check_of_capture();
    void halt_came();
    void attempt_failed(const QString &reason, bool drain);
    void give_up(const QString &reason);
    void read_again();
    void continue_run();
    void read_run_half(device::SetpointHalf half, ChipStart start);
    std::optional<device::SetpointHalf> next_run_half(
        std::optional<device::SetpointHalf> after, bool only_unfinished, bool checking) const;
    int next_run_slot(int from, bool only_unfinished, bool checking) const;
    ChipStart run_chip_start(int previous, int next) const;
    int later_start_keystrokes() const;
    void report_results();

    // The check against an image (transfer_check.cpp).
    bool is_check_capture() const;
    void begin_check_part();
    void begin_check_run();
    ConsoleSteps program_run(ProgramMode mode);
    void finish_check_run();
    void start_full_read();
    void full_read_ended(const QString &failure);
    void check_gave_up(const QString &reason);
    void part_decided(bool quick);
    TransferProgress check_progress() const;

    // Starting one (transfer_commands.cpp).
    void begin_transfer(int chips, int halves);
    void begin_chip_read(int slot, ChipStart start);
    void begin_setpoint_read(ChipStart start = ChipStart::deposit);
    static ConsoleSteps chip_steps(std::int32_t tag, ChipStart start);
    static ConsoleSteps setpoint_steps(const ProgramWindow &window, ChipStart start);
    static ProgramWindow half_window(device::SetpointHalf half);
    void prepare_bank(std::int32_t tag);
    void start_typing(const char16_t *program, ScriptSender::Step first);
    void start_steps(ConsoleSteps steps);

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
    // Verified: the window the program walks, and the trailer it sends after the data.
    ProgramWindow window_;
    std::array<std::uint8_t, trailer_size> trailer_{};
    TransferTime last_tick_{};

    bool verified_ = false;
    int attempts_ = verified_attempts;
    bool checking_ = false;
    int attempt_ = 0;
    // Verified: the capture came whole, and what its check found wrong (empty: nothing).
    bool captured_whole_ = false;
    QString capture_fault_;
    // The next chip's read deposits the program anew: the last one failed.
    bool deposit_next_ = false;
    // "Прервать" waits for the typing to clean up what it left half typed.
    bool cancelled_ = false;
    Deposited deposited_;
    // The read-all run under way: whether it skips finished parts.
    bool only_unfinished_ = false;
    bool reading_all_ = false; // the transfer under way is "Считать матобеспечение"
    bool read_all_setpoints_ = true;
    bool resumable_ = false;
    QStringList failed_; // what the transfer gave up as failed, by name and reason
    // The check against an image under way (or the last one), and what the board holds of
    // the program: nothing known when it may have to be deposited anew.
    bool in_check_ = false;
    BoardCheck check_;
    std::optional<ProgramState> on_board_;

    std::array<std::uint8_t, serial::read_chunk> receive_buffer_{};
};

} // namespace odt
