// The board's console display: 16 lines of at most 32 characters that scroll
// up. Bytes are only ever added to the bottom line, through dev_charset and in
// upper case; there is no cursor addressing and no control function but the
// line feed 0x0A. The model holds no widget: a view draws it after each chunk.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace terminal {

inline constexpr int screen_lines = 16;
inline constexpr int screen_columns = 32;

class Screen {
public:
    // A run of character positions in text(); length 0 is no selection.
    struct Selection {
        int start = 0;
        int length = 0;
        friend bool operator==(const Selection &, const Selection &) = default;
    };

    // The board's bytes, in order. The operator's selection keeps its positions,
    // so after a scroll it covers other text.
    void put_to_screen(const std::uint8_t *bytes, int count);

    // Back to 16 empty lines; the selection goes too.
    void clear();

    // Line 0 is the top. A line may hold U+000D and U+000A as ordinary characters.
    QString line(int index) const;
    int line_length(int index) const { return length_[slot(index)]; }

    // The lines joined by one line break each: the space selection positions count in.
    QString text() const;
    int text_length() const;

    Selection selection() const { return selection_; }
    // Clamped to the text, as an edit control clamps a selection it is given.
    void set_selection(int start, int length);
    void drop_selection() { selection_.length = 0; }
    QString selected_text() const;

    // Character position in text() of column `column` of line `index`.
    int position(int index, int column) const;

private:
    int slot(int index) const { return (top_ + index) % screen_lines; }
    void scroll();

    // A ring of lines: scrolling moves the top instead of copying 15 lines.
    std::array<std::array<char16_t, screen_columns>, screen_lines> cells_{};
    std::array<int, screen_lines> length_{};
    int top_ = 0;
    Selection selection_;
};

} // namespace terminal
