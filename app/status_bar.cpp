#include "app/status_bar.h"

namespace app {

StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent)
{
    static constexpr int widths[4] = {200, 200, 50, 50};
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setGeometry(left, 2, widths[i] - 2, 17);
        panels_[i] = panel;
        left += widths[i];
    }
}

void StatusBar::clear()
{
    for (QLabel *panel : panels_)
        panel->clear();
}

} // namespace app
