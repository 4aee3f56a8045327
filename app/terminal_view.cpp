#include "app/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

constexpr int margin_left = 2;
constexpr int margin_top = 1;
const QColor lime(0, 255, 0);

// The board's carriage return and a lone 0x8A line feed stay inside their
// line; they take one blank cell.
QString drawable(QString line)
{
    line.replace(QChar(u'\r'), QChar(u' '));
    line.replace(QChar(u'\n'), QChar(u' '));
    return line;
}

} // namespace

TerminalView::TerminalView(terminal::Screen &screen, QWidget *parent)
    : QWidget(parent)
    , screen_(screen)
    , font_(QStringLiteral("Courier New"))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    font_.setStyleHint(QFont::TypeWriter);
    font_.setFixedPitch(true);
    font_.setBold(true);
    set_font_cell_height(16);
}

void TerminalView::set_font_cell_height(int pixels)
{
    cell_height_ = std::max(pixels, 1);
    // The largest character height whose cell still fits.
    int size = cell_height_;
    for (; size > 1; --size) {
        font_.setPixelSize(size);
        if (QFontMetrics(font_).height() <= cell_height_)
            break;
    }
    font_.setPixelSize(size);
    setFont(font_);
    update();
}

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setFont(font_);
    const QFontMetrics fm(font_);
    const terminal::Screen::Selection sel = screen_.selection();
    for (int row = 0; row < terminal::screen_lines; ++row) {
        const QString text = drawable(screen_.line(row));
        const int top = margin_top + row * cell_height_;
        const int baseline = top + fm.ascent();
        p.setPen(lime);
        p.drawText(margin_left, baseline, text);
        const int first = screen_.position(row, 0);
        const int from = std::clamp(sel.start - first, 0, static_cast<int>(text.size()));
        const int to = std::clamp(sel.start + sel.length - first, 0, static_cast<int>(text.size()));
        if (from < to) {
            const int x = margin_left + fm.horizontalAdvance(text.left(from));
            const QString part = text.mid(from, to - from);
            p.fillRect(QRect(x, top, fm.horizontalAdvance(part), cell_height_), lime);
            p.setPen(Qt::black);
            p.drawText(x, baseline, part);
        }
    }
}

int TerminalView::position_at(QPoint point) const
{
    const int row
        = std::clamp((point.y() - margin_top) / std::max(cell_height_, 1), 0, terminal::screen_lines - 1);
    const QString text = drawable(screen_.line(row));
    const QFontMetrics fm(font_);
    int column = 0;
    while (column < text.size()
        && margin_left + fm.horizontalAdvance(text.left(column)) + fm.horizontalAdvance(text[column]) / 2
            < point.x())
        ++column;
    return screen_.position(row, column);
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    anchor_ = position_at(event->position().toPoint());
    screen_.set_selection(anchor_, 0);
    update();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int here = position_at(event->position().toPoint());
    screen_.set_selection(std::min(anchor_, here), std::abs(here - anchor_));
    update();
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        copy_selection();
    event->ignore();
}

void TerminalView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Копировать"), this, &TerminalView::copy_selection);
    copy->setEnabled(screen_.selection().length > 0);
    menu.exec(event->globalPos());
}

void TerminalView::copy_selection() const
{
    if (screen_.selection().length > 0)
        QApplication::clipboard()->setText(screen_.selected_text());
}

} // namespace app
