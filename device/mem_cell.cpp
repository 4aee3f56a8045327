/*
 * A label that turns a left press and release inside its own bounds into one clicked signal, and
 * keeps its text as given beside the form it displays.
 */
#include "device/mem_cell.h"

#include <QMouseEvent>

namespace device {

MemCell::MemCell(QWidget *parent)
    : QLabel(parent)
{
    set_cell_text(QStringLiteral("ОЗУ"));
    resize(50, 40);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void MemCell::set_cell_text(const QString &text)
{
    cell_text_ = text;
    setText(QString(text).remove(u'\r'));
}

bool MemCell::tiled() const
{
    return frameShape() != QFrame::NoFrame;
}

void MemCell::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

// A click counts when the primary button is let go over the cell it went down on.
void MemCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the cell cancels the click, since the release still arrives here.
    const bool click
        = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, so a slot that opens a menu finds no press pending.
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace device
