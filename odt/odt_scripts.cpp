#include "odt/odt_scripts.h"

#include "device/board_facts.h"

namespace odt {

namespace {

void write_address(char16_t *cmd, std::uint16_t value)
{
    for (int i = 9; i >= 4; --i) {
        cmd[i] = static_cast<char16_t>(u'0' + (value & 7));
        value = static_cast<std::uint16_t>(value >> 3);
    }
    cmd[10] = u'\0';
}

// The six octal digits from `digits` on.
constexpr std::uint16_t octal_digits(const char16_t *digits)
{
    std::uint16_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = static_cast<std::uint16_t>(value * 8 + (digits[i] - u'0'));
    return value;
}

// The page commands open the board's page registers.
static_assert(octal_digits(OdtScripts{}.page_cmd_lo + 1) == device::page_register_low);
static_assert(octal_digits(OdtScripts{}.page_cmd_hi + 1) == device::page_register_high);

} // namespace

void set_address_range(OdtScripts &scripts, std::uint16_t start, std::uint16_t end)
{
    write_address(scripts.r1_cmd, start);
    write_address(scripts.r4_cmd, end);
}

void set_bank_range(OdtScripts &scripts, int bank)
{
    if (bank < 0 || bank >= device::bank_count)
        return;
    const std::uint16_t start = device::bank_window(bank);
    // Bank 6 ends at 160000; the arithmetic stays inside 16 bits.
    set_address_range(scripts, start, static_cast<std::uint16_t>(start + device::bank_window_size));
}

const char16_t *set_page_select(OdtScripts &scripts, int bank, int page)
{
    char16_t *cmd = device::page_register(bank) == device::page_register_low ? scripts.page_cmd_lo
                                                                             : scripts.page_cmd_hi;
    cmd[8] = static_cast<char16_t>(u'0' + page);
    return cmd;
}

} // namespace odt
