// The program that the tool deposits at 000200 for verified reads and for the board check. It
// walks the window R1..R4 (R4 excluded, R1 < R4) byte by byte as memory holds it, the low byte of
// each word first, and keeps the CRC of those bytes (odt/board_crc.h); it sends them or not, as R3
// says; then it sends the trailer, and halts:
//
//   after the echoed "P":
//   +---------------------------+-------+-------+-------+-------+----------------------------+
//   | the window's bytes        | CRC   | R1    | R4    | page  | halt message, PC 000202    |
//   | (dump mode; check: none)  |  each word low byte first     |                            |
//   +---------------------------+-------+-------+-------+-------+----------------------------+
//
// The CRC is that of every byte of the window, sent or not; R1 and R4 are the registers as the board
// holds them; page is the word at the address in R5, the page register of the window's bank as it
// reads back. The HALT stands just before the entry and R1, R3, R4 and R5 end as they were, so
// "P" alone runs the program again: on the same window, or after the tool typed a new page, or
// new R1 and R4.
//
// The tool sets, before the first "P" (and again only what changes):
//   R1  the window's start;   R4  its end, excluded
//   R5  the page register of the window's bank (177772 for banks 0-4, 177770 for banks 5-6); for
//       a window that is no bank's, such as a setpoint half, the program's own first word, which
//       reads as 0 and is not looked at. The program reads no page register but this one: a board
//       whose configuration has no register at the other address would take a bus error there.
//   R3  the mode: 177777 sends the data (dump), 700 does not (check). The program sends a byte of
//       a walk that ends at or below R3; the trailer's walk ends at 700, a window's above it.
//
// One program for both uses, the mode in a register: it costs two words over a program that only
// dumps, where a second program would be most of this one typed again, and a second entry would
// need the mode kept somewhere all the same, to halt before the right entry. The console keeps R3
// between runs, so the check and the full reads that may follow it need one deposit, and "P"
// alone repeats either.
//
// The program writes nothing but its stack, 000670-000701 in the RAM of bank 0, and reads nothing
// but the window, its words and stack, the console's transmitter status and the register R5 names. Its
// instructions are of the basic LSI-11 set (XOR and SOB among them; no EIS).
//
// Time, at 1 us an instruction: a byte is 1.042 ms on the line at 9600 baud, and the work between
// two bytes sent is 36 to 44 instructions, the CRC's eight shift steps among them, so the line
// never waits for the board. Checking, a byte costs 33 to 41 instructions: a chip of 8192 bytes
// about 0.31 s, during which the board sends nothing after the echoed "P".
//
// Listing (the words, as typed, in board_program_words):
//   000200 HALT                  ; the program ends here; "P" goes on at 000202
//   000202 MOV #700,SP           ; the trailer is built at 000670-000677
//   000206 MOV (R5),-(SP)        ; page
//   000210 MOV R4,-(SP)          ; R4
//   000212 MOV R1,-(SP)          ; R1
//   000214 CLR -(SP)             ; CRC, kept at (SP) while the window goes
//   000216 MOV #105667,R2        ; the polynomial, 0x8BB7
//   000222 MOVB (R1)+,R0         ; the next byte
//   000224 CMP R4,R3             ; a walk that ends above R3 is not sent
//   000226 BHI 000242
//   000230 TSTB @#177564         ; the transmitter is ready
//   000234 BPL 000230
//   000236 MOVB R0,@#177566
//   000242 SWAB R0               ; the byte into the CRC's high byte
//   000244 CLRB R0
//   000246 XOR R0,(SP)
//   000250 MOV #10,R0            ; eight shift steps
//   000254 ASL (SP)
//   000256 BCC 000262
//   000260 XOR R2,(SP)
//   000262 SOB R0,000254
//   000264 CMP R1,R4             ; more bytes
//   000266 BNE 000222
//   000270 CMP R4,SP             ; the trailer's walk ends where SP stands: it has gone
//   000272 BEQ 000306
//   000274 MOV SP,R1             ; the window has gone: walk the trailer, the CRC first,
//   000276 MOV #700,R4
//   000302 MOV R4,SP             ; with the shift steps of its bytes at 000700, out of its way
//   000304 BR 000222
//   000306 TST -(R1)             ; R1 and R4 back from the trailer
//   000310 MOV -(R1),R4
//   000312 MOV -(R1),R1
//   000314 BR 000200
#pragma once

#include "odt/console_step.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace odt {

inline constexpr std::uint16_t program_origin = 0000200;
// Where "P" starts the program, and the PC its halt message prints.
inline constexpr std::uint16_t program_entry = 0000202;

// clang-format off
inline constexpr std::array<std::uint16_t, 39> board_program_words = {
    0000000, 0012706, 0000700, 0011546, 0010446, 0010146, 0005046, 0012702, 0105667, 0112100,
    0020403, 0101005, 0105737, 0177564, 0100375, 0110037, 0177566, 0000300, 0105000, 0074016,
    0012700, 0000010, 0006316, 0103001, 0074216, 0077004, 0020104, 0001355, 0020406, 0001405,
    0010601, 0012704, 0000700, 0010406, 0000746, 0005741, 0014104, 0014101, 0000731};
// clang-format on

inline constexpr int start_register = 1;
inline constexpr int mode_register = 3;
inline constexpr int end_register = 4;
inline constexpr int page_address_register = 5;

enum class ProgramMode : std::uint16_t {
    dump = 0177777, // the window's bytes, then the trailer
    check = 0000700, // the trailer only
};

// A window the program walks, and what the tool typed into the page register for it.
struct ProgramWindow {
    std::uint16_t start = 0;
    std::uint16_t end = 0; // excluded; above start
    std::uint16_t page_address = program_origin; // what R5 holds
    std::optional<int> page; // the page typed into the register at page_address; none: not a bank's
};

// Bank `bank` (0-6) through page `page` of its register.
ProgramWindow bank_window(int bank, int page);
// A window that is no bank's, such as a setpoint half: no page is read back.
ProgramWindow memory_window(std::uint16_t start, std::uint16_t end);

// Deposits the program and sets its mode and the PC: after these steps and a window's, "P" runs it.
ConsoleSteps deposit_steps(ProgramMode mode);
// R1, R4 and R5 for `window`, then the page typed into its page register if it is a bank's.
ConsoleSteps window_steps(const ProgramWindow &window);
ConsoleStep mode_step(ProgramMode mode);

// What the board holds of the program after a run: its mode, and the window and page it walked.
struct ProgramState {
    ProgramMode mode;
    ProgramWindow window;
};
// The steps of the next run in `mode` on `window` when the board holds `on_board` (nothing: the
// program may not be there): from the console's prompt, the program deposited and the window set;
// or only what changes, the mode, the registers of a new window, or its page; then "P".
ConsoleSteps run_steps(
    const std::optional<ProgramState> &on_board, const ProgramWindow &window, ProgramMode mode);

// The same deposit as a plain script (odt/odt_scripts.h): opened by a CR, every word without
// leading zeros, the mode and the PC; the value of R7 is left for the next script's CR to deposit.
std::u16string deposit_script(ProgramMode mode);

// What the program sends after the echoed "P", up to its halt message.
std::size_t capture_size(const ProgramWindow &window, ProgramMode mode);

inline constexpr std::size_t trailer_size = 8;

struct Trailer {
    std::uint16_t crc = 0;
    std::uint16_t start = 0; // R1
    std::uint16_t end = 0; // R4
    std::uint16_t page = 0; // the word at R5
};

// The last trailer_size bytes of a capture.
Trailer parse_trailer(std::span<const std::uint8_t, trailer_size> bytes);

enum class TrailerField { crc, start, end, page };

struct TrailerDifference {
    TrailerField field;
    std::uint16_t wanted;
    std::uint16_t sent;

    friend bool operator==(const TrailerDifference &, const TrailerDifference &) = default;
};

// What in `trailer` differs from what the tool asked for: `window`, and `crc`, the CRC of the
// data that came (a dump) or of the image's chip (a check). The page register is compared on its
// low three bits, the digit the tool typed: what the real board's register reads above them is
// its hardware's. Empty: the board walked that window through that page and its bytes are those.
std::vector<TrailerDifference> check_trailer(
    const Trailer &trailer, const ProgramWindow &window, std::uint16_t crc);

} // namespace odt
