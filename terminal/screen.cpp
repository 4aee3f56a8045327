#include "terminal/screen.h"

#include "terminal/charset.h"

#include <algorithm>

namespace terminal {

Screen::Screen()
    : cells_(ring_lines)
    , length_(ring_lines, 0)
{
}

void Screen::put_to_screen(const std::uint8_t *bytes, int count)
{
    if (count <= 0)
        return;
    const Selection kept = selection_;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Only the whole byte 0x0A feeds a line: 0x8A lands in the line as a character.
        if (length_[bottom_] >= screen_columns || b == 0x0A) {
            scroll();
            if (b == 0x0A)
                continue;
        }
        cells_[bottom_][length_[bottom_]++] = shown_char(b);
    }
    set_selection(kept.start, kept.length);
}

void Screen::scroll()
{
    bottom_ = ring_slot(bottom_ + 1);
    length_[bottom_] = 0;
    stored_ = std::min(stored_ + 1, ring_lines);
    // A view moved back keeps showing its lines until they drop out of the history.
    if (back_ > 0)
        back_ = std::min(back_ + 1, history_size());
}

void Screen::clear()
{
    std::fill(length_.begin(), length_.end(), 0);
    bottom_ = screen_lines - 1;
    stored_ = 1;
    back_ = 0;
    selection_ = {};
}

QString Screen::ring_line(int slot) const
{
    return QString(reinterpret_cast<const QChar *>(cells_[slot].data()), length_[slot]);
}

QString Screen::line(int index) const
{
    return ring_line(slot(index));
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
    for (int i = 0; i < screen_lines; ++i)
        total += line_length(i);
    return total;
}

QString Screen::all_text() const
{
    QString all;
    const int lines = std::max(stored_, screen_lines);
    all.reserve(lines * (screen_columns + 1));
    const int oldest = bottom_ - (lines - 1);
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            all += QLatin1Char('\n');
        all += ring_line(ring_slot(oldest + i));
    }
    return all;
}

void Screen::scroll_view(int lines)
{
    const int back = std::clamp(back_ + lines, 0, history_size());
    if (back == back_)
        return;
    back_ = back;
    drop_selection();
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
