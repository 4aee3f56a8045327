/*
 * Turns a window and a mode into the console steps that run the deposited program, and compares
 * the trailer it sends back with what was asked. The window goes to run_steps with what the board
 * already holds; capture_size says how many bytes then come, and their last eight go through
 * parse_trailer to check_trailer. No state is kept here, so a wrong on_board leaves out steps that
 * the board needs.
 */
#include "odt/board_program.h"

#include "device/board_facts.h"

namespace odt {

namespace {

// The console's page command writes one octal digit.
constexpr std::uint16_t page_digit = 7;

// 0x34 followed by 0x12 gives 0x1234. The offset is 6 at most, as the byte after it is read too.
std::uint16_t word_at(std::span<const std::uint8_t, trailer_size> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The lowest digit comes out first, hence the insertion at the front. The test stands at the
// loop's end so that zero still gives one "0"; 0012706 gives "12706".
void append_octal(std::u16string &text, std::uint16_t value)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + (value & 7)));
        value = static_cast<std::uint16_t>(value >> 3);
    } while (value != 0);
    text += digits;
}

} // namespace

ProgramWindow bank_window(int bank, int page)
{
    const std::uint16_t start = device::bank_window(bank);
    return {start, static_cast<std::uint16_t>(start + device::bank_window_size), device::page_register(bank),
        page};
}

ProgramWindow memory_window(std::uint16_t start, std::uint16_t end)
{
    return {start, end, program_origin, std::nullopt};
}

ConsoleStep mode_step(ProgramMode mode)
{
    return register_step(mode_register, static_cast<std::uint16_t>(mode));
}

ConsoleSteps deposit_steps(ProgramMode mode)
{
    ConsoleSteps steps = program_steps(program_origin,
        std::vector<std::uint16_t>(board_program_words.begin(), board_program_words.end()), program_entry);
    // The mode goes in ahead of the last step that program_steps returned, so that list must not
    // be empty.
    steps.insert(steps.end() - 1, mode_step(mode));
    return steps;
}

ConsoleSteps window_steps(const ProgramWindow &window)
{
    ConsoleSteps steps{register_step(start_register, window.start), register_step(end_register, window.end),
        register_step(page_address_register, window.page_address)};
    if (window.page)
        steps.push_back(memory_step(window.page_address, static_cast<std::uint16_t>(*window.page)));
    return steps;
}

ConsoleSteps run_steps(
    const std::optional<ProgramState> &on_board, const ProgramWindow &window, ProgramMode mode)
{
    ConsoleSteps steps;
    const auto append
        = [&steps](const ConsoleSteps &more) { steps.insert(steps.end(), more.begin(), more.end()); };
    if (!on_board) {
        steps.push_back(prompt_step());
        append(deposit_steps(mode));
        append(window_steps(window));
    } else {
        if (on_board->mode != mode)
            steps.push_back(mode_step(mode));
        const ProgramWindow &was = on_board->window;
        // R1, R4 and R5 are typed again together when one of them differs. If only the page went
        // from 2 to 5, one memory step and "P" are left.
        if (was.start != window.start || was.end != window.end || was.page_address != window.page_address)
            append(window_steps(window));
        else if (window.page && was.page != window.page)
            steps.push_back(memory_step(window.page_address, static_cast<std::uint16_t>(*window.page)));
    }
    steps.push_back(start_step());
    return steps;
}

std::u16string deposit_script(ProgramMode mode)
{
    std::u16string text = u"\\";
    append_octal(text, program_origin);
    text += u'/';
    for (std::size_t i = 0; i < board_program_words.size(); ++i) {
        append_octal(text, board_program_words[i]);
        // A line feed closes a word and opens the next, so the address is typed once; the
        // backslash after the last word is the script's CR.
        text += i + 1 < board_program_words.size() ? u'\n' : u'\\';
    }
    text += u"R3/";
    append_octal(text, static_cast<std::uint16_t>(mode));
    text += u"\\R7/";
    append_octal(text, program_entry);
    return text;
}

std::size_t capture_size(const ProgramWindow &window, ProgramMode mode)
{
    // A window 173000-173040 gives 32 + 8 = 40 bytes in dump mode and 8 in check mode. An end
    // below the start would wrap to a huge size.
    const std::size_t data = mode == ProgramMode::dump ? std::size_t{window.end} - window.start : 0;
    return data + trailer_size;
}

Trailer parse_trailer(std::span<const std::uint8_t, trailer_size> bytes)
{
    return {word_at(bytes, 0), word_at(bytes, 2), word_at(bytes, 4), word_at(bytes, 6)};
}

std::vector<TrailerDifference> check_trailer(
    const Trailer &trailer, const ProgramWindow &window, std::uint16_t crc)
{
    std::vector<TrailerDifference> differences;
    const auto compare = [&](TrailerField field, std::uint16_t wanted, std::uint16_t sent) {
        if (wanted != sent)
            differences.push_back({field, wanted, sent});
    };
    compare(TrailerField::crc, crc, trailer.crc);
    compare(TrailerField::start, window.start, trailer.start);
    compare(TrailerField::end, window.end, trailer.end);
    if (window.page) {
        const auto wanted = static_cast<std::uint16_t>(*window.page);
        // With page 5 typed, a read-back of 0177775 passes, as its low digit is 5. A difference
        // keeps the whole word that the board sent.
        if ((trailer.page & page_digit) != wanted)
            differences.push_back({TrailerField::page, wanted, trailer.page});
    }
    return differences;
}

} // namespace odt
