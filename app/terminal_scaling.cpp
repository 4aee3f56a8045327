#include "app/terminal_scaling.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Rounds halves to the even neighbour (the FPU's default mode).
int round_even(long double x)
{
    return static_cast<int>(std::nearbyintl(x));
}

} // namespace

TerminalAreaLayout scale_terminal_area(
    int area_width, int area_height, int port_bar_height, int bezel_top, int bezel_width, int bezel_height)
{
    const int a = round_even(area_width * 1.12L);
    const int b = area_height - port_bar_height - 10;
    const int h = std::min(a, b);
    const double r = static_cast<double>(h) / bezel_height;

    TerminalAreaLayout out{};
    out.bezel_width = round_even(bezel_width * static_cast<long double>(r));
    out.bezel_height = round_even(bezel_height * static_cast<long double>(r));
    out.bezel_left = (area_width - out.bezel_width) / 2;
    out.port_bar_left = out.bezel_left;
    out.port_bar_width = out.bezel_width;
    out.port_bar_top = bezel_top + out.bezel_height + 2;
    out.screen_width = out.bezel_width - 22;
    out.screen_height = out.bezel_height - 68;
    out.lamp_left = screen_left_in_bezel + out.screen_width - 39;
    out.lamp_top = screen_top_in_bezel + out.screen_height + 1;
    // 17.375 = 278 / 16: the start-up screen width gets the start-up font.
    out.font_cell_height = round_even(out.screen_width / static_cast<long double>(17.375f));
    return out;
}

} // namespace app
