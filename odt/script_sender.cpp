#include "odt/script_sender.h"

#include <algorithm>

namespace odt {

namespace {

int script_length(const char16_t *script)
{
    return script ? static_cast<int>(std::char_traits<char16_t>::length(script)) : 0;
}

} // namespace

ScriptSender::ScriptSender(serial::ByteLink &link)
    : link_(link)
{
}

void ScriptSender::select_bank(int bank, int page)
{
    set_bank_range(scripts_, bank);
    page_script_ = set_page_select(scripts_, bank, page);
}

void ScriptSender::select_range(std::uint16_t start, std::uint16_t end)
{
    set_address_range(scripts_, start, end);
}

void ScriptSender::type_program(const char16_t *program, Step first)
{
    stop();
    program_ = program;
    script_pos_ = 0;
    step_ = first;
    status_ = Status::typing;
    next_tick_ = TransferTime{};
}

void ScriptSender::type_steps(ConsoleSteps steps, TransferTime last_activity)
{
    stop();
    step_ = Step::checked;
    halting_ = false;
    checked_.start(std::move(steps), last_activity);
}

void ScriptSender::abandon(TransferTime now)
{
    if (checked())
        checked_.abandon(now);
}

void ScriptSender::stop()
{
    if (checked())
        checked_.interrupt();
    halting_ = false;
    step_ = Step::idle;
    status_ = Status::idle;
}

ScriptSender::Status ScriptSender::status() const
{
    if (!checked())
        return status_;
    switch (checked_.status()) {
    case CheckedTyping::Status::idle:
        return Status::idle;
    case CheckedTyping::Status::typing:
        return halting_ ? Status::awaiting_halt : Status::typing;
    case CheckedTyping::Status::started:
        return Status::started;
    case CheckedTyping::Status::done:
        return Status::done;
    case CheckedTyping::Status::failed:
    case CheckedTyping::Status::start_unconfirmed:
        return Status::failed;
    case CheckedTyping::Status::silent:
        return Status::silent;
    }
    return Status::idle;
}

ScriptSender::Sent ScriptSender::type_due(TransferTime now)
{
    if (checked())
        return send_checked(now);
    if (step_ == Step::idle || now < next_tick_)
        return Sent::nothing;
    next_tick_ = now + poll_interval;
    switch (step_) {
    case Step::idle:
    case Step::checked:
        return Sent::nothing;
    case Step::r1:
        return send_string(scripts_.r1_cmd, Step::r4, now);
    case Step::r4:
        return send_string(scripts_.r4_cmd, Step::page, now);
    case Step::page:
        // No page command before the first bank operation: a setpoint read goes
        // straight on, at the cost of one silent tick.
        if (page_script_ == nullptr) {
            step_ = Step::program;
            script_pos_ = 0;
            return Sent::nothing;
        }
        return send_string(page_script_, Step::program, now);
    case Step::program:
        return send_program(now);
    case Step::show_r0: {
        const Sent sent = send_string(OdtScripts::show_r0_cmd, Step::idle, now);
        return step_ == Step::idle ? Sent::finished : sent;
    }
    }
    return Sent::nothing;
}

// One character a step; the step that meets the NUL writes nothing and moves on.
ScriptSender::Sent ScriptSender::send_string(const char16_t *text, Step next, TransferTime now)
{
    const char16_t c = text[script_pos_];
    if (c == u'\0') {
        step_ = next;
        script_pos_ = 0;
        if (next == Step::idle)
            status_ = Status::idle;
        return Sent::nothing;
    }
    type_byte(script_byte(c), now);
    ++script_pos_;
    return Sent::keystroke;
}

// The program script ends on the step that writes its last byte.
ScriptSender::Sent ScriptSender::send_program(TransferTime now)
{
    type_byte(script_byte(program_[script_pos_]), now);
    ++script_pos_;
    if (program_[script_pos_] != u'\0')
        return Sent::keystroke;
    script_pos_ = 0;
    if (ends_in_capture(program_)) {
        step_ = Step::idle;
        status_ = Status::awaiting_start;
    } else {
        step_ = Step::show_r0;
    }
    return Sent::keystroke;
}

ScriptSender::Sent ScriptSender::send_checked(TransferTime now)
{
    const std::optional<std::uint8_t> key = checked_.keystroke(now);
    if (!key)
        return Sent::nothing;
    type_byte(*key, now);
    return Sent::keystroke;
}

void ScriptSender::type_byte(std::uint8_t byte, TransferTime now)
{
    link_.write_byte(byte);
    last_typed_ = now;
}

// While a program runs, its output is no answer to anything typed.
int ScriptSender::heard(const std::uint8_t *bytes, int count, TransferTime now)
{
    if (checked())
        return checked_.heard(bytes, count, now);
    if (status_ != Status::awaiting_start)
        return count;
    const std::uint8_t *marker = std::find(bytes, bytes + count, start_marker);
    if (marker == bytes + count)
        return count;
    status_ = Status::started;
    return static_cast<int>(marker - bytes) + 1;
}

void ScriptSender::program_ended(TransferTime now, std::uint16_t pc, const std::uint8_t *after, int count)
{
    if (!checked()) {
        if (status_ == Status::started)
            status_ = Status::idle;
        return;
    }
    halting_ = true;
    checked_.await_halt(pc, now);
    if (count > 0)
        checked_.heard(after, count, now);
}

// The "P" is answered 3 s after it was typed at most, whatever else the line
// brings meanwhile.
bool ScriptSender::unanswered(TransferTime now) const
{
    return status() == Status::awaiting_start && now - last_typed_ > marker_patience;
}

TransferTime ScriptSender::next_due() const
{
    if (checked())
        return checked_.next_due();
    if (status_ == Status::awaiting_start)
        return last_typed_ + marker_patience + TransferTime(1);
    return step_ == Step::idle ? never_due : next_tick_;
}

int ScriptSender::keystrokes_left() const
{
    int left = 0;
    switch (step_) {
    case Step::r1:
        left += script_length(scripts_.r1_cmd) - script_pos_;
        [[fallthrough]];
    case Step::r4:
        left += script_length(scripts_.r4_cmd) - (step_ == Step::r4 ? script_pos_ : 0);
        [[fallthrough]];
    case Step::page:
        left += script_length(page_script_) - (step_ == Step::page ? script_pos_ : 0);
        [[fallthrough]];
    case Step::program:
        left += script_length(program_) - (step_ == Step::program ? script_pos_ : 0);
        break;
    case Step::show_r0:
        left += script_length(OdtScripts::show_r0_cmd) - script_pos_;
        break;
    case Step::checked:
        left = checked_.keystrokes_left();
        break;
    case Step::idle:
        break;
    }
    return left;
}

int ScriptSender::start_keystrokes(const char16_t *program, Step first) const
{
    int keystrokes = script_length(program) + script_length(page_script_);
    if (first == Step::r1)
        keystrokes += script_length(scripts_.r1_cmd) + script_length(scripts_.r4_cmd);
    return keystrokes;
}

} // namespace odt
