// When the next keystroke of a script may go to the board.
//
// Per tick, the plain pace: a keystroke on every poll tick, 50 ms apart, and a
// send step that meets a script's NUL takes its tick as well.
//
// Echo-paced: as soon as the board has answered the last keystroke, and never
// sooner. The console reads a character, prints its answer and only then reads
// the next; its receiver holds one character, and a second one that comes while
// it is still printing is lost. So the next keystroke waits for the whole
// answer to the last one: its echo, and after the echo of "/" or LF also the
// blank that ends the location the console then prints, after CR the prompt
// "@". A keystroke that would go when only a part of the answer is in could be
// answered by the rest of the old one, look echoed, and let a second keystroke
// follow it into the busy console. Then the line must have stayed quiet for the
// settle time. Knowing where an answer ends, not only that the line went quiet,
// keeps this right when a USB adapter hands the answer over in bursts with
// quiet gaps of up to 16 ms in the middle. If the answer does not come, the
// keystroke goes 50 ms after the last one, as the per-tick pace would send it.
//
// The first keystroke of a script waits for a quiet line too, and after a
// capture for the prompt that ends the board's halt message.
//
// Answered: echo-paced without the fallback, for keystrokes that change the
// board's memory. The next one waits for the whole answer however long it
// takes; a board that has not answered for answer_patience is overdue.
#pragma once

#include "odt/transfer_time.h"

#include <cstdint>

namespace odt {

// Quiet after an answer before the next keystroke. A printing console sends a
// character every 1.04 ms at 9600 baud, so a gap of almost two of them means
// it has stopped; the answer's known last character has come by then, and the
// settle time only keeps a stray late character (a board that prints more than
// the three dialects do) from meeting the next keystroke. Each keystroke pays it,
// about 600 of them in a read-all of 16 chips, so it is kept short.
inline constexpr TransferTime settle_time = std::chrono::milliseconds(1);
// How long an answered keystroke may wait for its answer: as long as a capture
// waits for the board's next byte.
inline constexpr TransferTime answer_patience = capture_silence;

class TypingPace {
public:
    enum class Mode { per_tick, echo, answered };

    // A script starts: its first keystroke is due at the next tick, or, echo-paced,
    // once the line is quiet.
    void start(Mode mode);
    Mode mode() const { return mode_; }
    // Another mode for the next keystrokes, still waiting for what the last
    // keystroke or capture left unanswered; per tick, answers were not followed:
    // as start(mode).
    void go_on(Mode mode);

    // The send step runs at `now` (it types a keystroke or meets a NUL).
    void stepped(TransferTime now);
    // A keystroke went out at `now`.
    void typed(std::uint8_t byte, TransferTime now);
    // A capture ended at `now`: the board's halt message follows, up to its prompt.
    void await_prompt(TransferTime now);
    // The board's bytes, shown on the terminal.
    void heard(const std::uint8_t *bytes, int count);

    // Whether the next keystroke may go at `now`; the line was last heard at `last_heard`.
    bool due(TransferTime now, TransferTime last_heard);
    // When it will be, if nothing more comes; answered and unanswered: when it is overdue.
    TransferTime next_due(TransferTime last_heard) const;
    // Answered: the last keystroke's answer has not come within answer_patience.
    bool overdue(TransferTime now) const;

private:
    // What ends the answer that the pace waits for.
    enum class Closing { none, blank_or_prompt, prompt };

    bool answered() const { return !echo_awaited_ && closing_ == Closing::none; }

    Mode mode_ = Mode::per_tick;
    TransferTime next_tick_{}; // per tick
    bool fresh_ = true; // nothing typed since start(): the fallback runs from the first look
    TransferTime typed_at_{};
    bool echo_awaited_ = false;
    std::uint8_t echo_ = 0; // the last keystroke with bit 7 cleared, as the console echoes it
    Closing closing_ = Closing::none;
};

} // namespace odt
