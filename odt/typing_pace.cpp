#include "odt/typing_pace.h"

namespace odt {

void TypingPace::start(Mode mode)
{
    mode_ = mode;
    next_tick_ = TransferTime{};
    fresh_ = true;
    echo_awaited_ = false;
    closing_ = Closing::none;
}

void TypingPace::go_on(Mode mode)
{
    if (mode_ == Mode::per_tick)
        start(mode);
    mode_ = mode;
}

void TypingPace::stepped(TransferTime now)
{
    if (mode_ == Mode::per_tick)
        next_tick_ = now + poll_interval;
}

void TypingPace::typed(std::uint8_t byte, TransferTime now)
{
    fresh_ = false;
    typed_at_ = now;
    echo_awaited_ = true;
    echo_ = byte & 0x7F;
    switch (echo_) {
    case '/':
    case '\n':
        closing_ = Closing::blank_or_prompt;
        return;
    case '\r':
        closing_ = Closing::prompt;
        return;
    default:
        closing_ = Closing::none;
        return;
    }
}

void TypingPace::await_prompt(TransferTime now)
{
    fresh_ = false;
    typed_at_ = now;
    echo_awaited_ = false;
    closing_ = Closing::prompt;
}

void TypingPace::heard(const std::uint8_t *bytes, int count)
{
    if (mode_ == Mode::per_tick)
        return;
    for (int i = 0; i < count && !answered(); ++i) {
        const std::uint8_t c = bytes[i] & 0x7F;
        if (echo_awaited_) {
            echo_awaited_ = c != echo_;
        } else if (c == '@' || (c == ' ' && closing_ == Closing::blank_or_prompt)) {
            closing_ = Closing::none;
        }
    }
}

bool TypingPace::due(TransferTime now, TransferTime last_heard)
{
    if (mode_ != Mode::per_tick && fresh_) {
        // The plain pace bounds the wait for a quiet line as it bounds the wait for an answer.
        fresh_ = false;
        typed_at_ = now;
    }
    if (mode_ == Mode::answered && !answered())
        return false;
    return now >= next_due(last_heard);
}

bool TypingPace::overdue(TransferTime now) const
{
    return mode_ == Mode::answered && !fresh_ && !answered() && now - typed_at_ > answer_patience;
}

TransferTime TypingPace::next_due(TransferTime last_heard) const
{
    if (mode_ == Mode::per_tick)
        return next_tick_;
    if (fresh_)
        return TransferTime{};
    if (mode_ == Mode::answered)
        return answered() ? last_heard + settle_time : typed_at_ + answer_patience + TransferTime(1);
    const TransferTime fallback = typed_at_ + poll_interval;
    return answered() ? std::min(fallback, last_heard + settle_time) : fallback;
}

} // namespace odt
