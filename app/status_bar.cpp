#include "app/status_bar.h"

#include <algorithm>

namespace app {

namespace {

constexpr int panel_widths[4] = {200, 200, 50, 50};
constexpr int message_left = 500;

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent)
{
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panel->setGeometry(left, 2, panel_widths[i] - 2, 17);
        panels_[i] = panel;
        left += panel_widths[i];
    }
    message_ = new QLabel(this);
    message_->setIndent(2);
    message_->move(message_left, 2);
}

void StatusBar::clear()
{
    for (QLabel *panel : panels_)
        panel->clear();
    set_message(QString());
}

void StatusBar::set_message(const QString &text, const QString &detail)
{
    message_->setText(text);
    message_->setToolTip(detail);
}

void StatusBar::resizeEvent(QResizeEvent *)
{
    message_->resize(std::max(width() - message_left, 0), 17);
}

} // namespace app
