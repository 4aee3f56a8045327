#include "terminal/charset.h"

namespace terminal {

namespace {

constexpr std::array<char16_t, 128> make_dev_charset()
{
    std::array<char16_t, 128> table{};
    for (int b = 0x00; b < 0x20; ++b)
        table[b] = u'?';
    table[0x03] = u'o';
    table[0x0A] = u'\n';
    table[0x0D] = u'\r';
    table[0x17] = u'`';
    table[0x1B] = u'<';
    table[0x1C] = u'>';
    table[0x1E] = u'o';
    for (int b = 0x20; b < 0x60; ++b)
        table[b] = static_cast<char16_t>(b);
    table[0x22] = u'~';
    table[0x24] = u'\u00A4';
    table[0x27] = u'~';
    table[0x40] = u'*';
    table[0x5C] = u'|';
    constexpr char16_t cyrillic[] = u"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧ";
    for (int b = 0x60; b < 0x7F; ++b)
        table[b] = cyrillic[b - 0x60];
    table[0x7F] = u'|';
    return table;
}

} // namespace

const std::array<char16_t, 128> dev_charset = make_dev_charset();

} // namespace terminal
