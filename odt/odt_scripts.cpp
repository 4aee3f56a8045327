#include "odt/odt_scripts.h"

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

} // namespace

void set_address_range(OdtScripts &scripts, std::uint16_t start, std::uint16_t end)
{
    write_address(scripts.r1_cmd, start);
    write_address(scripts.r4_cmd, end);
}

void set_bank_range(OdtScripts &scripts, int bank)
{
    if (bank < 0 || bank > 6)
        return;
    const auto start = static_cast<std::uint16_t>(bank * 020000);
    // Bank 6 ends at 160000; the arithmetic stays inside 16 bits.
    set_address_range(scripts, start, static_cast<std::uint16_t>(start + 020000));
}

const char16_t *set_page_select(OdtScripts &scripts, int bank, int page, bool own_cr)
{
    char16_t *cmd = bank <= 4 ? scripts.page_cmd_lo : scripts.page_cmd_hi;
    cmd[8] = static_cast<char16_t>(u'0' + page);
    cmd[9] = own_cr ? u'\\' : u'\0';
    return cmd;
}

} // namespace odt
