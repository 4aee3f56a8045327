// Instruction formats (octal digits of the instruction register, IR):
//
//   double operand    o SS DD    IR<15:12> = 01-06 word, 11-16 byte (16 = SUB)
//   register + src    07 R SS    IR<11:9> = MUL DIV ASH ASHC XOR, 6 reserved, SOB
//   single operand    oo oo DD   IR<15:6> = 0050-0063 word, 1050-1063 byte
//   branch            oo oo xxx  IR<15:8> with an 8-bit signed word offset
//
// SS and DD are a 3-bit mode and a 3-bit register. Decode (Dispatch, below)
// follows these fields: IR<15:12> first, then IR<11:6>.
#include "sim/cpu.h"

#include <array>
#include <bit>
#include <cstring>

// The handful of functions every instruction passes through, folded into their
// callers so that a RAM access is a page lookup and a load.
#define SIM_HOT_PATH [[gnu::always_inline]] inline

namespace sim {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Bus time-out or odd word address: unwinds the instruction to the trap to 4.
struct BusFault { };

[[noreturn, gnu::noinline, gnu::cold]] void bus_fault()
{
    throw BusFault{};
}

constexpr u16 vector_bus_error = 0004;
constexpr u16 vector_reserved = 0010;
constexpr u16 vector_breakpoint = 0014; // BPT and the T-bit trace trap
constexpr u16 vector_iot = 0020;
constexpr u16 vector_emt = 0030;
constexpr u16 vector_trap = 0034;

constexpr unsigned cc_c = Cpu::psw_c;
constexpr unsigned cc_v = Cpu::psw_v;
constexpr unsigned cc_z = Cpu::psw_z;
constexpr unsigned cc_n = Cpu::psw_n;

constexpr u16 w(unsigned v)
{
    return static_cast<u16>(v);
}
constexpr u8 b(unsigned v)
{
    return static_cast<u8>(v);
}
constexpr u16 sign_extend(u8 v)
{
    return w(static_cast<std::int16_t>(static_cast<std::int8_t>(v)));
}

constexpr unsigned nz_word(u16 v)
{
    return ((v & 0100000) ? cc_n : 0) | (v == 0 ? cc_z : 0);
}
constexpr unsigned nz_byte(u8 v)
{
    return ((v & 0200) ? cc_n : 0) | (v == 0 ? cc_z : 0);
}
constexpr unsigned flag(bool set, unsigned cc)
{
    return set ? cc : 0;
}

// Branch conditions by IR<15> and IR<10:8>: BR BNE BEQ BGE BLT BGT BLE, then
// BPL BMI BHI BLOS BVC BVS BCC BCS.
SIM_HOT_PATH bool branch_taken(unsigned group, unsigned code, unsigned psw)
{
    const bool n = psw & cc_n, z = psw & cc_z, v = psw & cc_v, c = psw & cc_c;
    if (group == 0) {
        switch (code) {
        case 1:
            return true;
        case 2:
            return !z;
        case 3:
            return z;
        case 4:
            return n == v;
        case 5:
            return n != v;
        case 6:
            return !z && n == v;
        default:
            return z || n != v;
        }
    }
    switch (code) {
    case 0:
        return !n;
    case 1:
        return n;
    case 2:
        return !c && !z;
    case 3:
        return c || z;
    case 4:
        return !v;
    case 5:
        return v;
    case 6:
        return !c;
    default:
        return c;
    }
}

// Board memory holds words low byte first.
inline u16 load_word(const u8 *p)
{
    if constexpr (std::endian::native == std::endian::little) {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        return w(p[0] | p[1] << 8);
    }
}

inline void store_word_le(u8 *p, u16 v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 2);
    } else {
        p[0] = b(v);
        p[1] = b(v >> 8);
    }
}

// Addresses without a direct page: devices, or memory the board keeps to itself.
[[gnu::noinline]] u16 device_read_word(Bus &bus, u16 address)
{
    u16 value;
    if (!bus.read_word(address, value))
        bus_fault();
    return value;
}

[[gnu::noinline]] u8 device_read_byte(Bus &bus, u16 address)
{
    u8 value;
    if (!bus.read_byte(address, value))
        bus_fault();
    return value;
}

[[gnu::noinline]] void device_write_word(Bus &bus, u16 address, u16 value)
{
    if (!bus.write_word(address, value))
        bus_fault();
}

[[gnu::noinline]] void device_write_byte(Bus &bus, u16 address, u8 value)
{
    if (!bus.write_byte(address, value))
        bus_fault();
}

constexpr unsigned page_offset(u16 address)
{
    return address & (Bus::page_size - 1);
}

} // namespace

Cpu::Cpu(Bus &bus)
    : bus_(bus)
{
}

void Cpu::power_up()
{
    r_ = {};
    psw_ = 0;
    waiting_ = false;
    trace_ = false;
    request_count_ = 0;
    bus_.reset();
}

void Cpu::request_interrupt(std::uint16_t vector, int priority)
{
    for (int i = 0; i < request_count_; ++i) {
        if (requests_[i].vector == vector)
            return;
    }
    if (request_count_ < static_cast<int>(requests_.size()))
        requests_[request_count_++] = {vector, priority};
}

void Cpu::cancel_interrupt(std::uint16_t vector)
{
    for (int i = 0; i < request_count_; ++i) {
        if (requests_[i].vector == vector) {
            requests_[i] = requests_[--request_count_];
            return;
        }
    }
}

// The LSI-11 has one interrupt level: PS bit 7 masks every device. Among
// several requests the nearer device on the bus wins; priority, then the
// lower vector, stands in for that.
int Cpu::interrupt_ready() const
{
    if (request_count_ == 0 || (psw_ & psw_priority))
        return -1;
    int best = 0;
    for (int i = 1; i < request_count_; ++i) {
        const Request &r = requests_[i];
        const Request &m = requests_[best];
        if (r.priority > m.priority || (r.priority == m.priority && r.vector < m.vector))
            best = i;
    }
    return best;
}

bool Cpu::take_interrupt()
{
    const int i = interrupt_ready();
    if (i < 0)
        return true;
    const u16 vector = requests_[i].vector;
    requests_[i] = requests_[--request_count_];
    return trap(vector);
}

// Pushes PS and PC and loads the new pair from the vector. False when that
// itself faults: the double bus error that stops the processor.
bool Cpu::trap(std::uint16_t vector)
{
    const u16 old_psw = psw_;
    const u16 old_pc = r_[pc];
    const u16 old_sp = r_[sp];
    try {
        push(old_psw);
        push(old_pc);
        r_[pc] = read_word(vector);
        psw_ = read_word(w(vector + 2u)) & 0377;
        return true;
    } catch (const BusFault &) {
        r_[sp] = old_sp;
        psw_ = old_psw;
        r_[pc] = old_pc;
        return false;
    }
}

// The decoder: a table indexed by IR<15:3>, built once from the octal fields.
// Double- and single-operand instructions get one handler per opcode and
// addressing modes, so that the modes are constants in the handler's code;
// branches one per condition; the rest one per IR<15:12> group.
struct Dispatch {
    using Handler = Stop (*)(Cpu &, u16);

    template <unsigned Op, unsigned SourceMode, unsigned DestinationMode>
    static Stop double_word(Cpu &cpu, u16 ir)
    {
        cpu.execute_double_word(Op, SourceMode << 3 | ((ir >> 6) & 7), DestinationMode << 3 | (ir & 7));
        return Stop::Budget;
    }
    template <unsigned Op, unsigned SourceMode, unsigned DestinationMode>
    static Stop double_byte(Cpu &cpu, u16 ir)
    {
        cpu.execute_double_byte(Op, SourceMode << 3 | ((ir >> 6) & 7), DestinationMode << 3 | (ir & 7));
        return Stop::Budget;
    }
    template <unsigned Op, unsigned DestinationMode> static Stop single_word(Cpu &cpu, u16 ir)
    {
        cpu.execute_single_word(Op, DestinationMode << 3 | (ir & 7));
        return Stop::Budget;
    }
    template <unsigned Op, unsigned DestinationMode> static Stop single_byte(Cpu &cpu, u16 ir)
    {
        cpu.execute_single_byte(Op, DestinationMode << 3 | (ir & 7));
        return Stop::Budget;
    }
    template <unsigned Group, unsigned Code> static Stop branch(Cpu &cpu, u16 ir)
    {
        if (branch_taken(Group, Code, cpu.psw_))
            cpu.r_[Cpu::pc] = w(cpu.r_[Cpu::pc] + 2 * static_cast<std::int8_t>(ir & 0377));
        return Stop::Budget;
    }
    static Stop control(Cpu &cpu, u16 ir) { return cpu.execute_control(ir); }
    static Stop eis(Cpu &cpu, u16 ir) { return cpu.execute_eis(ir); }
    static Stop traps(Cpu &cpu, u16 ir) { return cpu.execute_traps(ir); }
    static Stop floating_point(Cpu &cpu, u16) // 17xxxx: not fitted
    {
        return cpu.trap(vector_reserved) ? Stop::Budget : Stop::DoubleBusError;
    }

    template <unsigned Op, std::size_t... Modes>
    static constexpr std::array<Handler, 64> double_words(std::index_sequence<Modes...>)
    {
        return {&double_word<Op, Modes / 8, Modes % 8>...};
    }
    template <unsigned Op, std::size_t... Modes>
    static constexpr std::array<Handler, 64> double_bytes(std::index_sequence<Modes...>)
    {
        return {&double_byte<Op, Modes / 8, Modes % 8>...};
    }
    template <std::size_t... Ops>
    static constexpr std::array<std::array<Handler, 8>, 12> single_words(std::index_sequence<Ops...>)
    {
        return {single_modes<050 + Ops, true>(std::make_index_sequence<8>{})...};
    }
    template <std::size_t... Ops>
    static constexpr std::array<std::array<Handler, 8>, 12> single_bytes(std::index_sequence<Ops...>)
    {
        return {single_modes<050 + Ops, false>(std::make_index_sequence<8>{})...};
    }
    template <unsigned Op, bool Word, std::size_t... Modes>
    static constexpr std::array<Handler, 8> single_modes(std::index_sequence<Modes...>)
    {
        if constexpr (Word)
            return {&single_word<Op, Modes>...};
        else
            return {&single_byte<Op, Modes>...};
    }

    static std::array<Handler, 010000 * 2> build()
    {
        constexpr auto modes = std::make_index_sequence<64>{};
        const std::array<std::array<Handler, 64>, 7> words = {double_words<001>(modes),
            double_words<002>(modes), double_words<003>(modes), double_words<004>(modes),
            double_words<005>(modes), double_words<006>(modes), double_words<016>(modes)};
        const std::array<std::array<Handler, 64>, 5> bytes
            = {double_bytes<001>(modes), double_bytes<002>(modes), double_bytes<003>(modes),
                double_bytes<004>(modes), double_bytes<005>(modes)};
        const auto singles_word = single_words(std::make_index_sequence<12>{});
        const auto singles_byte = single_bytes(std::make_index_sequence<12>{});

        const std::array<std::array<Handler, 8>, 2> branches = {{
            {&control, &branch<0, 1>, &branch<0, 2>, &branch<0, 3>, &branch<0, 4>, &branch<0, 5>,
                &branch<0, 6>, &branch<0, 7>},
            {&branch<1, 0>, &branch<1, 1>, &branch<1, 2>, &branch<1, 3>, &branch<1, 4>, &branch<1, 5>,
                &branch<1, 6>, &branch<1, 7>},
        }};

        std::array<Handler, 010000 * 2> table{};
        for (unsigned index = 0; index < table.size(); ++index) {
            const unsigned ir = index << 3;
            const unsigned top = ir >> 12;
            const unsigned modes_sd = (ir >> 6 & 070) | (ir >> 3 & 7);
            const unsigned single = (ir >> 6) & 01777;
            Handler h = top == 000 ? &control : top == 007 ? &eis : top == 010 ? &traps : &floating_point;
            if (top >= 001 && top <= 006)
                h = words[top - 1][modes_sd];
            else if (top == 016)
                h = words[6][modes_sd];
            else if (top >= 011 && top <= 015)
                h = bytes[top - 011][modes_sd];
            else if (single >= 0050 && single <= 0063)
                h = singles_word[single - 0050][(ir >> 3) & 7];
            else if (single >= 01050 && single <= 01063)
                h = singles_byte[single - 01050][(ir >> 3) & 7];
            else if ((ir & 0074000) == 0 && (ir & 0103400) != 0) // 000400-003777, 100000-103777
                h = branches[ir >> 15][(ir >> 8) & 7];
            table[index] = h;
        }
        return table;
    }

    static const std::array<Handler, 010000 * 2> table;
};

const std::array<Dispatch::Handler, 010000 * 2> Dispatch::table = Dispatch::build();

Stop Cpu::run(std::uint64_t max_instructions)
{
    if (waiting_) {
        if (interrupt_ready() < 0)
            return Stop::Wait;
        waiting_ = false;
    }
    if (trace_) { // a HALT that was being traced: the trap is due on resuming
        trace_ = false;
        if (!trap(vector_breakpoint))
            return Stop::DoubleBusError;
    }
    // instructions_ stays current during the run: devices read it as the clock.
    const std::uint64_t end = instructions_ + max_instructions;
    for (;;) {
        try {
            while (instructions_ < end) {
                bool traced = false;
                if ((request_count_ | (psw_ & psw_t)) != 0) [[unlikely]] {
                    if (request_count_ != 0 && !(psw_ & psw_priority) && !take_interrupt())
                        return Stop::DoubleBusError;
                    traced = trace_ = (psw_ & psw_t) != 0;
                }
                ++instructions_; // a fetch that faults counts too
                const u16 ir = fetch();
                const Stop stop = Dispatch::table[ir >> 3](*this, ir);
                if (stop != Stop::Budget) [[unlikely]]
                    return stop;
                if (traced && trace_) [[unlikely]] { // RTI and RTT see to their own trace
                    trace_ = false;
                    if (!trap(vector_breakpoint))
                        return Stop::DoubleBusError;
                }
            }
            return Stop::Budget;
        } catch (const BusFault &) {
            trace_ = false;
            if (!trap(vector_bus_error))
                return Stop::DoubleBusError;
        }
    }
}

// ---- memory ----------------------------------------------------------------

SIM_HOT_PATH std::uint16_t Cpu::read_word(std::uint16_t address)
{
    if (address & 1) [[unlikely]]
        bus_fault();
    if (const u8 *page = bus_.read_page(address)) [[likely]] {
        return load_word(page + page_offset(address));
    }
    return device_read_word(bus_, address);
}

SIM_HOT_PATH std::uint8_t Cpu::read_byte(std::uint16_t address)
{
    if (const u8 *page = bus_.read_page(address)) [[likely]]
        return page[page_offset(address)];
    return device_read_byte(bus_, address);
}

SIM_HOT_PATH void Cpu::write_word(std::uint16_t address, std::uint16_t value)
{
    if (address & 1) [[unlikely]]
        bus_fault();
    if (u8 *page = bus_.write_page(address)) [[likely]] {
        store_word_le(page + page_offset(address), value);
        return;
    }
    device_write_word(bus_, address, value);
}

SIM_HOT_PATH void Cpu::write_byte(std::uint16_t address, std::uint8_t value)
{
    if (u8 *page = bus_.write_page(address)) [[likely]] {
        page[page_offset(address)] = value;
        return;
    }
    device_write_byte(bus_, address, value);
}

SIM_HOT_PATH std::uint16_t Cpu::fetch()
{
    const u16 word = read_word(r_[pc]);
    r_[pc] = w(r_[pc] + 2u);
    return word;
}

void Cpu::push(std::uint16_t value)
{
    r_[sp] = w(r_[sp] - 2u);
    write_word(r_[sp], value);
}

std::uint16_t Cpu::pop()
{
    const u16 value = read_word(r_[sp]);
    r_[sp] = w(r_[sp] + 2u);
    return value;
}

// ---- operands --------------------------------------------------------------
// operand is a 6-bit mode and register; the address forms take modes 1-7.

SIM_HOT_PATH std::uint16_t Cpu::address_word(unsigned operand)
{
    u16 &r = r_[operand & 7];
    switch (operand >> 3) {
    case 1:
        return r;
    case 2: {
        const u16 a = r;
        r = w(r + 2u);
        return a;
    }
    case 3: {
        const u16 a = r;
        r = w(r + 2u);
        return read_word(a);
    }
    case 4:
        r = w(r - 2u);
        return r;
    case 5:
        r = w(r - 2u);
        return read_word(r);
    case 6: {
        const u16 index = fetch(); // for R7 the base is the PC after the index word
        return w(r + index);
    }
    default: {
        const u16 index = fetch();
        return read_word(w(r + index));
    }
    }
}

// As address_word, but (Rn)+ and -(Rn) step by one, except SP and PC, which
// stay even.
SIM_HOT_PATH std::uint16_t Cpu::address_byte(unsigned operand)
{
    const unsigned mode = operand >> 3;
    if (mode != 2 && mode != 4)
        return address_word(operand);
    const unsigned n = operand & 7;
    const unsigned step = n >= 6 ? 2 : 1;
    u16 &r = r_[n];
    if (mode == 2) {
        const u16 a = r;
        r = w(r + step);
        return a;
    }
    r = w(r - step);
    return r;
}

SIM_HOT_PATH std::uint16_t Cpu::source_word(unsigned operand)
{
    return operand < 8 ? r_[operand] : read_word(address_word(operand));
}

SIM_HOT_PATH std::uint8_t Cpu::source_byte(unsigned operand)
{
    return operand < 8 ? b(r_[operand]) : read_byte(address_byte(operand));
}

SIM_HOT_PATH void Cpu::store_word(unsigned operand, std::uint16_t value)
{
    if (operand < 8)
        r_[operand] = value;
    else
        write_word(address_word(operand), value);
}

SIM_HOT_PATH void Cpu::store_byte(unsigned operand, std::uint8_t value)
{
    if (operand < 8)
        r_[operand] = w((r_[operand] & 0177400) | value);
    else
        write_byte(address_byte(operand), value);
}

template <typename Op> SIM_HOT_PATH void Cpu::modify_word(unsigned operand, Op op)
{
    if (operand < 8) {
        r_[operand] = op(r_[operand]);
        return;
    }
    const u16 a = address_word(operand);
    write_word(a, op(read_word(a)));
}

template <typename Op> SIM_HOT_PATH void Cpu::modify_byte(unsigned operand, Op op)
{
    if (operand < 8) {
        r_[operand] = w((r_[operand] & 0177400) | op(b(r_[operand])));
        return;
    }
    const u16 a = address_byte(operand);
    write_byte(a, op(read_byte(a)));
}

// ---- decode ----------------------------------------------------------------

// 000000-007777 less the branches and single-operand instructions: the
// no-operand instructions, JMP, RTS, condition codes, SWAB, JSR, MARK, SXT.
Stop Cpu::execute_control(std::uint16_t ir)
{
    const unsigned dd = ir & 077;
    switch ((ir >> 6) & 077) {
    case 000:
        return execute_misc(ir);
    case 001: // JMP
        if (dd < 8)
            return trap(vector_bus_error) ? Stop::Budget : Stop::DoubleBusError;
        r_[pc] = address_word(dd);
        return Stop::Budget;
    case 002:
        if (ir < 0000210) { // RTS
            const unsigned n = ir & 7;
            r_[pc] = r_[n];
            r_[n] = pop();
            return Stop::Budget;
        }
        if (ir < 0000240) // SPL and the gap before it: not on this processor
            return trap(vector_reserved) ? Stop::Budget : Stop::DoubleBusError;
        if (ir & 020) // SEx
            psw_ = w(psw_ | (ir & 017));
        else // CLx, NOP
            psw_ = w(psw_ & ~(ir & 017u));
        return Stop::Budget;
    case 003: // SWAB
        modify_word(dd, [this](u16 d) {
            const u16 r = w((d << 8 | d >> 8) & 0177777);
            set_cc(nz_byte(b(r)));
            return r;
        });
        return Stop::Budget;
    case 040:
    case 041:
    case 042:
    case 043:
    case 044:
    case 045:
    case 046:
    case 047: { // JSR
        if (dd < 8)
            return trap(vector_bus_error) ? Stop::Budget : Stop::DoubleBusError;
        const unsigned n = (ir >> 6) & 7;
        const u16 target = address_word(dd);
        push(r_[n]);
        r_[n] = r_[pc];
        r_[pc] = target;
        return Stop::Budget;
    }
    case 064: { // MARK
        const u16 frame = w(r_[pc] + 2 * (ir & 077));
        r_[pc] = r_[5];
        r_[5] = read_word(frame);
        r_[sp] = w(frame + 2u);
        return Stop::Budget;
    }
    case 067: { // SXT
        const bool n = psw_ & cc_n;
        set_cc(flag(n, cc_n) | flag(!n, cc_z) | carry());
        store_word(dd, n ? 0177777 : 0);
        return Stop::Budget;
    }
    default: // MFPI, MTPI and the rest of 007xxx are not on this processor
        return trap(vector_reserved) ? Stop::Budget : Stop::DoubleBusError;
    }
}

// 000000-000077.
Stop Cpu::execute_misc(std::uint16_t ir)
{
    switch (ir) {
    case 0: // HALT: the console takes over; a pending trace trap waits for the resume
        return Stop::Halt;
    case 1: // WAIT
        trace_ = false;
        if (interrupt_ready() >= 0)
            return Stop::Budget;
        waiting_ = true;
        return Stop::Wait;
    case 2: // RTI: into a traced program, the trace trap comes at once
    case 6: // RTT: only after the program's first instruction
        r_[pc] = pop();
        psw_ = pop() & 0377;
        trace_ = false;
        if (ir == 2 && (psw_ & psw_t))
            return trap(vector_breakpoint) ? Stop::Budget : Stop::DoubleBusError;
        return Stop::Budget;
    case 3: // BPT
        return trap(vector_breakpoint) ? Stop::Budget : Stop::DoubleBusError;
    case 4: // IOT
        return trap(vector_iot) ? Stop::Budget : Stop::DoubleBusError;
    case 5: // RESET: the bus INIT also withdraws every device's request
        bus_.reset();
        request_count_ = 0;
        return Stop::Budget;
    default: // MFPT and the К1801ВМ2 HALT-mode opcodes: reserved outside the console ROM
        return trap(vector_reserved) ? Stop::Budget : Stop::DoubleBusError;
    }
}

// 100000-107777 less the branches and single-operand instructions: EMT,
// TRAP, MTPS, MFPS.
Stop Cpu::execute_traps(std::uint16_t ir)
{
    const unsigned dd = ir & 077;
    switch ((ir >> 6) & 077) {
    case 040:
    case 041:
    case 042:
    case 043:
        return trap(vector_emt) ? Stop::Budget : Stop::DoubleBusError;
    case 044:
    case 045:
    case 046:
    case 047:
        return trap(vector_trap) ? Stop::Budget : Stop::DoubleBusError;
    case 064: { // MTPS: the T bit is out of its reach
        const u8 value = source_byte(dd);
        psw_ = w((psw_ & psw_t) | (value & ~psw_t));
        return Stop::Budget;
    }
    case 067: { // MFPS: sign-extends into a register, as MOVB does
        const u8 value = b(psw_);
        set_cc(nz_byte(value) | carry());
        if (dd < 8)
            r_[dd] = sign_extend(value);
        else
            write_byte(address_byte(dd), value);
        return Stop::Budget;
    }
    default:
        return trap(vector_reserved) ? Stop::Budget : Stop::DoubleBusError;
    }
}

// ---- single operand --------------------------------------------------------

SIM_HOT_PATH void Cpu::execute_single_word(unsigned op, unsigned dd)
{
    switch (op) {
    case 050: // CLR
        set_cc(cc_z);
        store_word(dd, 0);
        return;
    case 051: // COM
        modify_word(dd, [this](u16 d) {
            const u16 r = w(~d);
            set_cc(nz_word(r) | cc_c);
            return r;
        });
        return;
    case 052: // INC
        modify_word(dd, [this](u16 d) {
            const u16 r = w(d + 1u);
            set_cc(nz_word(r) | flag(r == 0100000, cc_v) | carry());
            return r;
        });
        return;
    case 053: // DEC
        modify_word(dd, [this](u16 d) {
            const u16 r = w(d - 1u);
            set_cc(nz_word(r) | flag(r == 0077777, cc_v) | carry());
            return r;
        });
        return;
    case 054: // NEG
        modify_word(dd, [this](u16 d) {
            const u16 r = w(0u - d);
            set_cc(nz_word(r) | flag(r == 0100000, cc_v) | flag(r != 0, cc_c));
            return r;
        });
        return;
    case 055: // ADC
        modify_word(dd, [this](u16 d) {
            const unsigned c = carry();
            const u16 r = w(d + c);
            set_cc(nz_word(r) | flag(c && d == 0077777, cc_v) | flag(c && d == 0177777, cc_c));
            return r;
        });
        return;
    case 056: // SBC
        modify_word(dd, [this](u16 d) {
            const unsigned c = carry();
            const u16 r = w(d - c);
            set_cc(nz_word(r) | flag(c && d == 0100000, cc_v) | flag(c && d == 0, cc_c));
            return r;
        });
        return;
    case 057: { // TST
        const u16 d = source_word(dd);
        set_cc(nz_word(d));
        return;
    }
    case 060: // ROR
        modify_word(dd, [this](u16 d) {
            const u16 r = w(d >> 1 | carry() << 15);
            const bool n = r & 0100000, c = d & 1;
            set_cc(nz_word(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    case 061: // ROL
        modify_word(dd, [this](u16 d) {
            const u16 r = w(d << 1 | carry());
            const bool n = r & 0100000, c = d & 0100000;
            set_cc(nz_word(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    case 062: // ASR
        modify_word(dd, [this](u16 d) {
            const u16 r = w(d >> 1 | (d & 0100000));
            const bool n = r & 0100000, c = d & 1;
            set_cc(nz_word(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    default: // 063 ASL
        modify_word(dd, [this](u16 d) {
            const u16 r = w(d << 1);
            const bool n = r & 0100000, c = d & 0100000;
            set_cc(nz_word(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    }
}

SIM_HOT_PATH void Cpu::execute_single_byte(unsigned op, unsigned dd)
{
    switch (op) {
    case 050: // CLRB
        set_cc(cc_z);
        store_byte(dd, 0);
        return;
    case 051: // COMB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(~d);
            set_cc(nz_byte(r) | cc_c);
            return r;
        });
        return;
    case 052: // INCB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(d + 1u);
            set_cc(nz_byte(r) | flag(r == 0200, cc_v) | carry());
            return r;
        });
        return;
    case 053: // DECB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(d - 1u);
            set_cc(nz_byte(r) | flag(r == 0177, cc_v) | carry());
            return r;
        });
        return;
    case 054: // NEGB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(0u - d);
            set_cc(nz_byte(r) | flag(r == 0200, cc_v) | flag(r != 0, cc_c));
            return r;
        });
        return;
    case 055: // ADCB
        modify_byte(dd, [this](u8 d) {
            const unsigned c = carry();
            const u8 r = b(d + c);
            set_cc(nz_byte(r) | flag(c && d == 0177, cc_v) | flag(c && d == 0377, cc_c));
            return r;
        });
        return;
    case 056: // SBCB
        modify_byte(dd, [this](u8 d) {
            const unsigned c = carry();
            const u8 r = b(d - c);
            set_cc(nz_byte(r) | flag(c && d == 0200, cc_v) | flag(c && d == 0, cc_c));
            return r;
        });
        return;
    case 057: { // TSTB
        const u8 d = source_byte(dd);
        set_cc(nz_byte(d));
        return;
    }
    case 060: // RORB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(d >> 1 | carry() << 7);
            const bool n = r & 0200, c = d & 1;
            set_cc(nz_byte(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    case 061: // ROLB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(d << 1 | carry());
            const bool n = r & 0200, c = d & 0200;
            set_cc(nz_byte(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    case 062: // ASRB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(d >> 1 | (d & 0200));
            const bool n = r & 0200, c = d & 1;
            set_cc(nz_byte(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    default: // 063 ASLB
        modify_byte(dd, [this](u8 d) {
            const u8 r = b(d << 1);
            const bool n = r & 0200, c = d & 0200;
            set_cc(nz_byte(r) | flag(n != c, cc_v) | flag(c, cc_c));
            return r;
        });
        return;
    }
}

// ---- double operand --------------------------------------------------------
// The source is evaluated completely (index word, autoincrement) before the
// destination.

SIM_HOT_PATH void Cpu::execute_double_word(unsigned op, unsigned ss, unsigned dd)
{
    const u16 s = source_word(ss);
    switch (op) {
    case 001: // MOV
        set_cc(nz_word(s) | carry());
        store_word(dd, s);
        return;
    case 002: { // CMP: src - dst
        const u16 d = source_word(dd);
        const u16 r = w(s - d);
        set_cc(nz_word(r) | flag((s ^ d) & (~d ^ r) & 0100000, cc_v) | flag(s < d, cc_c));
        return;
    }
    case 003: { // BIT
        const u16 d = source_word(dd);
        set_cc(nz_word(w(s & d)) | carry());
        return;
    }
    case 004: // BIC
        modify_word(dd, [this, s](u16 d) {
            const u16 r = w(d & ~s);
            set_cc(nz_word(r) | carry());
            return r;
        });
        return;
    case 005: // BIS
        modify_word(dd, [this, s](u16 d) {
            const u16 r = w(d | s);
            set_cc(nz_word(r) | carry());
            return r;
        });
        return;
    case 006: // ADD
        modify_word(dd, [this, s](u16 d) {
            const u16 r = w(d + s);
            set_cc(nz_word(r) | flag(~(s ^ d) & (s ^ r) & 0100000, cc_v) | flag(r < s, cc_c));
            return r;
        });
        return;
    default: // 016 SUB: dst - src, the mirror of CMP
        modify_word(dd, [this, s](u16 d) {
            const u16 r = w(d - s);
            set_cc(nz_word(r) | flag((s ^ d) & (~s ^ r) & 0100000, cc_v) | flag(d < s, cc_c));
            return r;
        });
        return;
    }
}

SIM_HOT_PATH void Cpu::execute_double_byte(unsigned op, unsigned ss, unsigned dd)
{
    const u8 s = source_byte(ss);
    switch (op) {
    case 001: // MOVB: into a register, sign-extended to the whole word
        set_cc(nz_byte(s) | carry());
        if (dd < 8)
            r_[dd] = sign_extend(s);
        else
            write_byte(address_byte(dd), s);
        return;
    case 002: { // CMPB
        const u8 d = source_byte(dd);
        const u8 r = b(s - d);
        set_cc(nz_byte(r) | flag((s ^ d) & (~d ^ r) & 0200, cc_v) | flag(s < d, cc_c));
        return;
    }
    case 003: { // BITB
        const u8 d = source_byte(dd);
        set_cc(nz_byte(b(s & d)) | carry());
        return;
    }
    case 004: // BICB
        modify_byte(dd, [this, s](u8 d) {
            const u8 r = b(d & ~s);
            set_cc(nz_byte(r) | carry());
            return r;
        });
        return;
    default: // 005 BISB
        modify_byte(dd, [this, s](u8 d) {
            const u8 r = b(d | s);
            set_cc(nz_byte(r) | carry());
            return r;
        });
        return;
    }
}

// ---- 07xxxx: EIS, XOR, SOB -------------------------------------------------

Stop Cpu::execute_eis(std::uint16_t ir)
{
    const unsigned reg = (ir >> 6) & 7;
    const unsigned dd = ir & 077;
    switch ((ir >> 9) & 7) {
    case 0: { // MUL: R odd keeps only the low word
        const std::int32_t product
            = static_cast<std::int16_t>(r_[reg]) * static_cast<std::int16_t>(source_word(dd));
        r_[reg] = w(static_cast<std::uint32_t>(product) >> 16);
        r_[reg | 1] = w(static_cast<std::uint32_t>(product));
        set_cc(flag(product < 0, cc_n) | flag(product == 0, cc_z)
            | flag(product < -0100000 || product > 0077777, cc_c));
        return Stop::Budget;
    }
    case 1:
        divide(reg, source_word(dd));
        return Stop::Budget;
    case 2:
        shift(reg, source_word(dd));
        return Stop::Budget;
    case 3:
        shift_combined(reg, source_word(dd));
        return Stop::Budget;
    case 4: { // XOR
        const u16 s = r_[reg];
        modify_word(dd, [this, s](u16 d) {
            const u16 r = w(d ^ s);
            set_cc(nz_word(r) | carry());
            return r;
        });
        return Stop::Budget;
    }
    case 7: // SOB
        r_[reg] = w(r_[reg] - 1u);
        if (r_[reg] != 0)
            r_[pc] = w(r_[pc] - 2 * (ir & 077));
        return Stop::Budget;
    default: // FIS (075) and 076xxx are not fitted
        return trap(vector_reserved) ? Stop::Budget : Stop::DoubleBusError;
    }
}

// DIV: R:R+1 (R even) by the source. On a zero divisor or a quotient beyond
// 16 bits the registers stay as they were.
void Cpu::divide(unsigned reg, std::uint16_t divisor)
{
    const auto dividend = static_cast<std::int32_t>(static_cast<std::uint32_t>(r_[reg]) << 16 | r_[reg | 1]);
    if (divisor == 0) {
        set_cc(cc_z | cc_v | cc_c);
        return;
    }
    const std::int64_t quotient = std::int64_t{dividend} / static_cast<std::int16_t>(divisor);
    const std::int64_t remainder = std::int64_t{dividend} % static_cast<std::int16_t>(divisor);
    if (quotient < -0100000 || quotient > 0077777) {
        set_cc(flag(quotient < 0, cc_n) | cc_v);
        return;
    }
    r_[reg] = w(static_cast<unsigned>(quotient));
    r_[reg | 1] = w(static_cast<unsigned>(remainder)); // R odd: the remainder is what stays
    set_cc(nz_word(w(static_cast<unsigned>(quotient))));
}

namespace {

struct ShiftResult {
    std::int64_t value; // before truncation to the register width
    bool carry;
};

// Arithmetic shift of a sign-extended operand by the 6-bit count (-32..31).
// C is the last bit shifted out; the caller compares the truncated result
// with the full one for V, so V is "the sign changed on the way".
ShiftResult arithmetic_shift(std::int64_t operand, unsigned count)
{
    count &= 077;
    if (count == 0)
        return {operand, false};
    if (count < 040) {
        const std::int64_t shifted = operand * (std::int64_t{1} << count);
        return {shifted, false};
    }
    const unsigned right = 0100 - count;
    return {operand >> right, ((operand >> (right - 1)) & 1) != 0};
}

} // namespace

void Cpu::shift(unsigned reg, std::uint16_t count)
{
    const std::int64_t operand = static_cast<std::int16_t>(r_[reg]);
    const ShiftResult s = arithmetic_shift(operand, count);
    const u16 r = w(static_cast<unsigned>(s.value & 0177777));
    const bool left = (count & 077) != 0 && (count & 040) == 0;
    const bool v = left && s.value != static_cast<std::int16_t>(r);
    const bool c = left ? ((s.value >> 16) & 1) != 0 : s.carry;
    r_[reg] = r;
    set_cc(nz_word(r) | flag(v, cc_v) | flag(c, cc_c));
}

// ASHC: R:R+1 as one 32-bit value, R the high word. With R odd both halves
// are that one register, which makes a right shift a rotate.
void Cpu::shift_combined(unsigned reg, std::uint16_t count)
{
    const std::int64_t operand
        = static_cast<std::int32_t>(static_cast<std::uint32_t>(r_[reg]) << 16 | r_[reg | 1]);
    const ShiftResult s = arithmetic_shift(operand, count);
    const auto r = static_cast<std::uint32_t>(s.value & 0xFFFFFFFF);
    const bool left = (count & 077) != 0 && (count & 040) == 0;
    const bool v = left && s.value != static_cast<std::int32_t>(r);
    const bool c = left ? ((s.value >> 32) & 1) != 0 : s.carry;
    r_[reg] = w(r >> 16);
    r_[reg | 1] = w(r);
    set_cc(flag(r & 0x80000000u, cc_n) | flag(r == 0, cc_z) | flag(v, cc_v) | flag(c, cc_c));
}

} // namespace sim
