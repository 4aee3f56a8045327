// Typing a verified script into the board's console with nothing typed blind.
// Each keystroke goes once the console has answered the last one in full, and
// the answer must be the one the console gives (odt/console_answer.h): a wrong
// answer, or none, stops the step. The line is then let fall quiet and the step
// is typed again, from a state that the console's own rules make known:
//
//   - the value typed keeps only the low 16 bits of the digits, so six digits
//     typed again replace whatever arrived before them, an address's as a value's;
//   - "/" after digits opens that location and deposits nothing, whatever was
//     open or pending before it;
//   - so a memory word is typed again as its six-digit address, "/", its six
//     digits and the close: no closing keystroke ever follows digits that were
//     not all echoed, and no word gets a value that is neither the old nor the
//     new one.
//
// A register's step that went wrong in "Rn/" may leave the console waiting for a
// register's digit; it is probed with "S" first, which either selects the PS
// (then opened and closed without a digit) or is thrown away. Three attempts at
// one step, then the typing fails with the reason, and the console is brought
// back to its prompt with nothing pending: whatever location the step had open is
// opened again and closed with no digit typed. A board that cannot be brought
// back (silent) is cleaned up before the next script's first step.
#pragma once

#include "odt/console_answer.h"
#include "odt/console_step.h"
#include "odt/transfer_time.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace odt {

// Quiet before a script's first keystroke and before a step is typed again:
// twenty characters' time at 9600 baud. A console that prints sends a character
// every 1.04 ms, and a USB adapter holds bytes back 16 ms at most.
inline constexpr TransferTime quiet_line = std::chrono::microseconds(20 * 1042);
// A keystroke whose answer has not come, or has stopped coming, for this long
// is unanswered: a lost keystroke, a lost echo, or a board that fell silent.
inline constexpr TransferTime keystroke_patience = std::chrono::milliseconds(250);
// After a wrong answer a board may go on sending (a program started that was not
// meant to): the typing waits this long for a quiet line, then gives up.
inline constexpr TransferTime runaway_patience = std::chrono::seconds(10);
// Attempts at one step before the typing fails.
inline constexpr int step_attempts = 3;

class CheckedTyping {
public:
    enum class Status {
        idle, // nothing to type
        typing,
        started, // the console echoed "P": what follows is the program's
        done, // every step answered, or the halt message awaited came
        failed, // a step failed its attempts, or the board would not stop sending
        silent, // the board answered nothing in all attempts at a step
        // "P" was answered with something else: its echo was lost, and what came may
        // be the program's output. Not typed again: the caller lets the line fall quiet.
        start_unconfirmed,
    };

    // Types `steps`, the first once the line has been quiet for quiet_line since
    // `last_activity`, the last byte heard or typed; a clean-up owed goes first.
    void start(ConsoleSteps steps, TransferTime last_activity);
    // After a program's capture: its halt message, with the PC `pc`, must come next.
    void await_halt(std::uint16_t pc, TransferTime now);
    // Stops; what the current step left half typed is cleaned up first, so the
    // status turns failed once the console is back at its prompt (at once when
    // nothing is half typed).
    void abandon(TransferTime now);
    // Stops at once: the line has gone. What the step left half typed is owed to
    // the console as a clean-up before the next script.
    void interrupt();

    // The board's bytes at `now`: returns how many the typing took; after the
    // echo of "P" the rest are the program's output.
    int heard(const std::uint8_t *bytes, int count, TransferTime now);
    // The keystroke due at `now`, if any; the caller types it at once.
    std::optional<std::uint8_t> keystroke(TransferTime now);
    // When keystroke() may give one or a time-out falls due, if nothing is heard
    // meanwhile; never_due when nothing waits.
    TransferTime next_due() const;

    Status status() const { return status_; }
    bool busy() const { return status_ == Status::typing; }
    // Why the typing failed, for the operator.
    QString failure() const { return failure_; }
    // The step being typed (index into the steps), and its attempt, from 1.
    int step() const { return static_cast<int>(step_); }
    int attempt() const { return attempt_; }
    // The steps whose closing keystroke has gone to the board, in one attempt or
    // another: from the first on, each may have done its work.
    int closed() const { return closed_; }
    // Keystrokes typed since start(), and steps typed again.
    int typed() const { return typed_; }
    int retries() const { return retries_; }
    // Whether a clean-up is owed to the console before the next script.
    bool owes_cleanup() const { return !cleanup_.empty(); }
    // Keystrokes still to type if every answer comes as it should.
    int keystrokes_left() const;
    // The keystrokes of `steps` typed once each, as few digits as will do.
    static int keystrokes(const ConsoleSteps &steps);

private:
    struct Key {
        std::uint8_t byte;
        Ask ask;
        std::uint16_t address; // next_location: the word LF opens
        bool probe; // no answer awaited: what comes is looked at once the line is quiet
    };
    enum class Mode { quiet, ready, answer, probe, halt };

    std::vector<Key> step_keys() const;
    static std::vector<Key> keys_of(const ConsoleStep &step, bool first);
    static void add_value_keys(std::vector<Key> &keys, const ConsoleStep &step, bool short_form);
    bool starting() const;
    void answered();
    void wrong(const QString &reason, TransferTime now);
    void settled(TransferTime now);
    void finish(Status status, const QString &reason = {});
    std::vector<Key> cleanup_keys() const;

    ConsoleSteps steps_;
    std::size_t step_ = 0;
    int attempt_ = 0;
    std::vector<Key> keys_;
    std::size_t next_key_ = 0;
    std::vector<Key> cleanup_;
    bool cleaning_ = false;
    bool abandoning_ = false;
    Mode mode_ = Mode::quiet;
    Status status_ = Status::idle;
    ConsoleAnswer answer_;
    TransferTime quiet_from_{}; // the line's last byte or keystroke
    TransferTime wrong_at_{}; // when the step's answer went wrong
    TransferTime typed_at_{};
    std::vector<std::uint8_t> after_wrong_; // what came once the answer went wrong
    bool heard_since_wrong_ = false;
    bool probe_selected_ps_ = false;
    QString failure_;
    QString reason_;
    int typed_ = 0;
    int retries_ = 0;
    int closed_ = 0;
};

} // namespace odt
