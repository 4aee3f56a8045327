// The keystrokes that the tool types into the board's console ODT to load R1
// and R4, select a page, deposit a small program at 000200 and start it. The
// transfer engine owns its set of scripts; four of them are patched in place
// before every transfer.
//
// A script is a NUL-terminated string of 16-bit characters. A backslash stands
// for the console's carriage return and goes out as 0x8D (CR with bit 7 set);
// every other character goes out as its low 8 bits.
#pragma once

#include <cstdint>

namespace odt {

struct OdtScripts {
    // Characters 4-9 take the six octal digits of the address and character 10
    // a NUL, so the closing backslash is never sent: the carriage return that
    // opens the next script deposits the value.
    char16_t r1_cmd[12] = u"\\R1/000000\\";
    char16_t r4_cmd[12] = u"\\R4/000000\\";
    // Character 8 is the page digit, character 9 the closing CR.
    // 177772 selects the page of banks 0-4, 177770 that of banks 5 and 6: the
    // compiler holds them to device/board_facts.h.
    char16_t page_cmd_lo[11] = u"\\177772/0\\";
    char16_t page_cmd_hi[11] = u"\\177770/0\\";

    // Deposits the dump program at 000200 and starts it. The program sends the
    // words from R1 up to R4 (excluded) through the console transmitter, low
    // byte first, then halts:
    //   000200 MOV #1000,SP       000222 CMP R4,R1
    //   000204 MOV (R1)+,R3       000224 BNE 000204
    //   000206 JSR PC,000230      000226 HALT
    //   000212 ASH #-8,R3         000230 TSTB @#177564 / BPL 000230
    //   000216 JSR PC,000230      000236 MOVB R3,@#177566 / RTS PC
    static constexpr char16_t dump_prog[] = u"\\000200/"
                                            u"012706\n001000\n012103\n004767\n000016\n"
                                            u"072327\n177770\n004767\n000006\n020401\n"
                                            u"001367\n000000\n105737\n177564\n100375\n"
                                            u"110337\n177566\n000207\n000000\\"
                                            u"R7/200\\P";
    // Deposits and starts the checksum program, which leaves the end-around-carry
    // sum of the words from R1 up to R4 in R0:
    //   CLR R0 / ADD (R1)+,R0 / ADC R0 / CMP R4,R1 / BNE 000202 / HALT
    static constexpr char16_t sum_prog[] = u"\\000200/5000\n62100\n5500\n20401\n1374\n0\\R7/200\\P";
    // Starts the dump program deposited earlier in the same read-all run.
    static constexpr char16_t restart_cmd[] = u"\\R7/200\\P";
    // Opens R0 so that the console prints the checksum. The two blanks give the
    // checksum loop two more ticks to finish.
    static constexpr char16_t show_r0_cmd[] = u"\\  R0/\\";
};

// The PC that the plain dump program's halt message prints.
inline constexpr std::uint16_t plain_dump_halt = 0000230;

// The byte that goes to the board for a script character.
constexpr std::uint8_t script_byte(char16_t c)
{
    return c == u'\\' ? std::uint8_t{0x8D} : static_cast<std::uint8_t>(c & 0xFF);
}

// Whether the board's answer to a program script is a capture (the dump
// programs): else it is the checksum program's, printed on the screen.
constexpr bool ends_in_capture(const char16_t *program)
{
    return program != OdtScripts::sum_prog;
}

// Writes the start (R1) and end (R4, excluded) addresses as six octal digits.
void set_address_range(OdtScripts &scripts, std::uint16_t start, std::uint16_t end);

// The window of bank b (0..6). Any other value leaves the digits of the last use.
void set_bank_range(OdtScripts &scripts, int bank);

// Writes the page digit into the page command of the bank's register and
// returns that command, which the transfer sends as its page script.
const char16_t *set_page_select(OdtScripts &scripts, int bank, int page);

} // namespace odt
