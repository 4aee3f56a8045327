// Types the ODT scripts into the board's console, one byte over the line when
// one is due. Two ways:
//
//   plain     the scripts of odt/odt_scripts.h, a byte on every 50 ms poll tick,
//             as the tool always typed them: R1 and R4 (the window the program
//             walks), the page command of the bank, the program itself; a dump
//             program ends in its "P", the checksum program is followed by the
//             command that shows R0. A send step that meets a script's NUL takes
//             its tick as well.
//   checked   console steps (odt/console_step.h), typed by odt/checked_typing.h:
//             each keystroke once the board has answered the last one, every
//             answer checked, a step that went wrong typed again from a known state.
//
// What the sender promises the engine, however it types:
//   - The engine says what to type: the window (select_bank, select_range) and
//     then type_program(), or type_steps(); a new call replaces what was being
//     typed, and stop() ends it. Then type_due(), on every tick, types a
//     keystroke when one is due and says what it did.
//   - Until a program has started, every byte the board sends goes to heard()
//     before the engine routes it. Once a program that ends in a capture is
//     typed, heard() looks for the echo of its "P": it returns how many bytes
//     came up to and with it, and the status is started. What follows is the
//     program's output, which the sender does not look at until the engine says
//     the program has ended (program_ended), with what came after the output.
//   - unanswered(): the board did not answer a plain program's "P" in time; the
//     engine ends the transfer.
// Checked, the typing also ends by itself (done, failed or silent, below), and
// after a program's output the halt message it must print is awaited too; the
// engine takes the outcome and then stops the sender.
#pragma once

#include "odt/checked_typing.h"
#include "odt/console_step.h"
#include "odt/odt_scripts.h"
#include "odt/transfer_time.h"
#include "serial/byte_link.h"

#include <QString>

#include <cstdint>

namespace odt {

// The echo of the "P" that starts the dump program: the board's first byte
// after it is the program's first byte.
inline constexpr std::uint8_t start_marker = 0x50;

class ScriptSender {
public:
    // The script typed; idle when it types nothing.
    enum class Step { idle, r1, r4, page, program, show_r0, checked };
    enum class Status {
        idle, // nothing to type
        typing,
        awaiting_start, // plain: a dump program is typed, its "P" has not been echoed yet
        started, // the console echoed "P": the program's output follows
        awaiting_halt, // checked: the program's output has ended, its halt message follows
        done, // checked: every step answered, or the halt message came as it must
        failed, // checked: see failure() and program_may_run()
        silent, // checked: the board answered nothing in all attempts at a step
    };
    // What a tick's type_due() did.
    enum class Sent {
        nothing,
        keystroke,
        finished, // plain: the step after the checksum's R0 command
    };

    explicit ScriptSender(serial::ByteLink &link);
    ScriptSender(const ScriptSender &) = delete;
    ScriptSender &operator=(const ScriptSender &) = delete;

    // Plain. The window of the next program: bank `bank` (R1, R4) and its page
    // command; or the words from `start` up to `end`, excluded, with the page
    // command of the last bank, if any.
    void select_bank(int bank, int page);
    void select_range(std::uint16_t start, std::uint16_t end);
    // Types `program` from step `first` on, a keystroke a tick.
    void type_program(const char16_t *program, Step first);

    // Checked: types `steps`, the first keystroke once the line has been quiet
    // since `last_activity` (the last byte heard or typed) for quiet_line.
    void type_steps(ConsoleSteps steps, TransferTime last_activity);
    // Checked: "Прервать" at `now`. What the step under way left half typed is
    // cleaned up first; the status turns failed once the console is at its prompt.
    void abandon(TransferTime now);

    // Types nothing more. Checked, what the step under way left half typed is
    // owed to the console: the next steps begin by cleaning it up.
    void stop();

    // Types a keystroke if one is due at `now`.
    Sent type_due(TransferTime now);
    // The board's bytes at `now`: returns how many are the console's; see above.
    int heard(const std::uint8_t *bytes, int count, TransferTime now);
    // The program's output ended at `now`, and `count` bytes came after it. Plain,
    // the typing is over; checked, the halt message with the program's PC `pc`
    // must come next, and the status is awaiting_halt until it has.
    void program_ended(TransferTime now, std::uint16_t pc, const std::uint8_t *after, int count);
    bool unanswered(TransferTime now) const;
    // When type_due() or unanswered() may next have news if nothing is heard, or never_due.
    TransferTime next_due() const;

    Status status() const;
    // Typing, or waiting for the program it typed to start, or for its halt message.
    bool busy() const
    {
        const Status now = status();
        return now == Status::typing || now == Status::awaiting_start || now == Status::awaiting_halt;
    }
    Step step() const { return step_; }
    bool checked() const { return step_ == Step::checked; }
    // Checked and failed: why, for the operator; and whether the program may be
    // running ("P" answered with something else), so that the line must fall quiet.
    QString failure() const { return checked_.failure(); }
    bool program_may_run() const { return checked_.status() == CheckedTyping::Status::start_unconfirmed; }
    // Checked: the halt message of a program was awaited when the typing ended.
    bool halt_awaited() const { return halting_; }
    // Checked: the steps whose closing keystroke has gone out, and the steps typed again.
    int steps_closed() const { return checked_.closed(); }
    int retries() const { return checked_.retries(); }
    // Plain: the character of the current script that the next typing step sends.
    int script_pos() const { return script_pos_; }
    // Plain: the program of the transfer, and the page command sent before it
    // (null before the first bank).
    const char16_t *program() const { return program_; }
    const char16_t *page_script() const { return page_script_; }
    const OdtScripts &scripts() const { return scripts_; }
    TransferTime last_typed() const { return last_typed_; }

    // Keystrokes still to type of the program or steps under way.
    int keystrokes_left() const;
    // Plain: keystrokes that start `program` from `first` with the page command
    // selected now (as long in every bank).
    int start_keystrokes(const char16_t *program, Step first) const;

private:
    Sent send_string(const char16_t *text, Step next, TransferTime now);
    Sent send_program(TransferTime now);
    Sent send_checked(TransferTime now);
    void type_byte(std::uint8_t byte, TransferTime now);

    serial::ByteLink &link_;
    OdtScripts scripts_;
    // Plain.
    Status status_ = Status::idle;
    const char16_t *program_ = nullptr;
    const char16_t *page_script_ = nullptr;
    int script_pos_ = 0;
    TransferTime next_tick_{};
    // Both.
    Step step_ = Step::idle; // idle unless typing
    TransferTime last_typed_{};
    // Checked.
    CheckedTyping checked_;
    bool halting_ = false; // the halt message is awaited
};

} // namespace odt
