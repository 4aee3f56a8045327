#include "device/mem_cell.h"

#include <QMouseEvent>

namespace device {

MemCell::MemCell(QWidget *parent)
    : QLabel(QStringLiteral("ОЗУ"), parent)
{
    resize(50, 40);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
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
    const bool click
        = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace device
