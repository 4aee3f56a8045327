// The processor against a flat 64 KB bus: single instructions from a table
// (state before, code, state after), the stop reasons, interrupts, and the
// tool's two deposited programs run over known memory. Every case runs twice:
// once with memory handed over as direct pages, once through the virtual
// calls only, so both paths agree.
#include "device/device_store.h"
#include "odt/odt_scripts.h"
#include "sim/cpu.h"

#include <QRegularExpression>
#include <QTest>

#include <vector>

namespace {

// The dump program polls this address with TSTB and BPL, so bit 7 in the byte read here decides
// whether it goes on to send.
constexpr std::uint16_t xcsr = 0177564;
constexpr std::uint16_t xbuf = 0177566;
// Direct pages stop at this address, so the hole and the console registers above it go through the
// virtual calls in both kinds of run.
constexpr std::uint16_t hole_begin = 0160000; // 160000-167777 answers nothing
constexpr std::uint16_t hole_end = 0170000;
// Code starts above the stack, which grows down from 700, so pushes at 676 and 674 cannot
// overwrite the instructions under test.
constexpr std::uint16_t code_origin = 0001000;
constexpr std::uint16_t stack_top = 0000700;
// Vectors are 4 apart, so each handler has room for two words before the next one begins. The
// final PC alone then tells which trap was taken: 3010 means vector 10.
constexpr std::uint16_t handler_base = 0003000; // vector v sends the processor to 3000 + v

// RAM everywhere except a hole on the I/O page and a console transmitter
// that is always ready and keeps what it is given.
class TestBus final : public sim::Bus {
public:
    // The mapped pages alias the memory vector, which is already built when this body runs. The
    // vector must keep its size afterwards, or the pointers would dangle.
    explicit TestBus(bool direct)
    {
        if (direct)
            map_pages(0, hole_begin, memory.data(), memory.data());
    }

    // Builds the word from two byte reads, low byte first, so the hole and the transmitter status
    // need handling in read_byte alone. On failure v is left untouched. Odd addresses are accepted
    // here, so the trap for them has to come from the processor.
    bool read_word(std::uint16_t a, std::uint16_t &v) override
    {
        std::uint8_t lo = 0, hi = 0;
        if (!read_byte(a, lo) || !read_byte(static_cast<std::uint16_t>(a + 1), hi))
            return false;
        v = static_cast<std::uint16_t>(lo | hi << 8);
        return true;
    }
    bool write_word(std::uint16_t a, std::uint16_t v) override
    {
        // A word written to the transmitter is one character: the low byte is sent and the high
        // byte dropped. Without this case the split below would also store the high byte at
        // 177567.
        if (a == xbuf) {
            send(static_cast<std::uint8_t>(v));
            return true;
        }
        // The && stops after a failed low byte, so a word aimed into the hole changes nothing.
        return write_byte(a, static_cast<std::uint8_t>(v))
            && write_byte(static_cast<std::uint16_t>(a + 1), static_cast<std::uint8_t>(v >> 8));
    }
    bool read_byte(std::uint16_t a, std::uint8_t &v) override
    {
        if (a >= hole_begin && a < hole_end)
            return false;
        // 0200 is bit 7, the ready flag. As a byte it is negative, so the dump program's BPL falls
        // through on the first poll.
        if (a == xcsr) {
            v = 0200;
            return true;
        }
        v = memory[a];
        return true;
    }
    bool write_byte(std::uint16_t a, std::uint8_t v) override
    {
        if (a >= hole_begin && a < hole_end)
            return false;
        // Only the even address of the register sends. Writes to the status register land in
        // memory, but reads of it still return 0200.
        if (a == xbuf)
            send(v);
        else
            memory[a] = v;
        return true;
    }
    void reset() override { ++resets; }

    // Looks straight into memory, past the hole and the console, so checking a result has no side
    // effects. The index a + 1 is an int and does not wrap, so a must stay below 177777.
    std::uint16_t word(std::uint16_t a) const
    {
        return static_cast<std::uint16_t>(memory[a] | memory[a + 1] << 8);
    }
    // Stores low byte first without going through write_byte, so setting up a test sends no
    // character and cannot fail.
    void set_word(std::uint16_t a, std::uint16_t v)
    {
        memory[a] = static_cast<std::uint8_t>(v);
        memory[a + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Puts consecutive words 2 bytes apart: with origin 1000, words[1] lands at 1002.
    void load(std::uint16_t origin, const std::vector<std::uint16_t> &words)
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            set_word(static_cast<std::uint16_t>(origin + 2 * i), words[i]);
    }

    // Stamps each byte with the processor's count at the moment of the write, which shows whether
    // the count is kept current inside run(). With no processor attached the stamp is 0.
    void send(std::uint8_t v)
    {
        output.push_back(v);
        output_clock.push_back(cpu ? cpu->instructions() : 0);
    }

    // All 64 KB start as zero, and a zero word is HALT, so a program that runs off into unused
    // memory stops instead of wandering.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    std::vector<std::uint8_t> output;
    std::vector<std::uint64_t> output_clock; // the processor's count at each byte, as a device sees it
    // Not owned. It is filled in by Machine once both objects exist, because the processor needs
    // the bus first.
    const sim::Cpu *cpu = nullptr;
    int resets = 0;
};

// A processor on a test bus, with every trap vector pointing at its own
// handler address (PS 340 there) and SP at 700.
struct Machine {
    explicit Machine(bool direct)
        : bus(direct)
        , cpu(bus)
    {
        bus.cpu = &cpu;
        // Covers vectors 4, 10, 14, 20, 24, 30 and 34. The new PC goes at v and the new PS at v +
        // 2, so vector 10 holds 3010 and word 12 holds 340.
        for (int v = 4; v <= 034; v += 4) {
            bus.set_word(static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(handler_base + v));
            bus.set_word(static_cast<std::uint16_t>(v + 2), 0340);
        }
        // The two console interrupts get PS 200 instead of 340. Bit 7 still blocks further
        // interrupts, and the different value lets a test tell an interrupt handler's PS from a
        // trap handler's.
        for (int v : {060, 064}) {
            bus.set_word(static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(handler_base + v));
            bus.set_word(static_cast<std::uint16_t>(v + 2), 0200);
        }
        // These are defaults: a table row is applied afterwards and may replace SP or PC.
        cpu.set_reg(sim::Cpu::sp, stack_top);
        cpu.set_reg(sim::Cpu::pc, code_origin);
    }

    // Must stay declared before cpu, since members are built in declaration order and cpu takes a
    // reference to the bus.
    TestBus bus;
    sim::Cpu cpu;
};

// Turns a mistyped row into an abort instead of a test that checks the wrong thing. A digit 8 or
// 9, an empty text or a value above 177777 all end the run.
std::uint16_t octal(const QString &text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 8);
    if (!ok || v > 0177777)
        qFatal("bad octal number in a test row: %s", qPrintable(text));
    return static_cast<std::uint16_t>(v);
}

// State notation of the table: "R0=177777 PS=1 M2000=5 B2001=200", octal.
// Rn and SP/PC are registers, PS the status word, Maddr a memory word and
// Baddr a memory byte.
struct Assignment {
    QChar kind; // 'R', 'P' (PS), 'M', 'B'
    // A register number for 'R', where SP and PC are stored as 6 and 7, or an address for 'M' and
    // 'B'. It is 0 and unused for 'P'.
    std::uint16_t where;
    std::uint16_t value;
};

std::vector<Assignment> parse_state(const QString &text)
{
    // Static, so the pattern is compiled once for the whole table. It checks the form of an item,
    // and octal() checks the range.
    static const QRegularExpression item(QStringLiteral("^(R[0-7]|SP|PC|PS|M[0-7]+|B[0-7]+)=([0-7]+)$"));
    std::vector<Assignment> out;
    for (const QString &token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto m = item.match(token);
        if (!m.hasMatch())
            qFatal("bad state item in a test row: %s", qPrintable(token));
        const QString name = m.captured(1);
        const std::uint16_t value = octal(m.captured(2));
        // The named registers are sorted out before the general case, because that case takes the
        // first letter as the kind and the rest as a number. "M2000=5" becomes kind M, where 2000,
        // value 5, while "PC" and "PS" share a first letter and have no number.
        if (name == QLatin1String("SP"))
            out.push_back({QLatin1Char('R'), 6, value});
        else if (name == QLatin1String("PC"))
            out.push_back({QLatin1Char('R'), 7, value});
        else if (name == QLatin1String("PS"))
            out.push_back({QLatin1Char('P'), 0, value});
        else
            out.push_back({name[0], octal(name.mid(1)), value});
    }
    return out;
}

void apply_state(Machine &m, const std::vector<Assignment> &state)
{
    // Items are applied in the order written, so a later one wins where two overlap, such as a
    // byte inside a word set earlier.
    for (const Assignment &a : state) {
        switch (a.kind.unicode()) {
        case 'R':
            m.cpu.set_reg(a.where, a.value);
            break;
        case 'P':
            m.cpu.set_psw(a.value);
            break;
        case 'M':
            m.bus.set_word(a.where, a.value);
            break;
        default:
            // Changes one byte and leaves its neighbour alone, unlike M, which replaces both.
            m.bus.memory[a.where] = static_cast<std::uint8_t>(a.value);
            break;
        }
    }
}

// Prints without a leading zero, the same notation the rows use, so a failure message can be
// compared with the table directly.
QString oct(unsigned v)
{
    return QString::number(v, 8);
}

// The items of the expected state that do not hold, as "R0=5 (want 7)".
QString mismatches(const Machine &m, const std::vector<Assignment> &state)
{
    // Collects every failing item rather than stopping at the first. An empty result means the
    // state holds, and anything the row does not name goes unchecked.
    QStringList bad;
    for (const Assignment &a : state) {
        unsigned have = 0;
        QString name;
        switch (a.kind.unicode()) {
        case 'R':
            have = m.cpu.reg(a.where);
            name = QStringLiteral("R%1").arg(a.where);
            break;
        case 'P':
            have = m.cpu.psw();
            name = QStringLiteral("PS");
            break;
        case 'M':
            have = m.bus.word(a.where);
            name = QLatin1Char('M') + oct(a.where);
            break;
        default:
            have = m.bus.memory[a.where];
            name = QLatin1Char('B') + oct(a.where);
            break;
        }
        if (have != a.value)
            bad << QStringLiteral("%1=%2 (want %3)").arg(name, oct(have), oct(a.value));
    }
    return bad.join(QLatin1Char(' '));
}

// The first word is the opcode and the rest are its operands as they follow in memory: "012700
// 177777" becomes two words at 1000 and 1002.
std::vector<std::uint16_t> words(const QString &text)
{
    std::vector<std::uint16_t> out;
    for (const QString &token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(octal(token));
    return out;
}

// Dump and checksum programs, word for word as the tool deposits them at 000200.
const std::vector<std::uint16_t> dump_words
    = {0012706, 0001000, 0012103, 0004767, 0000016, 0072327, 0177770, 0004767, 0000006, 0020401, 0001367,
        0000000, 0105737, 0177564, 0100375, 0110337, 0177566, 0000207, 0000000};
// CLR R0; ADD (R1)+,R0; ADC R0; CMP R4,R1; BNE back to the ADD; HALT. ADC folds each carry back in
// and cannot carry again, since a sum that carried is at most 177776. The loop ends on equality,
// so R4 must lie a whole, nonzero number of words above R1.
const std::vector<std::uint16_t> sum_words = {0005000, 0062100, 0005500, 0020401, 0001374, 0000000};
// Above the vectors at 60 to 66 and below the stack. The dump program's JSR offsets are relative:
// at 206 the PC after the instruction is 212, plus 16 gives its send routine at 230.
constexpr std::uint16_t program_origin = 0000200;

} // namespace

// Qt Test runs the private slots in declaration order. A slot named like another plus _data
// supplies the rows for it, and the test slot then runs once per row.
class tst_cpu : public QObject {
    Q_OBJECT
private slots:
    void instruction_data();
    void instruction();
    void halt_stops_after_the_instruction();
    void wait_until_an_interrupt();
    void interrupts_obey_ps_bit_7_and_order();
    void reset_clears_devices_and_requests();
    void double_bus_error_stops();
    void budget_counts_instructions();
    void devices_see_the_count_while_running();
    void trace_trap_after_halt_waits_for_resume();
    void dump_program_data();
    void dump_program();
    void checksum_program_data();
    void checksum_program();
};

void tst_cpu::instruction_data()
{
    // "before" is laid over the Machine defaults, so an empty text still means SP=700 and PC=1000.
    // "after" lists just what the row is about.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("after");

    // Condition codes: PS 1 = C, 2 = V, 4 = Z, 10 = N.
    QTest::newRow("MOV # keeps C") << "PS=1"
                                   << "012700 177777" << 1 << "R0=177777 PS=11 PC=1004";
    QTest::newRow("CLR") << "R0=5 PS=17"
                         << "005000" << 1 << "R0=0 PS=4";
    // COM sets C whatever the operand, so the zero result gives Z and C, which is 5.
    QTest::newRow("COM") << "R0=177777"
                         << "005100" << 1 << "R0=0 PS=5";
    QTest::newRow("INC 077777") << "R0=77777"
                                << "005200" << 1 << "R0=100000 PS=12";
    // Crossing from 100000 to 77777 sets V. C is still set because DEC leaves it alone, not
    // because of a borrow.
    QTest::newRow("DEC 100000") << "R0=100000 PS=1"
                                << "005300" << 1 << "R0=77777 PS=3";
    QTest::newRow("TST clears V C") << "R0=100000 PS=3"
                                    << "005700" << 1 << "R0=100000 PS=10";

    QTest::newRow("ADC carry out") << "R0=177777 PS=1"
                                   << "005500" << 1 << "R0=0 PS=5";
    QTest::newRow("ADC overflow") << "R0=77777 PS=1"
                                  << "005500" << 1 << "R0=100000 PS=12";
    QTest::newRow("ADC without carry") << "R0=177777 PS=0"
                                       << "005500" << 1 << "R0=177777 PS=10";
    // The carry out of the low byte goes to C and not into the high byte: 377 + 1 is 0, while the
    // upper part of 1377 stays, giving 1000.
    QTest::newRow("ADCB carry out") << "R0=1377 PS=1"
                                    << "105500" << 1 << "R0=1000 PS=5";
    QTest::newRow("SBC borrow out") << "R0=0 PS=1"
                                    << "005600" << 1 << "R0=177777 PS=11";
    QTest::newRow("SBC overflow") << "R0=100000 PS=1"
                                  << "005600" << 1 << "R0=77777 PS=2";
    // V needs an actual subtraction: 100000 with C clear is unchanged, so N stands alone.
    QTest::newRow("SBC 100000 without carry") << "R0=100000 PS=0"
                                              << "005600" << 1 << "R0=100000 PS=10";
    QTest::newRow("SBC to zero") << "R0=1 PS=1"
                                 << "005600" << 1 << "R0=0 PS=4";
    // Zero is the one operand for which NEG clears C.
    QTest::newRow("NEG 0") << "R0=0 PS=17"
                           << "005400" << 1 << "R0=0 PS=4";
    // 100000 is its own negative in 16 bits, hence V together with N and C.
    QTest::newRow("NEG 100000") << "R0=100000"
                                << "005400" << 1 << "R0=100000 PS=13";
    QTest::newRow("NEG 1") << "R0=1"
                           << "005400" << 1 << "R0=177777 PS=11";
    QTest::newRow("NEGB 200 keeps high byte") << "R0=12200"
                                              << "105400" << 1 << "R0=12200 PS=13";

    // The sign bit is copied down, 100001 to 140000, and the 1 shifted out goes to C. For shifts V
    // is N xor C, here 1 xor 1, so it stays clear.
    QTest::newRow("ASR negative odd") << "R0=100001"
                                      << "006200" << 1 << "R0=140000 PS=11";
    // The same V rule from the other side: N is 0 and C is 1, so V is set along with Z, giving 7.
    QTest::newRow("ASR 1") << "R0=1"
                           << "006200" << 1 << "R0=0 PS=7";
    QTest::newRow("ASR 2") << "R0=2 PS=17"
                           << "006200" << 1 << "R0=1 PS=0";
    QTest::newRow("ASRB keeps high byte") << "R0=177601"
                                          << "106200" << 1 << "R0=177700 PS=11";
    QTest::newRow("ROR 1 without carry") << "R0=1 PS=0"
                                         << "006000" << 1 << "R0=0 PS=7";
    // The old C enters at bit 15 and bit 0 leaves to C: 100000 with N set, C clear and so V set,
    // giving 12.
    QTest::newRow("ROR carry into sign") << "R0=0 PS=1"
                                         << "006000" << 1 << "R0=100000 PS=12";
    // For a byte the old C enters at bit 7, not bit 15: low byte 001 becomes 200, and the high
    // byte keeps its 1, which makes 600.
    QTest::newRow("RORB carry into bit 7") << "R0=401 PS=1"
                                           << "106000" << 1 << "R0=600 PS=11";
    QTest::newRow("ROL sign into carry") << "R0=100000 PS=0"
                                         << "006100" << 1 << "R0=0 PS=7";
    QTest::newRow("ASL") << "R0=40000"
                         << "006300" << 1 << "R0=100000 PS=12";
    // The result 177400 is negative as a word, but SWAB judges the new low byte, which is zero, so
    // Z is set and N is clear.
    QTest::newRow("SWAB flags from low byte") << "R0=377 PS=3"
                                              << "000300" << 1 << "R0=177400 PS=4";

    // CMP computes source minus destination, 1 - 2, the reverse of SUB in the next row, which
    // computes destination minus source.
    QTest::newRow("CMP 1,2 borrows") << "R0=1 R1=2"
                                     << "020001" << 1 << "R0=1 R1=2 PS=11";
    QTest::newRow("SUB 1 from 2 no borrow") << "R0=1 R1=2"
                                            << "160001" << 1 << "R1=1 PS=0";
    QTest::newRow("CMP 2,1 no borrow") << "R0=2 R1=1"
                                       << "020001" << 1 << "PS=0";
    QTest::newRow("SUB 2 from 1 borrows") << "R0=2 R1=1"
                                          << "160001" << 1 << "R1=177777 PS=11";
    // 100000 - 1 is 77777: a negative minus a positive came out positive, so V is set with no
    // borrow.
    QTest::newRow("CMP overflow") << "R0=100000 R1=1"
                                  << "020001" << 1 << "PS=2";
    QTest::newRow("SUB overflow") << "R0=1 R1=100000"
                                  << "160001" << 1 << "R1=77777 PS=2";
    QTest::newRow("CMP equal") << "R0=1234 R1=1234"
                               << "020001" << 1 << "PS=4";
    QTest::newRow("CMPB overflow") << "R0=200 R1=1"
                                   << "120001" << 1 << "PS=2";
    QTest::newRow("ADD overflow") << "R0=77777 R1=1"
                                  << "060001" << 1 << "R1=100000 PS=12";
    QTest::newRow("ADD carry") << "R0=177777 R1=1"
                               << "060001" << 1 << "R1=0 PS=5";
    QTest::newRow("BIT keeps C") << "R0=100000 R1=177777 PS=1"
                                 << "030001" << 1 << "PS=11";
    QTest::newRow("BIC") << "R0=17 R1=377"
                         << "040001" << 1 << "R1=360 PS=0";
    // R0 has bits in its high byte that must not reach R1. The codes come from the byte 001, so N
    // stays clear although R1 is negative as a word.
    QTest::newRow("BISB low byte only") << "R0=177401 R1=177000"
                                        << "150001" << 1 << "R1=177001 PS=0";
    QTest::newRow("XOR") << "R0=125 R1=252"
                         << "074001" << 1 << "R1=377 PS=0";

    QTest::newRow("ASH left 3") << "R0=1"
                                << "072027 3" << 1 << "R0=10 PS=0";
    // Count 177775 is -3 in the low 6 bits. 100010 shifted right by 3 with sign fill is 170001,
    // and the last bit shifted out was 0, so C is clear.
    QTest::newRow("ASH right 3") << "R0=100010"
                                 << "072027 177775" << 1 << "R0=170001 PS=10";
    QTest::newRow("ASH right 1 carry") << "R0=3"
                                       << "072027 177777" << 1 << "R0=1 PS=1";
    // With nothing shifted, C and V are cleared and N follows the register.
    QTest::newRow("ASH zero count") << "R0=100000 PS=3"
                                    << "072027 0" << 1 << "R0=100000 PS=10";
    // Only the low 6 bits count: 177701 is 01, a left shift by one, and not a large negative
    // number.
    QTest::newRow("ASH count is 6 bits") << "R0=1"
                                         << "072027 177701" << 1 << "R0=2 PS=0";
    QTest::newRow("ASH left into sign") << "R0=40000"
                                        << "072027 1" << 1 << "R0=100000 PS=12";
    // 20 octal is 16 places. The 1 passes through the sign bit on its way out, so V is set
    // although the sign is 0 before and after, and the last bit out is the 1, which sets C.
    QTest::newRow("ASH left 16") << "R0=1"
                                 << "072027 20" << 1 << "R0=0 PS=7";
    // Count 40 is the most negative 6-bit value, -32. The register fills with its sign and C takes
    // the sign too.
    QTest::newRow("ASH right 32") << "R0=100000"
                                  << "072027 40" << 1 << "R0=177777 PS=11";
    QTest::newRow("ASH -8 negative") << "R3=177400"
                                     << "072327 177770" << 1 << "R3=177777 PS=10";
    // The same shift the dump program uses to bring the high byte down. 12345 has bit 7 set, and
    // that is the last bit to leave, so C is 1.
    QTest::newRow("ASH -8 carry bit 7") << "R3=12345"
                                        << "072327 177770" << 1 << "R3=24 PS=1";
    QTest::newRow("ASHC left across words") << "R0=0 R1=100000"
                                            << "073027 1" << 1 << "R0=1 R1=0 PS=0";
    QTest::newRow("ASHC right across words") << "R0=1 R1=0"
                                             << "073027 177777" << 1 << "R0=0 R1=100000 PS=0";
    // The pair is one 32-bit number: shifting 100000:000000 right by 16 moves the high word into
    // R1 and fills R0 with the sign.
    QTest::newRow("ASHC right 16 negative") << "R0=100000 R1=0"
                                            << "073027 177760" << 1 << "R0=177777 R1=100000 PS=10";
    QTest::newRow("ASHC zero result") << "R0=0 R1=1"
                                      << "073027 177777" << 1 << "R0=0 R1=0 PS=5";
    // With an odd register both halves are R1, so the pair is 17:17. Shifting right by 4 brings
    // the upper 17 into the top of the low word, 170000, which is kept. N comes from the 32-bit
    // result, whose high word is 0.
    QTest::newRow("ASHC odd register rotates") << "R1=17"
                                               << "073127 177774" << 1 << "R1=170000 PS=1";

    // 400 times 400 is 1:000000. C reports that the product does not fit a signed 16-bit word; it
    // is not an error.
    QTest::newRow("MUL carry") << "R0=400 R2=400"
                               << "070002" << 1 << "R0=1 R1=0 PS=1";
    QTest::newRow("MUL negative") << "R0=177777 R2=2"
                                  << "070002" << 1 << "R0=177777 R1=177776 PS=10";
    QTest::newRow("MUL zero") << "R0=1234 R2=0 PS=17"
                              << "070002" << 1 << "R0=0 R1=0 PS=4";
    // An odd register has no partner for the high word, so just the low word of the product
    // survives.
    QTest::newRow("MUL odd register low word") << "R1=3 R2=4"
                                               << "070102" << 1 << "R1=14 PS=0";
    // The source operand is fetched first and steps R1 to 20002, and then that value is
    // multiplied: 20002 times 3 is 60006. Reading R1 early would give 60000.
    QTest::newRow("MUL (R1)+,R1 multiplies the stepped R1") << "R1=20000 M20000=3"
                                                            << "070121" << 1 << "R1=60006 PS=0";
    QTest::newRow("MUL -(R1),R1 multiplies the stepped R1") << "R1=20002 M20000=3"
                                                            << "070141" << 1 << "R1=60000 PS=0";
    QTest::newRow("DIV") << "R0=0 R1=7 R2=2"
                         << "071002" << 1 << "R0=3 R1=1 PS=0";
    // -7 / 2 truncates toward zero to -3, and the remainder takes the sign of the dividend, -1.
    QTest::newRow("DIV negative dividend") << "R0=177777 R1=177771 R2=2"
                                           << "071002" << 1 << "R0=177775 R1=177777 PS=10";
    QTest::newRow("DIV negative divisor") << "R0=0 R1=7 R2=177776"
                                          << "071002" << 1 << "R0=177775 R1=1 PS=10";
    // R1 is both halves of the dividend, 1:000001 or 65537. Divided by -4 that is -16384 with
    // remainder 1. The remainder is what R1 holds at the end, but N still comes from the quotient.
    QTest::newRow("DIV odd register flags from quotient") << "R1=1 R2=177774"
                                                          << "071102" << 1 << "R1=1 PS=10";
    // Registers stay as they were, and the codes become Z, V and C, clearing the earlier N.
    QTest::newRow("DIV zero divisor") << "R0=1 R1=2 R2=0 PS=10"
                                      << "071002" << 1 << "R0=1 R1=2 PS=7";
    QTest::newRow("DIV overflow") << "R0=1 R1=0 R2=1"
                                  << "071002" << 1 << "R0=1 R1=0 PS=2";
    // V says the quotient did not fit. N still follows the sign it would have had, and the
    // registers are not touched.
    QTest::newRow("DIV overflow negative") << "R0=177777 R1=0 R2=1"
                                           << "071002" << 1 << "R0=177777 R1=0 PS=12";
    // The quotient would be 2^31, which overflows even a signed 32-bit host integer, so this case
    // cannot be left to a plain 32-bit division. The true result is positive, hence no N.
    QTest::newRow("DIV largest negative by -1") << "R0=100000 R1=0 R2=177777"
                                                << "071002" << 1 << "R0=100000 R1=0 PS=2";

    QTest::newRow("MOVB to register sign-extends") << "R1=200 R0=0"
                                                   << "110100" << 1 << "R0=177600 PS=10";
    // A byte moved to a register replaces the whole register: 177 extends to 000177, and the old
    // upper ones are gone.
    QTest::newRow("MOVB to register positive") << "R1=177577 R0=177777"
                                               << "110100" << 1 << "R0=177 PS=0";
    QTest::newRow("MOVB to odd address") << "R2=2001 M2000=0"
                                         << "112712 200" << 1 << "M2000=100000 R2=2001";
    // 2001 is the high byte of word 2000, so it goes from 0 to 1 and the word reads 777.
    QTest::newRow("INCB odd address") << "R2=2001 M2000=377"
                                      << "105212" << 1 << "M2000=777 PS=0";
    QTest::newRow("MOVB (R2)+ steps 1") << "R2=2001 M2000=41000"
                                        << "112200" << 1 << "R0=102 R2=2002";
    QTest::newRow("MOVB -(R2) steps 1") << "R2=2001 M2000=101"
                                        << "114200" << 1 << "R0=101 R2=2000";
    // SP and PC step by 2 even for a byte, which keeps the stack and the instruction stream on
    // word boundaries.
    QTest::newRow("MOVB (SP)+ steps 2") << "M700=5"
                                        << "112600" << 1 << "R0=5 SP=702";
    QTest::newRow("MOVB immediate steps 2") << ""
                                            << "112700 5" << 1 << "R0=5 PC=1004";
    QTest::newRow("MOVB -(SP) steps 2") << "R0=7"
                                        << "110046" << 1 << "SP=676 B676=7";
    QTest::newRow("TSTB high byte") << "M2000=100000"
                                    << "105737 2001" << 1 << "PS=10";

    QTest::newRow("mode 1") << "R2=2000 M2000=11"
                            << "011200" << 1 << "R0=11 R2=2000";
    QTest::newRow("mode 2") << "R2=2000 M2000=12"
                            << "012200" << 1 << "R0=12 R2=2002";
    // Deferred modes step the register by 2 because it points at an address word, here 2100, and
    // not at the data.
    QTest::newRow("mode 3") << "R2=2000 M2000=2100 M2100=13"
                            << "013200" << 1 << "R0=13 R2=2002";
    QTest::newRow("mode 4") << "R2=2002 M2000=14"
                            << "014200" << 1 << "R0=14 R2=2000";
    QTest::newRow("mode 5") << "R2=2002 M2000=2100 M2100=15"
                            << "015200" << 1 << "R0=15 R2=2000";
    QTest::newRow("mode 6") << "R2=2000 M2010=16"
                            << "016200 10" << 1 << "R0=16 PC=1004";
    QTest::newRow("mode 7") << "R2=2000 M2010=2100 M2100=17"
                            << "017200 10" << 1 << "R0=17 PC=1004";
    QTest::newRow("absolute") << "M2000=37"
                              << "013700 2000" << 1 << "R0=37 PC=1004";
    // The offset counts from the PC after the index word has been fetched: 1004 + 774 = 2000.
    QTest::newRow("relative") << "M2000=67"
                              << "016700 774" << 1 << "R0=67 PC=1004";
    QTest::newRow("relative deferred") << "M2000=2100 M2100=77"
                                       << "017700 774" << 1 << "R0=77";
    // The value stored is R2 from before the step: the source is read first, then the destination
    // mode steps R2 to 2002.
    QTest::newRow("source before destination") << "R2=2000"
                                               << "010222" << 1 << "M2000=2000 R2=2002";
    // Index words are consumed in operand order, 2 for the source (2002) and 4 for the destination
    // (2004). Swapped, the copy would run the other way.
    QTest::newRow("both index words in order") << "R2=2000 M2002=42"
                                               << "016262 2 4" << 1 << "M2004=42 PC=1006";

    // The offset 377 is -1 word from the PC after the fetch, 1002, so the branch lands on itself.
    QTest::newRow("BR backward") << ""
                                 << "000777" << 1 << "PC=1000";
    QTest::newRow("BNE taken") << "PS=0"
                               << "001001" << 1 << "PC=1004";
    QTest::newRow("BNE not taken") << "PS=4"
                                   << "001001" << 1 << "PC=1002";
    QTest::newRow("BLT taken on N") << "PS=10"
                                    << "002401" << 1 << "PC=1004";
    // Signed comparisons use N xor V. With both set, the overflowed negative result really means
    // greater or equal, so BLT stays put.
    QTest::newRow("BLT not taken on N and V") << "PS=12"
                                              << "002401" << 1 << "PC=1002";
    QTest::newRow("BGT taken on N and V") << "PS=12"
                                          << "003001" << 1 << "PC=1004";
    QTest::newRow("BLE taken on Z") << "PS=4"
                                    << "003401" << 1 << "PC=1004";
    QTest::newRow("BPL back") << "PS=0"
                              << "100376" << 1 << "PC=776";
    QTest::newRow("BHI not taken on C") << "PS=1"
                                        << "101001" << 1 << "PC=1002";
    QTest::newRow("BLOS taken on Z") << "PS=4"
                                     << "101401" << 1 << "PC=1004";
    QTest::newRow("BVS taken") << "PS=2"
                               << "102401" << 1 << "PC=1004";
    QTest::newRow("BCC not taken") << "PS=1"
                                   << "103001" << 1 << "PC=1002";
    QTest::newRow("BCS taken") << "PS=1"
                               << "103401" << 1 << "PC=1004";

    QTest::newRow("JMP absolute") << ""
                                  << "000137 2000" << 1 << "PC=2000";
    // JMP goes to the operand's address and not its contents, so (R2)+ jumps to 2000 and steps R2
    // afterwards.
    QTest::newRow("JMP (R2)+") << "R2=2000"
                               << "000122" << 1 << "PC=2000 R2=2002";
    QTest::newRow("JSR PC") << ""
                            << "004737 2000" << 1 << "PC=2000 SP=676 M676=1004";
    // The old R5 is pushed and R5 then receives the return address, 1004, just past the offset
    // word.
    QTest::newRow("JSR R5 relative") << "R5=1111"
                                     << "004567 774" << 1 << "PC=2000 R5=1004 SP=676 M676=1111";
    // SP is lowered to 676 before the link register is pushed, so the stack receives 676 and not
    // 700. SP then becomes the return address.
    QTest::newRow("JSR SP links the stepped SP") << ""
                                                 << "004637 2000" << 1 << "PC=2000 SP=1004 M676=676";
    // The reverse of JSR: PC takes the link register, then that register is reloaded from the
    // stack.
    QTest::newRow("RTS R5") << "R5=1234 M700=4444"
                            << "000205" << 1 << "PC=1234 R5=4444 SP=702";
    QTest::newRow("RTS PC") << "M700=2000"
                            << "000207" << 1 << "PC=2000 SP=702";
    QTest::newRow("SOB loops") << "R0=2"
                               << "077001" << 1 << "R0=1 PC=1000";
    QTest::newRow("SOB falls through") << "R0=1"
                                       << "077001" << 1 << "R0=0 PC=1002";
    // SP is set from the PC and not from its old value: 1002 plus 2 times 3 is 1010. PC comes from
    // R5, and R5 is popped from 1010, leaving SP at 1012.
    QTest::newRow("MARK") << "R5=2000 SP=600"
                          << "006403 0 0 0 4321" << 1 << "PC=2000 R5=4321 SP=1012";
    QTest::newRow("SXT negative") << "PS=11"
                                  << "006700" << 1 << "R0=177777 PS=11";
    // N is clear, so the result is 0 and sets Z. V is cleared and C kept: 3 becomes 5.
    QTest::newRow("SXT positive") << "R0=5 PS=3"
                                  << "006700" << 1 << "R0=0 PS=5";
    QTest::newRow("SCC") << "PS=0"
                         << "000277" << 1 << "PS=17";
    QTest::newRow("CLC") << "PS=17"
                         << "000241" << 1 << "PS=16";
    QTest::newRow("NOP") << "PS=5"
                         << "000240" << 1 << "PS=5 PC=1002";
    // The T bit is 20, so 377 arrives as 357. MTPS cannot switch tracing on.
    QTest::newRow("MTPS leaves T alone") << "PS=0"
                                         << "106427 377" << 1 << "PS=357";
    QTest::newRow("MFPS sign-extends") << "PS=201"
                                       << "106700" << 1 << "R0=177601 PS=211";
    // The stored byte is the PS before the instruction, 4. Being nonzero and positive, it then
    // clears Z and N.
    QTest::newRow("MFPS to memory is a byte") << "PS=4 M2000=177777"
                                              << "106737 2000" << 1 << "M2000=177404 PS=0";

    // Traps: the handler of vector v sits at 3000 + v; PS there is 340.
    QTest::newRow("bus error trap 4") << "PS=1"
                                      << "013700 160000" << 1 << "PC=3004 PS=340 SP=674 M674=1004 M676=1";
    QTest::newRow("odd word address trap 4") << "R2=2001"
                                             << "011200" << 1 << "PC=3004 SP=674 M674=1002";
    // Two steps are needed: the JMP itself succeeds, and the next fetch is what faults. The saved
    // PC is therefore 160000, not stepped past the failed word.
    QTest::newRow("jump into the hole trap 4") << ""
                                               << "000137 160000" << 2 << "PC=3004 M674=160000";
    QTest::newRow("JMP register trap 4") << ""
                                         << "000100" << 1 << "PC=3004";
    QTest::newRow("JSR register trap 4") << ""
                                         << "004700" << 1 << "PC=3004 M674=1002";
    QTest::newRow("reserved 000007 trap 10") << ""
                                             << "000007" << 1 << "PC=3010";
    QTest::newRow("HALT-mode opcode trap 10") << ""
                                              << "000021" << 1 << "PC=3010";
    QTest::newRow("SPL trap 10") << ""
                                 << "000230" << 1 << "PC=3010";
    QTest::newRow("MFPI trap 10") << ""
                                  << "006500" << 1 << "PC=3010";
    QTest::newRow("FIS trap 10") << ""
                                 << "075000" << 1 << "PC=3010";
    QTest::newRow("floating point trap 10") << ""
                                            << "170000" << 1 << "PC=3010";
    // A destination address that faults: MOV and MOVB push the codes they
    // found, CLR, SXT and MFPS those they set (R1 points at the hole).
    QTest::newRow("MOV keeps the codes when the destination faults")
        << "R0=0 R1=160000 PS=10"
        << "010031" << 1 << "PC=3004 R1=160002 M674=1002 M676=10";
    // Mode 3 reads its pointer at 160000, which faults. R1 has already stepped to 160002 by then
    // and is not put back.
    QTest::newRow("MOVB keeps the codes when the destination faults")
        << "R0=0 R1=160000 PS=10"
        << "110031" << 1 << "PC=3004 R1=160002 M674=1002 M676=10";
    // The pointer address is odd here, not missing, and the outcome must match: the saved PS is
    // still 10.
    QTest::newRow("MOV keeps the codes on an odd destination pointer")
        << "R0=0 R1=2001 PS=10"
        << "010031" << 1 << "PC=3004 R1=2003 M674=1002 M676=10";
    // The saved PS is 4: CLR had already cleared N and set Z by the time the pointer read failed.
    QTest::newRow("CLR sets its codes before the destination faults")
        << "R1=160000 PS=10"
        << "005031" << 1 << "PC=3004 M674=1002 M676=4";
    QTest::newRow("SXT sets its codes before the destination faults")
        << "R1=160000 PS=0"
        << "006731" << 1 << "PC=3004 M674=1002 M676=4";
    QTest::newRow("MFPS sets its codes before the destination faults")
        << "R1=160000 PS=0"
        << "106731" << 1 << "PC=3004 M674=1002 M676=4";
    QTest::newRow("BPT trap 14") << "PS=3"
                                 << "000003" << 1 << "PC=3014 PS=340 M674=1002 M676=3";
    // The frame goes to 22 and 20, on top of the vector being used. PC=3020 and PS=340 come out
    // right only if the vector is read before the pushes.
    QTest::newRow("trap frame over its own vector") << "SP=24 PS=1"
                                                    << "000004" << 1 << "PC=3020 PS=340 SP=20 M20=1002 M22=1";
    QTest::newRow("IOT trap 20") << ""
                                 << "000004" << 1 << "PC=3020 M674=1002";
    QTest::newRow("EMT trap 30") << ""
                                 << "104077" << 1 << "PC=3030 M674=1002";
    QTest::newRow("TRAP trap 34") << ""
                                  << "104777" << 1 << "PC=3034 M674=1002";
    // The traced instruction finishes first, so the saved PC is 1002. The saved PS keeps T, which
    // lets the handler return into tracing.
    QTest::newRow("T bit trace trap 14") << "PS=20"
                                         << "000240" << 1 << "PC=3014 SP=674 M674=1002 M676=20";
    // An instruction that traps while traced: its own trap only, one frame.
    QTest::newRow("traced IOT traps once") << "PS=20"
                                           << "000004" << 1 << "PC=3020 SP=674 M674=1002 M676=20";
    QTest::newRow("traced EMT traps once") << "PS=20"
                                           << "104001" << 1 << "PC=3030 SP=674 M674=1002 M676=20";
    QTest::newRow("traced reserved opcode traps once") << "PS=20"
                                                       << "000007" << 1 << "PC=3010 SP=674 M674=1002 M676=20";
    QTest::newRow("traced JMP register traps once") << "PS=20"
                                                    << "000100" << 1 << "PC=3004 SP=674 M674=1002 M676=20";
    // The saved PS is 24: T from before plus the Z that CLR set before its write failed.
    QTest::newRow("traced bus error traps once")
        << "PS=20"
        << "005037 160000" << 1 << "PC=3004 SP=674 M674=1004 M676=24";
    QTest::newRow("RTI") << "M700=2000 M702=17"
                         << "000002" << 1 << "PC=2000 PS=17 SP=704";
    // RTI pops up to 704, and the restored T traps before anything at 2000 runs. The trap pushes
    // the same two words back, which leaves SP at 700.
    QTest::newRow("RTI into T traps at once") << "M700=2000 M702=20"
                                              << "000002" << 1 << "PC=3014 SP=700 M700=2000 M702=20";
    // Unlike RTI, RTT holds the trap off for one instruction, so a handler can step through a
    // program without trapping forever at the same place.
    QTest::newRow("RTT into T runs one first") << "M700=2000 M702=20"
                                               << "000006" << 1 << "PC=2000 PS=20 SP=704";
    QTest::newRow("RTT then trace") << "M700=2000 M702=20 M2000=240"
                                    << "000006" << 2 << "PC=3014 M700=2002 M702=20";
    // T was set when the RTT began, so its trap still comes although the restored PS has T clear.
    // The frame holds the restored PS, 0.
    QTest::newRow("traced RTT is followed by its trace trap")
        << "PS=20 M700=2000 M702=0"
        << "000006" << 1 << "PC=3014 PS=340 SP=700 M700=2000 M702=0";
    QTest::newRow("traced RTI into T traps once") << "PS=20 M700=2000 M702=20"
                                                  << "000002" << 1 << "PC=3014 SP=700 M700=2000 M702=20";
}

void tst_cpu::instruction()
{
    QFETCH(QString, before);
    QFETCH(QString, code);
    QFETCH(int, steps);
    QFETCH(QString, after);
    // Each path gets its own Machine, so nothing left behind by the first can help or spoil the
    // second.
    for (bool direct : {true, false}) {
        Machine m(direct);
        m.bus.load(code_origin, words(code));
        // State goes in after the code, so a row can override the default PC and SP or change
        // memory the code has just filled.
        apply_state(m, parse_state(before));
        // step() has to report budget, meaning the instruction ran and nothing stopped the
        // processor. A trap counts as normal here, while a HALT would fail the row.
        for (int i = 0; i < steps; ++i)
            QCOMPARE(m.cpu.step(), sim::Stop::budget);
        const QString bad = mismatches(m, parse_state(after));
        if (!bad.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 pages: %2").arg(direct ? "direct" : "device", bad)));
    }
}

// The HALT counts as an executed instruction and leaves PC past itself, at 1004, so another run()
// carries on with the next INC.
void tst_cpu::halt_stops_after_the_instruction()
{
    Machine m(true);
    m.bus.load(code_origin, {0005200, 0000000, 0005200}); // INC R0; HALT; INC R0
    QCOMPARE(m.cpu.run(100), sim::Stop::halt);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 01004);
    QCOMPARE(m.cpu.reg(0), 1);
    QCOMPARE(m.cpu.instructions(), 2u);
    QCOMPARE(m.cpu.run(1), sim::Stop::budget); // resumes after the HALT
    QCOMPARE(m.cpu.reg(0), 2);
}

void tst_cpu::wait_until_an_interrupt()
{
    Machine m(true);
    m.bus.load(code_origin, {0000001, 0005200}); // WAIT; INC R0
    QCOMPARE(m.cpu.run(100), sim::Stop::wait);
    QVERIFY(m.cpu.waiting());
    // Running a waiting processor again ends at once with the same reason, and PC stays just past
    // the WAIT.
    QCOMPARE(m.cpu.run(100), sim::Stop::wait);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 01002);

    m.bus.set_word(03060, 0000002); // the receiver handler returns at once
    m.cpu.request_interrupt(060, 4);
    // A budget of 1 is enough because entering the handler costs no instruction. The RTI then
    // returns to 1002, after the WAIT, so the processor does not go back to waiting.
    QCOMPARE(m.cpu.run(1), sim::Stop::budget); // the RTI of the handler
    QVERIFY(!m.cpu.waiting());
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 01002);
    QCOMPARE(m.cpu.run(1), sim::Stop::budget);
    QCOMPARE(m.cpu.reg(0), 1);
}

void tst_cpu::interrupts_obey_ps_bit_7_and_order()
{
    Machine m(true);
    m.bus.load(code_origin, {0106427, 0000000}); // MTPS #0
    // The MTPS fills 3060 to 3063, so the NOP sits at 3064, where the transmitter's vector points.
    // The receiver's handler would also fall into it.
    m.bus.load(03060, {0106427, 0000000, 0000240}); // receiver: MTPS #0; transmitter: NOP
    m.cpu.set_psw(0200);
    // Requested in reverse: both are level 4, and 60 must still be served before 64, so arrival
    // order does not decide.
    m.cpu.request_interrupt(064, 4);
    m.cpu.request_interrupt(060, 4);
    // The cancelled request has the higher level. Had it survived, it would have been taken first
    // through a vector that Machine leaves at zero.
    m.cpu.request_interrupt(0100, 6);
    m.cpu.cancel_interrupt(0100);
    // Requests are looked at before an instruction and not after it, so this step ends at 1004
    // with the mask just lifted and no interrupt taken yet.
    QCOMPARE(m.cpu.step(), sim::Stop::budget); // masked until the MTPS has run
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 01004);
    QCOMPARE(m.cpu.psw(), 0);
    // One step enters the receiver's handler and runs its first instruction. PC=3064 is reached by
    // falling through the MTPS, while the saved 1004 at 674 shows which interrupt was taken.
    QCOMPARE(m.cpu.step(), sim::Stop::budget); // the receiver first, which unmasks
    QCOMPARE(m.bus.word(0674), 01004);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 03064);
    // The second frame lies below the first: PC 3064 at 670 and PS 0 at 672. PS=200 comes from the
    // transmitter's vector.
    QCOMPARE(m.cpu.step(), sim::Stop::budget); // then the transmitter, nested
    QCOMPARE(m.bus.word(0670), 03064);
    QCOMPARE(m.bus.word(0672), 0);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 03066);
    QCOMPARE(m.cpu.psw(), 0200);
}

void tst_cpu::reset_clears_devices_and_requests()
{
    Machine m(true);
    m.bus.load(code_origin, {0000005, 0000240}); // RESET; NOP
    // The mask keeps the request pending through the RESET. Once it is lifted, a surviving request
    // would send the processor to 3060 instead of running the NOP.
    m.cpu.set_psw(0200);
    m.cpu.request_interrupt(060, 4);
    QCOMPARE(m.cpu.step(), sim::Stop::budget);
    QCOMPARE(m.bus.resets, 1);
    m.cpu.set_psw(0);
    QCOMPARE(m.cpu.step(), sim::Stop::budget);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 01004);
    // Powering up resets the devices again and starts at 0, not at the 3024 stored in vector 24.
    m.cpu.power_up();
    QCOMPARE(m.bus.resets, 2);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 0);
}

void tst_cpu::double_bus_error_stops()
{
    // Two ways for a push to fail: 160010 steps down into the hole, and 701 is odd. The trap for
    // the failed push cannot push either, so the processor stops, with SP back at its starting
    // value.
    for (const std::uint16_t sp : {std::uint16_t(0160010), std::uint16_t(0701)}) {
        Machine m(true);
        m.bus.load(code_origin, {0104000}); // EMT with a stack that cannot be pushed
        m.cpu.set_reg(sim::Cpu::sp, sp);
        QCOMPARE(m.cpu.run(10), sim::Stop::double_bus_error);
        QCOMPARE(m.cpu.reg(sim::Cpu::sp), sp);
    }
    Machine m(true);
    m.bus.load(code_origin, {0013700, 0160000}); // bus error, and vector 4 in the hole
    // A failed fetch alone is no double error, since each trap can still save its frame. The stack
    // sinks by two words per round and stays in RAM for all ten.
    m.bus.set_word(04, 0160000);
    QCOMPARE(m.cpu.run(10), sim::Stop::budget);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 0160000); // each fetch at 160000 traps again ...
    m.cpu.set_reg(sim::Cpu::sp, 0160010);
    QCOMPARE(m.cpu.run(10), sim::Stop::double_bus_error); // ... until the stack fails too
}

void tst_cpu::budget_counts_instructions()
{
    Machine m(true);
    m.bus.load(code_origin, {0000777}); // BR .
    QCOMPARE(m.cpu.run(1000), sim::Stop::budget);
    QCOMPARE(m.cpu.instructions(), 1000u);
    // A budget of zero returns at once without running or counting anything.
    QCOMPARE(m.cpu.run(0), sim::Stop::budget);
    QCOMPARE(m.cpu.instructions(), 1000u);
}

// The board's devices take their time from the instruction count, in the
// middle of run().
void tst_cpu::devices_see_the_count_while_running()
{
    Machine m(true);
    m.bus.load(code_origin, {0005000, 0112737, 0000101, 0177566, 0005000, 0110037, 0177566, 0000000});
    QCOMPARE(m.cpu.run(100), sim::Stop::halt); // CLR; MOVB #101 out; CLR; MOVB R0 out; HALT
    QCOMPARE(m.bus.output, (std::vector<std::uint8_t>{0101, 0}));
    // The count already includes the instruction doing the write: the first MOVB is the second
    // instruction and its byte is stamped 2, not 1.
    QCOMPARE(m.bus.output_clock, (std::vector<std::uint64_t>{2, 4}));
}

void tst_cpu::trace_trap_after_halt_waits_for_resume()
{
    Machine m(true);
    m.bus.load(code_origin, {0000000});
    // T is 20, so the HALT itself is traced. The stop is reported first, with PC at 1002 and the
    // trap still owed.
    m.cpu.set_psw(020);
    QCOMPARE(m.cpu.run(5), sim::Stop::halt);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 01002);
    // Even a zero budget takes the pending trap, which shows that entering it is not counted as an
    // instruction.
    QCOMPARE(m.cpu.run(0), sim::Stop::budget);
    QCOMPARE(m.cpu.reg(sim::Cpu::pc), 03014);
    QCOMPARE(m.bus.word(0674), 01002);
}

void tst_cpu::dump_program_data()
{
    // "end" is the first address not sent. Bank 6 ends exactly where the hole begins, so reading
    // one word too many would trap. The setpoint rows lie above the hole and use the virtual calls
    // in both passes.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    QTest::newRow("bank 1") << 0020000 << 0040000;
    QTest::newRow("bank 6") << 0140000 << 0160000;
    QTest::newRow("setpoints, first half") << 0173000 << 0173020;
    QTest::newRow("setpoints, second half") << 0173020 << 0173040;
}

// The board sends R4 - R1 bytes, low byte first, then halts with PC 000230.
void tst_cpu::dump_program()
{
    QFETCH(int, first);
    QFETCH(int, end);
    for (bool direct : {true, false}) {
        Machine m(direct);
        // The value depends on both halves of the address, so swapped bytes, a skipped word or a
        // wrong page show up in the comparison.
        for (int a = first; a < end; ++a)
            m.bus.memory[a] = static_cast<std::uint8_t>((a * 7 + (a >> 8)) ^ 0245);
        m.bus.load(program_origin, dump_words);
        m.cpu.set_reg(1, static_cast<std::uint16_t>(first));
        m.cpu.set_reg(4, static_cast<std::uint16_t>(end));
        m.cpu.set_reg(sim::Cpu::pc, program_origin);
        // The budget guards against an endless loop. A full bank takes 14 instructions for each of
        // 4096 words plus 2, which is 57346.
        QCOMPARE(m.cpu.run(1'000'000), sim::Stop::halt);
        // The HALT is at 226, and 230 is also where the send routine begins. SP is back at the
        // 1000 the program set itself, which shows each JSR was matched by its RTS.
        QCOMPARE(m.cpu.reg(sim::Cpu::pc), 0000230);
        QCOMPARE(m.cpu.reg(sim::Cpu::sp), 0001000);
        const std::vector<std::uint8_t> expected(m.bus.memory.begin() + first, m.bus.memory.begin() + end);
        QCOMPARE(m.bus.output, expected);
    }
}

void tst_cpu::checksum_program_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Every word is 177777. Adding two of them gives 177776 with a carry, and the carry brings the
    // sum back to 177777, so the total never moves.
    QTest::newRow("erased chip") << QByteArray(8192, '\xFF');
    QTest::newRow("zero chip") << QByteArray(8192, '\0');
    // Low byte first these are the words FFFF and 0002. Their sum is 10001 hex, and folding the
    // carry into 0001 gives 2.
    QTest::newRow("fold to 2") << QByteArray::fromHex("FFFF0200");
    QByteArray mixed(8192, '\0');
    for (int i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<char>(i * 37 + (i >> 5));
    QTest::newRow("mixed chip") << mixed;
}

// R0 at the HALT (PC 000214) is the end-around-carry sum the host computes.
void tst_cpu::checksum_program()
{
    QFETCH(QByteArray, bytes);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    // The host's own checksum is the expected value, so this test ties the host routine and the
    // deposited program together. The byte count must be even, because R1 advances by words and
    // has to meet R4 exactly.
    const std::uint16_t sum = device::bank_checksum({data, static_cast<std::size_t>(bytes.size())});
    for (bool direct : {true, false}) {
        Machine m(direct);
        // 8192 bytes from here end at 60000, clear of the program and below the hole.
        constexpr std::uint16_t first = 0040000;
        std::copy(data, data + bytes.size(), m.bus.memory.begin() + first);
        m.bus.load(program_origin, sum_words);
        m.cpu.set_reg(1, first);
        m.cpu.set_reg(4, static_cast<std::uint16_t>(first + bytes.size()));
        m.cpu.set_reg(sim::Cpu::pc, program_origin);
        // The loop takes 4 instructions per word, so a full chip needs 16386, far inside the
        // budget.
        QCOMPARE(m.cpu.run(1'000'000), sim::Stop::halt);
        QCOMPARE(m.cpu.reg(sim::Cpu::pc), 0000214);
        QCOMPARE(m.cpu.reg(0), sum);
    }
}

// Supplies a main() without a GUI, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(tst_cpu)
#include "tst_cpu.moc"
