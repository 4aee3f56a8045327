#include "terminal/screen.h"

#include "terminal/charset.h"

#include <QChar>

#include <algorithm>

namespace terminal {

namespace {

// dev_charset as the screen shows it: letters in upper case.
std::array<char16_t, 128> make_shown_charset()
{
    std::array<char16_t, 128> table{};
    for (int b = 0; b < 128; ++b)
        table[b] = QChar(dev_charset[b]).toUpper().unicode();
    return table;
}

const std::array<char16_t, 128> shown_charset = make_shown_charset();

} // namespace

void Screen::put_to_screen(const std::uint8_t *bytes, int count)
{
    if (count <= 0)
        return;
    const Selection kept = selection_;
    int bottom = slot(screen_lines - 1);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Only the whole byte 0x0A feeds a line: 0x8A lands in the line as a character.
        if (length_[bottom] >= screen_columns || b == 0x0A) {
            scroll();
            bottom = slot(screen_lines - 1);
            if (b == 0x0A)
                continue;
        }
        cells_[bottom][length_[bottom]++] = shown_charset[b & 0x7F];
    }
    set_selection(kept.start, kept.length);
}

void Screen::scroll()
{
    top_ = (top_ + 1) % screen_lines;
    length_[slot(screen_lines - 1)] = 0;
}

void Screen::clear()
{
    length_.fill(0);
    top_ = 0;
    selection_ = {};
}

QString Screen::line(int index) const
{
    const int s = slot(index);
    return QString(reinterpret_cast<const QChar *>(cells_[s].data()), length_[s]);
}

QString Screen::text() const
{
    QString all;
    all.reserve(text_length());
    for (int i = 0; i < screen_lines; ++i) {
        if (i > 0)
            all += QLatin1Char('\n');
        all += line(i);
    }
    return all;
}

int Screen::text_length() const
{
    int total = screen_lines - 1;
    for (int length : length_)
        total += length;
    return total;
}

int Screen::position(int index, int column) const
{
    int pos = 0;
    for (int i = 0; i < index; ++i)
        pos += line_length(i) + 1;
    return pos + column;
}

void Screen::set_selection(int start, int length)
{
    const int total = text_length();
    start = std::clamp(start, 0, total);
    selection_ = {start, std::clamp(length, 0, total - start)};
}

QString Screen::selected_text() const
{
    return text().mid(selection_.start, selection_.length);
}

} // namespace terminal
