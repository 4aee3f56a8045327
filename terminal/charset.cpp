#include "terminal/charset.h"

#include <QChar>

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

// dev_charset as the screen shows it: letters in upper case.
std::array<char16_t, 128> make_shown_charset()
{
    constexpr std::array<char16_t, 128> dev = make_dev_charset();
    std::array<char16_t, 128> table{};
    for (int b = 0; b < 128; ++b)
        table[b] = QChar(dev[b]).toUpper().unicode();
    return table;
}

const std::array<char16_t, 128> shown_charset = make_shown_charset();

} // namespace

const std::array<char16_t, 128> dev_charset = make_dev_charset();

char16_t shown_char(std::uint8_t byte)
{
    return shown_charset[byte & 0x7F];
}

} // namespace terminal
