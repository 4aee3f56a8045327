#include "sim/console_odt.h"

#include "sim/console_line.h"

namespace sim {

namespace {

constexpr std::uint8_t rubout_char = 0177;
constexpr std::uint16_t psw_t_bit = 020;
// The 055 monitor pads its messages to 16 characters.
constexpr std::string_view bus_error_text = "BUS ERROR       ";

bool is_octal(std::uint8_t c)
{
    return c >= '0' && c <= '7';
}

} // namespace

void ConsoleOdt::enter(
    const std::array<std::uint16_t, 8> &regs, std::uint16_t psw, EntryReason reason, Bus &bus)
{
    regs_ = regs;
    psw_ = psw;
    reason_ = reason;
    close_location();
    leaving_ = Step::Busy;
    const std::uint16_t pc = regs_[7];
    if (dialect_ == Dialect::Lsi11) {
        // The microcode drops whatever was typed while the program ran.
        std::uint16_t discarded = 0;
        bus.read_word(console_rbuf, discarded);
        put("\r\n");
        put_octal(pc);
        last_ = {};
    } else {
        // The ROM continues the current line, and remembers the PC as its
        // current address (the stray-CR quirk of 055 deposits there).
        put(" ");
        put_octal(pc);
        last_ = {Where::Memory, static_cast<std::uint16_t>(pc & ~1u)};
    }
    prompt();
}

ConsoleOdt::Step ConsoleOdt::step(Bus &bus)
{
    std::uint16_t csr = 0;
    if (out_pos_ < out_.size()) {
        if (!bus.read_word(console_xcsr, csr) || !(csr & 0200)) {
            return Step::Idle;
        }
        bus.write_word(console_xbuf, static_cast<std::uint8_t>(out_[out_pos_++]));
        if (out_pos_ == out_.size()) {
            out_.clear();
            out_pos_ = 0;
        }
        return Step::Busy;
    }
    if (leaving_ != Step::Busy) {
        const Step leave = leaving_;
        leaving_ = Step::Busy;
        return leave;
    }
    if (!bus.read_word(console_rcsr, csr) || !(csr & 0200)) {
        return Step::Idle;
    }
    std::uint16_t rbuf = 0;
    bus.read_word(console_rbuf, rbuf);
    type(static_cast<std::uint8_t>(rbuf & 0177), bus);
    return Step::Busy;
}

void ConsoleOdt::type(std::uint8_t c, Bus &bus)
{
    c &= 0177;
    if (named_ == Named::Pending) {
        named_register(c);
        return;
    }
    if (is_octal(c)) {
        digit(c);
        return;
    }
    switch (c) {
    case 'R':
    case '$':
        put(std::string(1, static_cast<char>(c)));
        named_ = Named::Pending;
        return;
    case '/':
        slash(bus);
        return;
    case '\r':
        carriage_return(bus);
        return;
    case '\n':
        line_feed(bus);
        return;
    case '^':
    case '@':
    case '_':
        step_location(c, bus);
        return;
    case 'G':
        go();
        return;
    case 'P':
        proceed();
        return;
    case 'M':
        show_reason();
        return;
    case ';':
        put(";");
        if (rom()) {
            clear_value();
        }
        return;
    case rubout_char:
        rubout();
        return;
    default:
        invalid(c);
        return;
    }
}

void ConsoleOdt::put_octal(std::uint16_t value)
{
    for (int shift = 15; shift >= 0; shift -= 3) {
        out_ += static_cast<char>('0' + ((value >> shift) & 7));
    }
}

void ConsoleOdt::prompt()
{
    put(dialect_ == Dialect::Rom279 ? "\r\n\x0F@" : "\r\n@");
}

// 055 swallows what it does not know; the others echo it and complain.
void ConsoleOdt::invalid(std::uint8_t c)
{
    if (dialect_ == Dialect::Rom055) {
        return;
    }
    out_ += static_cast<char>(c);
    put("?");
    prompt();
    close_location();
}

void ConsoleOdt::clear_value()
{
    value_ = 0;
    digits_ = 0;
}

void ConsoleOdt::close_location()
{
    open_ = {};
    named_ = Named::None;
    clear_value();
}

void ConsoleOdt::digit(std::uint8_t c)
{
    out_ += static_cast<char>(c);
    if (named_ == Named::Register) {
        named_register_ = c - '0';
        return;
    }
    value_ = static_cast<std::uint16_t>(value_ * 8 + (c - '0'));
    ++digits_;
}

void ConsoleOdt::named_register(std::uint8_t c)
{
    if (is_octal(c)) {
        out_ += static_cast<char>(c);
        named_ = Named::Register;
        named_register_ = c - '0';
    } else if (c == 'S') {
        put("S");
        named_ = Named::Psw;
    } else if (dialect_ != Dialect::Rom055) {
        named_ = Named::None;
        invalid(c);
    }
    // 055 swallows the character and still waits for the register digit.
}

void ConsoleOdt::slash(Bus &bus)
{
    put("/");
    if (named_ == Named::Register) {
        open({Where::Register, static_cast<std::uint16_t>(named_register_)}, bus);
    } else if (named_ == Named::Psw) {
        open({Where::Psw, 0}, bus);
    } else if (digits_ > 0) {
        open({Where::Memory, static_cast<std::uint16_t>(value_ & ~1u)}, bus);
    } else if (last_.where != Where::None) {
        open(last_, bus);
    } else {
        put("?");
        prompt();
        close_location();
    }
}

void ConsoleOdt::carriage_return(Bus &bus)
{
    switch (dialect_) {
    case Dialect::Lsi11:
        if (open_.where == Where::None) {
            put("\r?");
        } else {
            put("\r");
            deposit(bus);
        }
        break;
    case Dialect::Rom055:
        if (open_.where != Where::None) {
            deposit(bus);
        } else if (digits_ > 0 && last_.where != Where::None) {
            store(last_, value_, bus); // the 055 quirk: a closed location still takes the value
        }
        break;
    case Dialect::Rom279:
        deposit(bus);
        break;
    }
    prompt();
    close_location();
}

void ConsoleOdt::line_feed(Bus &bus)
{
    const Location loc = open_;
    switch (loc.where) {
    case Where::None:
        invalid('\n');
        return;
    case Where::Psw:
        // The PS has no next location: deposit and close, the LF unechoed.
        deposit(bus);
        prompt();
        close_location();
        return;
    case Where::Register:
        deposit(bus);
        open_shown({Where::Register, static_cast<std::uint16_t>((loc.address + 1) & 7)}, "\n\r", bus);
        return;
    case Where::Memory:
        deposit(bus);
        open_shown({Where::Memory, static_cast<std::uint16_t>(loc.address + 2)}, "\n\r", bus);
        return;
    }
}

// "^" back one location, "@" to the address held in it, "_" forward by the
// offset held in it (relative mode). On the PS, and "_" on a register, they
// close like CR.
void ConsoleOdt::step_location(std::uint8_t c, Bus &bus)
{
    const Location loc = open_;
    if (loc.where == Where::None) {
        invalid(c);
        return;
    }
    const std::string_view lead = rom() ? "\n\r" : "\r\n";
    out_ += static_cast<char>(c);
    deposit(bus);
    std::uint16_t contents = 0;
    fetch(loc, contents, bus);
    if (loc.where == Where::Psw || (loc.where == Where::Register && c == '_')) {
        prompt();
        close_location();
    } else if (c == '^') {
        const auto back = static_cast<std::uint16_t>(
            loc.where == Where::Register ? (loc.address - 1) & 7 : loc.address - 2);
        open_shown({loc.where, back}, lead, bus);
    } else if (c == '@') {
        open_shown({Where::Memory, static_cast<std::uint16_t>(contents & ~1u)}, lead, bus);
    } else {
        open_shown(
            {Where::Memory, static_cast<std::uint16_t>((loc.address + 2 + contents) & ~1u)}, lead, bus);
    }
}

void ConsoleOdt::rubout()
{
    if (digits_ == 0 && rom()) {
        return;
    }
    put(dialect_ == Dialect::Rom279 ? std::string_view("\x17\b \b") : std::string_view("\\"));
    value_ = static_cast<std::uint16_t>(value_ >> 3);
    if (digits_ > 0) {
        --digits_;
    }
}

void ConsoleOdt::go()
{
    put("G");
    if (dialect_ == Dialect::Lsi11) {
        put(std::string_view("\0\0", 2));
    }
    regs_[7] = value_;
    psw_ = 0;
    close_location();
    leaving_ = Step::Go;
}

void ConsoleOdt::proceed()
{
    put("P");
    close_location();
    leaving_ = Step::Proceed;
}

void ConsoleOdt::show_reason()
{
    if (dialect_ == Dialect::Lsi11) {
        put("M");
        put_octal(reason_ == EntryReason::Halt ? 0 : 3);
    } else {
        put("M\r\n");
        put(reason_ == EntryReason::Halt ? "HALT INSTRUCTION" : "DOUBLE BUS ERROR");
    }
    prompt();
    close_location();
}

bool ConsoleOdt::deposit(Bus &bus)
{
    if (open_.where == Where::None || digits_ == 0) {
        return false;
    }
    store(open_, value_, bus);
    return true;
}

void ConsoleOdt::store(const Location &loc, std::uint16_t value, Bus &bus)
{
    switch (loc.where) {
    case Where::Memory:
        bus.write_word(loc.address, value);
        return;
    case Where::Register:
        regs_[loc.address & 7] = value;
        return;
    case Where::Psw:
        psw_ = static_cast<std::uint16_t>(value & 0377 & ~psw_t_bit); // the console cannot set T
        return;
    case Where::None:
        return;
    }
}

bool ConsoleOdt::fetch(const Location &loc, std::uint16_t &value, Bus &bus)
{
    switch (loc.where) {
    case Where::Memory:
        return bus.read_word(loc.address, value);
    case Where::Register:
        value = regs_[loc.address & 7];
        return true;
    case Where::Psw:
        value = psw_;
        return true;
    case Where::None:
        return false;
    }
    return false;
}

// Prints the contents of a location that has just been named and opens it.
void ConsoleOdt::open(const Location &loc, Bus &bus)
{
    clear_value();
    named_ = Named::None;
    std::uint16_t contents = 0;
    if (fetch(loc, contents, bus)) {
        put_octal(contents);
        put(" ");
        open_ = loc;
        last_ = loc;
        return;
    }
    open_ = {};
    if (dialect_ == Dialect::Lsi11) {
        put("?");
    } else {
        put("\r\n");
        put(bus_error_text);
        last_ = loc; // 055 still deposits here on the next CR
    }
    prompt();
}

// Opens a location reached by LF, "^", "@" or "_": its name is printed first.
void ConsoleOdt::open_shown(const Location &loc, std::string_view lead, Bus &bus)
{
    put(lead);
    if (loc.where == Where::Register) {
        put("R");
        out_ += static_cast<char>('0' + (loc.address & 7));
    } else {
        put_octal(loc.address);
    }
    put("/");
    open(loc, bus);
}

} // namespace sim
