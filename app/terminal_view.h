// The terminal screen: draws the screen model, lime on black, one row per line, and lets
// the operator select text with the mouse. It never shows a text cursor and
// never changes the text; the window repaints it once per chunk.
#pragma once

#include "terminal/screen.h"

#include <QFont>
#include <QWidget>

namespace app {

class TerminalView : public QWidget {
    Q_OBJECT
public:
    TerminalView(terminal::Screen &screen, QWidget *parent);

    // The font's cell height (character height plus internal leading), which
    // is also the row pitch.
    void set_font_cell_height(int pixels);
    int font_cell_height() const { return cell_height_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int position_at(QPoint point) const;
    void copy_selection() const;

    terminal::Screen &screen_;
    QFont font_;
    int cell_height_ = 0;
    int anchor_ = 0;
};

} // namespace app
