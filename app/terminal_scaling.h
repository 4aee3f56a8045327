// How the terminal area scales: the bezel keeps its proportions, grows with
// the area (by width, capped by the height left above the port bar) and
// carries the screen, the lamp and the port bar with it; the screen's font
// follows the screen's width.
#pragma once

namespace app {

struct TerminalAreaLayout {
    int bezel_left, bezel_width, bezel_height;
    int port_bar_left, port_bar_top, port_bar_width;
    int screen_width, screen_height;
    int lamp_left, lamp_top;
    int font_cell_height;
};

inline constexpr int screen_left_in_bezel = 11;
inline constexpr int screen_top_in_bezel = 30;

// area_*: the terminal area; port_bar_height: 41; bezel_*: the bezel as it is
// now (it is scaled from its current size each time).
TerminalAreaLayout scale_terminal_area(
    int area_width, int area_height, int port_bar_height, int bezel_top, int bezel_width, int bezel_height);

} // namespace app
