/*
 * Types console steps one key at a time and holds each next key back until the console has
 * answered the last one as expected. The caller asks keystroke() for the byte to send, passes what
 * arrives to heard(), and uses next_due() to know when to ask again; the object keeps no timer of
 * its own. The mode says what is being waited for, and the status whether work goes on. After a
 * wrong answer the line must fall quiet before the step is typed again, and a location that may be
 * left open is closed by a clean-up, which can be carried over into the next start().
 */
#include "odt/checked_typing.h"

#include <algorithm>

namespace odt {

namespace {

// Carriage return with its top bit set: 0x8D without bit 7 is 0x0D.
constexpr std::uint8_t cr = 0x8D;
constexpr std::uint8_t lf = 0x0A;

bool is_prefix(std::uint8_t byte)
{
    // The comparison ignores bit 7, so 0xD2 counts as "R" just as 0x52 does.
    const int c = byte & 0x7F;
    return c == 'R' || c == '$';
}

} // namespace

void CheckedTyping::start(ConsoleSteps steps, TransferTime last_activity)
{
    steps_ = std::move(steps);
    step_ = 0;
    attempt_ = 1;
    typed_ = 0;
    retries_ = 0;
    closed_ = 0;
    failure_.clear();
    reason_.clear();
    abandoning_ = false;
    heard_since_wrong_ = false;
    after_wrong_.clear();
    status_ = Status::typing;
    mode_ = Mode::quiet;
    // Silence before the call counts: if the line has been still for quiet_line already, the first
    // keystroke goes out at once.
    quiet_from_ = last_activity;
    wrong_at_ = last_activity;
    // cleanup_ is the one thing not reset above. An earlier run that was interrupted or failed may
    // have left a location open, and closing it comes before the first new step, whose first
    // digits could otherwise join what is pending.
    cleaning_ = !cleanup_.empty();
    keys_ = cleaning_ ? cleanup_ : step_keys();
    next_key_ = 0;
    if (steps_.empty() && !cleaning_)
        finish(Status::done);
}

// Meant for after Status::started, once the program's data has been taken: it puts the object back
// to typing, though no key is sent, so that heard() matches the halt message against pc. The
// patience runs from now and again from each byte heard.
void CheckedTyping::await_halt(std::uint16_t pc, TransferTime now)
{
    status_ = Status::typing;
    mode_ = Mode::halt;
    answer_ = ConsoleAnswer(0, Ask::halt, pc);
    typed_at_ = now;
    quiet_from_ = now;
}

void CheckedTyping::abandon(TransferTime now)
{
    if (status_ != Status::typing)
        return;
    reason_ = QStringLiteral("прервано");
    // Keys of this attempt, or an earlier attempt, may have left the location open with digits
    // pending. Prompt and start steps open nothing, so they can be dropped at once.
    const bool half_typed = mode_ != Mode::halt && !cleaning_ && (next_key_ > 0 || attempt_ > 1)
        && step_ < steps_.size() && steps_[step_].kind == ConsoleStep::Kind::set;
    if (!half_typed && !cleaning_) {
        finish(Status::failed, reason_);
        return;
    }
    // This flag makes answered() end with the failure once the clean-up is through, where it would
    // otherwise go on with the current step.
    abandoning_ = true;
    if (!cleaning_) {
        cleanup_ = cleanup_keys();
        cleaning_ = true;
        keys_ = cleanup_;
        next_key_ = 0;
    }
    // An answer on its way is let come: the clean-up starts on a quiet line.
    if (mode_ != Mode::answer && mode_ != Mode::probe) {
        mode_ = Mode::quiet;
        // Recent traffic still holds the clean-up back, while a line silent for quiet_line or
        // longer is ready at the next call.
        quiet_from_ = std::max(quiet_from_, now - quiet_line);
    }
}

void CheckedTyping::interrupt()
{
    // Nothing is typed here; the clean-up is only written down for the next start(). If one was
    // already under way, cleanup_ still holds it whole and is left alone.
    if (status_ == Status::typing && mode_ != Mode::halt && !cleaning_ && (next_key_ > 0 || attempt_ > 1)
        && step_ < steps_.size() && steps_[step_].kind == ConsoleStep::Kind::set)
        cleanup_ = cleanup_keys();
    status_ = Status::idle;
}

// Returns how many bytes were taken. That is the whole count except when "P" has just been
// confirmed: if its echo is the first of five bytes, 1 is returned, and the other four are the
// program's output, for the caller to read.
int CheckedTyping::heard(const std::uint8_t *bytes, int count, TransferTime now)
{
    if (status_ != Status::typing)
        return count;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        quiet_from_ = now;
        heard_since_wrong_ = true;
        switch (mode_) {
        case Mode::answer:
        case Mode::halt:
            switch (answer_.hear(byte)) {
            case ConsoleAnswer::Verdict::incomplete:
                break;
            case ConsoleAnswer::Verdict::complete:
                answered();
                if (status_ == Status::started)
                    return i + 1;
                break;
            case ConsoleAnswer::Verdict::wrong:
                if (starting()) {
                    finish(
                        Status::start_unconfirmed, QStringLiteral("консоль не подтвердила запуск программы"));
                    return count;
                }
                wrong(QStringLiteral("консоль ответила не так, как ожидалось"), now);
                // Added after the call because wrong() empties the list; the other way round, the
                // byte that gave the error away would be lost to the prefix search in settled().
                after_wrong_.push_back(byte);
                break;
            }
            break;
        case Mode::ready:
            // Between an answer and the next key the console has nothing to send, so a byte here
            // means that the two are out of step, and the current step is treated as gone wrong.
            wrong(QStringLiteral("консоль передала то, о чём её не спрашивали"), now);
            after_wrong_.push_back(byte);
            break;
        case Mode::quiet:
        case Mode::probe:
            after_wrong_.push_back(byte);
            break;
        }
        if (status_ != Status::typing)
            return count;
    }
    return count;
}

// Time-outs are noticed here and nowhere else, so it must be called at next_due() even when no key
// is expected. An empty result means there is nothing to send now.
std::optional<std::uint8_t> CheckedTyping::keystroke(TransferTime now)
{
    if (status_ != Status::typing)
        return std::nullopt;
    switch (mode_) {
    case Mode::answer:
        // Measured from the later of the key and the last byte heard, so a slow answer does not
        // run out while it is still arriving.
        if (now - std::max(typed_at_, quiet_from_) > keystroke_patience)
            wrong(QStringLiteral("консоль не ответила на нажатие"), now);
        return std::nullopt;
    case Mode::halt:
        if (now - quiet_from_ > keystroke_patience)
            finish(Status::failed, QStringLiteral("после данных не пришло сообщение об останове"));
        return std::nullopt;
    case Mode::probe:
        if (now - quiet_from_ < quiet_line)
            return std::nullopt;
        // A lone echo of "S" means that the console was waiting for a register's digit and took
        // the letter as the status word's name. Opening that and closing it with no digit typed
        // leaves it unchanged and brings the prompt back. The two keys go in at next_key_, ahead
        // of the step's own.
        probe_selected_ps_ = after_wrong_.size() == 1 && (after_wrong_[0] & 0x7F) == 'S';
        if (probe_selected_ps_)
            keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(next_key_),
                {Key{'/', Ask::contents, 0, false}, Key{cr, Ask::prompt, 0, false}});
        mode_ = Mode::ready;
        break;
    case Mode::quiet:
        if (now - quiet_from_ < quiet_line) {
            // Each byte heard moves quiet_from_ on, so a board that keeps sending would hold this
            // mode forever; wrong_at_ stays put and bounds the wait.
            if (now - wrong_at_ > runaway_patience)
                finish(Status::failed, QStringLiteral("плата не перестаёт передавать"));
            return std::nullopt;
        }
        // Must come before the key is fetched below, as it can put a probe in front of the list.
        settled(now);
        break;
    case Mode::ready:
        break;
    }
    if (status_ != Status::typing || next_key_ >= keys_.size())
        return std::nullopt;
    const Key key = keys_[next_key_];
    typed_at_ = now;
    quiet_from_ = now;
    ++typed_;
    // Counted when the closing key is sent and not when it is answered, since the console may have
    // stored the word even if its answer is lost.
    if (!cleaning_ && next_key_ + 1 == keys_.size())
        closed_ = std::max(closed_, static_cast<int>(step_) + 1);
    // The answer to a probe is not matched as it comes: its bytes gather in after_wrong_, emptied
    // first, and are judged once the line is quiet. As answered() does not run for it, the key is
    // stepped over here.
    if (key.probe) {
        ++next_key_;
        after_wrong_.clear();
        mode_ = Mode::probe;
    } else {
        answer_ = ConsoleAnswer(key.byte, key.ask, key.address);
        mode_ = Mode::answer;
    }
    return key.byte;
}

TransferTime CheckedTyping::next_due() const
{
    if (status_ != Status::typing)
        return never_due;
    switch (mode_) {
    case Mode::quiet:
    case Mode::probe:
        return quiet_from_ + quiet_line;
    case Mode::ready:
        // A time in the past: the key can go out at once. The patience cases below add one unit
        // because keystroke() asks for strictly more than the patience.
        return TransferTime{};
    case Mode::answer:
        return std::max(typed_at_, quiet_from_) + keystroke_patience + TransferTime(1);
    case Mode::halt:
        return quiet_from_ + keystroke_patience + TransferTime(1);
    }
    return never_due;
}

int CheckedTyping::keystrokes_left() const
{
    if (status_ != Status::typing || mode_ == Mode::halt)
        return 0;
    int left = static_cast<int>(keys_.size() - std::min(next_key_, keys_.size()));
    // A clean-up is typed before the current step, so that step is still to be counted in full;
    // otherwise its remaining keys are already in left. Retries are not foreseen, so the number
    // can rise again.
    const std::size_t after = cleaning_ ? step_ : step_ + 1;
    for (std::size_t step = after; step < steps_.size(); ++step)
        left += static_cast<int>(keys_of(steps_[step], true).size());
    return left;
}

// Counts first attempts without retries. Setting R3 to 700 takes seven: R, 3, /, 7, 0, 0 and CR.
int CheckedTyping::keystrokes(const ConsoleSteps &steps)
{
    int keystrokes = 0;
    for (const ConsoleStep &step : steps)
        keystrokes += static_cast<int>(keys_of(step, true).size());
    return keystrokes;
}

// The answer that went wrong was the one to "P".
bool CheckedTyping::starting() const
{
    return !cleaning_ && step_ < steps_.size() && steps_[step_].kind == ConsoleStep::Kind::start;
}

// The keystrokes of the current step's attempt. The first attempt types as few
// digits as will do; a step typed again opens its location anew with all six
// digits of the address, so that nothing pending from the failed attempt counts.
std::vector<CheckedTyping::Key> CheckedTyping::step_keys() const
{
    return keys_of(steps_[step_], attempt_ == 1);
}

std::vector<CheckedTyping::Key> CheckedTyping::keys_of(const ConsoleStep &step, bool first)
{
    std::vector<Key> keys;
    switch (step.kind) {
    case ConsoleStep::Kind::prompt:
        keys.push_back({cr, Ask::prompt, 0, false});
        break;
    case ConsoleStep::Kind::start:
        keys.push_back({'P', Ask::echo, 0, false});
        break;
    // On a first attempt, a location already opened by the line feed of the step before gets its
    // value alone. Location 200 with value 012706 is otherwise typed as 200/12706, and on a repeat
    // as 000200/012706. A register's location is one digit.
    case ConsoleStep::Kind::set:
        if (step.is_register) {
            keys.push_back({'R', Ask::echo, 0, false});
            keys.push_back({static_cast<std::uint8_t>('0' + step.location), Ask::echo, 0, false});
            keys.push_back({'/', Ask::contents, 0, false});
        } else if (!(first && step.opened)) {
            const QByteArray digits = QByteArray::number(step.location, 8);
            const QByteArray address = first ? digits : digits.rightJustified(6, '0');
            for (char c : address)
                keys.push_back({static_cast<std::uint8_t>(c), Ask::echo, 0, false});
            keys.push_back({'/', Ask::contents, 0, false});
        }
        add_value_keys(keys, step, first);
        break;
    }
    return keys;
}

void CheckedTyping::add_value_keys(std::vector<Key> &keys, const ConsoleStep &step, bool short_form)
{
    const QByteArray digits = QByteArray::number(step.value, 8);
    for (char c : short_form ? digits : digits.rightJustified(6, '0'))
        keys.push_back({static_cast<std::uint8_t>(c), Ask::echo, 0, false});
    // The line feed makes the console open the next word by itself, two bytes on: after 200 it
    // must announce 202, and that address is checked.
    if (step.close_with_lf)
        keys.push_back({lf, Ask::next_location, static_cast<std::uint16_t>(step.location + 2), false});
    else
        keys.push_back({cr, Ask::prompt, 0, false});
}

void CheckedTyping::answered()
{
    if (mode_ == Mode::halt) {
        finish(Status::done);
        return;
    }
    ++next_key_;
    mode_ = Mode::ready;
    if (next_key_ < keys_.size())
        return;
    // Only a clean-up answered to its last key is struck off. Then the failure is reported, if one
    // is waiting, or the current step is typed from its first key.
    if (cleaning_) {
        cleaning_ = false;
        cleanup_.clear();
        if (abandoning_) {
            finish(Status::failed, reason_);
            return;
        }
        keys_ = step_keys();
        next_key_ = 0;
        return;
    }
    // step_ stays on this step and nothing after it is typed; what comes next on the line belongs
    // to the program.
    if (steps_[step_].kind == ConsoleStep::Kind::start) {
        status_ = Status::started;
        return;
    }
    ++step_;
    attempt_ = 1;
    if (step_ == steps_.size()) {
        finish(Status::done);
        return;
    }
    keys_ = step_keys();
    next_key_ = 0;
}

// The step's answer went wrong: the line is let fall quiet, then the step is
// typed again, or given up after its last attempt.
void CheckedTyping::wrong(const QString &reason, TransferTime now)
{
    // Silent: nothing came since the step's first wrong answer, whatever came before.
    if (attempt_ == 1 && !cleaning_)
        heard_since_wrong_ = false;
    reason_ = reason;
    wrong_at_ = now;
    quiet_from_ = now;
    after_wrong_.clear();
    if (mode_ == Mode::halt) {
        finish(Status::failed, QStringLiteral("сообщение об останове не такое, как ожидалось"));
        return;
    }
    // Only a set step can leave a location open; the other kinds fail below without a clean-up.
    const bool step_was_set
        = !cleaning_ && step_ < steps_.size() && steps_[step_].kind == ConsoleStep::Kind::set;
    mode_ = Mode::quiet;
    if (cleaning_) {
        // The clean-up went wrong too: it stays owed.
        finish(heard_since_wrong_ ? Status::failed : Status::silent, reason);
        return;
    }
    ++retries_;
    // The counter goes up before step_keys() looks at it, so the repeat is typed in the long form.
    // A step is typed step_attempts times at most.
    if (++attempt_ <= step_attempts) {
        keys_ = step_keys();
        next_key_ = 0;
        return;
    }
    if (!step_was_set) {
        finish(heard_since_wrong_ ? Status::failed : Status::silent, reason);
        return;
    }
    // The last attempt has failed, but the failure is held back until the location is closed;
    // reason_ keeps its wording for answered() to report.
    cleanup_ = cleanup_keys();
    cleaning_ = true;
    abandoning_ = true;
    keys_ = cleanup_;
    next_key_ = 0;
}

// The line is quiet after a wrong answer: a step that may have left the console
// waiting for a register's digit is probed first.
void CheckedTyping::settled(TransferTime now)
{
    static_cast<void>(now);
    mode_ = Mode::ready;
    const bool prefix_heard = std::any_of(after_wrong_.begin(), after_wrong_.end(), is_prefix);
    const bool register_step
        = step_ < steps_.size() && steps_[step_].kind == ConsoleStep::Kind::set && steps_[step_].is_register;
    // With a register prefix pending, the first digit of an address would be taken as a register's
    // number. The probe goes in only before the first key of a repeat or a clean-up, and not if
    // the list already begins with one.
    if ((attempt_ > 1 || cleaning_) && (register_step || prefix_heard) && next_key_ == 0
        && !(keys_.size() > 0 && keys_[0].probe))
        keys_.insert(keys_.begin(), Key{'S', Ask::echo, 0, true});
}

void CheckedTyping::finish(Status status, const QString &reason)
{
    // The status alone stops the work, as the other methods look at it first. cleanup_ is kept, so
    // a clean-up still owed is there for the next start().
    status_ = status;
    failure_ = reason;
}

// Opens the step's location again and closes it with no digit typed: whatever
// was pending is thrown away and the word keeps what it held.
std::vector<CheckedTyping::Key> CheckedTyping::cleanup_keys() const
{
    std::vector<Key> keys;
    const ConsoleStep &step = steps_[step_];
    // A register's clean-up brings its own probe; for a memory location settled() adds one if a
    // prefix was heard. The current step must be a set step, which the callers make sure of.
    if (step.is_register) {
        keys.push_back({'S', Ask::echo, 0, true});
        keys.push_back({'R', Ask::echo, 0, false});
        keys.push_back({static_cast<std::uint8_t>('0' + step.location), Ask::echo, 0, false});
    } else {
        for (char c : QByteArray::number(step.location, 8).rightJustified(6, '0'))
            keys.push_back({static_cast<std::uint8_t>(c), Ask::echo, 0, false});
    }
    keys.push_back({'/', Ask::contents, 0, false});
    keys.push_back({cr, Ask::prompt, 0, false});
    return keys;
}

} // namespace odt
