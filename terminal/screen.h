// The board's console display: 16 lines of at most 32 characters that scroll
// up. Bytes are only ever added to the bottom line, through dev_charset and in
// upper case; there is no cursor addressing and no control function but the
// line feed 0x0A. The model holds no widget: a view draws it after each chunk.
//
// Lines that scroll off the top are kept, up to history_lines of them. The view
// can be moved back over them without a byte going to the board; what it shows
// is what line(), text() and the selection speak of.
#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace terminal {

inline constexpr int screen_lines = 16;
inline constexpr int screen_columns = 32;
// The past lines kept above the screen; the oldest goes when another scrolls off.
inline constexpr int history_lines = 10000;

class Screen {
public:
    // A run of character positions in text(); length 0 is no selection.
    struct Selection {
        int start = 0;
        int length = 0;
        friend bool operator==(const Selection &, const Selection &) = default;
    };

    Screen();

    // The board's bytes, in order. The operator's selection keeps its positions,
    // so after a scroll it covers other text. A view moved back stays on the
    // lines it shows while they are kept.
    void put_to_screen(const std::uint8_t *bytes, int count);

    // Back to 16 empty lines with no history, the view at the bottom; the selection goes too.
    void clear();

    // Line 0 is the top of the view. A line may hold U+000D and U+000A as ordinary characters.
    QString line(int index) const;
    int line_length(int index) const { return length_[slot(index)]; }

    // The lines of the view joined by one line break each: the space selection positions count in.
    QString text() const;
    int text_length() const;

    // Every line kept, the oldest first, joined as text() joins them.
    QString all_text() const;

    // How many lines the view is above the bottom, 0 to history_size().
    int view_back() const { return back_; }
    // Past lines kept above the screen.
    int history_size() const { return std::max(stored_ - screen_lines, 0); }
    // Moves the view `lines` back into the history (negative: towards the bottom),
    // no further than the history reaches. A view that moves drops the selection.
    void scroll_view(int lines);
    void scroll_to_bottom() { scroll_view(-back_); }

    Selection selection() const { return selection_; }
    // Clamped to the text, as an edit control clamps a selection it is given.
    void set_selection(int start, int length);
    void drop_selection() { selection_.length = 0; }
    QString selected_text() const;

    // Character position in text() of column `column` of line `index`.
    int position(int index, int column) const;

private:
    static constexpr int ring_lines = history_lines + screen_lines;

    int slot(int index) const { return ring_slot(bottom_ - back_ - (screen_lines - 1 - index)); }
    static int ring_slot(int n) { return (n % ring_lines + ring_lines) % ring_lines; }
    QString ring_line(int slot) const;
    void scroll();

    // A ring of lines: scrolling moves the bottom instead of copying lines.
    std::vector<std::array<char16_t, screen_columns>> cells_;
    std::vector<std::uint8_t> length_;
    int bottom_ = screen_lines - 1; // the slot the board writes to
    // Lines the board has reached, the bottom one among them: the blank lines
    // of the start that scroll off are no history.
    int stored_ = 1;
    int back_ = 0;
    Selection selection_;
};

} // namespace terminal
