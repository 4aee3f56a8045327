// The status bar: four sunken panels of fixed width along the window's bottom edge.
#pragma once

#include <QLabel>
#include <QWidget>

#include <array>

namespace app {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent);

    // Panels counted from 0: port state, bank and page, progress, spare.
    QLabel *panel(int index) const { return panels_[index]; }
    void set_text(int index, const QString &text) { panels_[index]->setText(text); }
    QString text(int index) const { return panels_[index]->text(); }
    // Clears the texts of all four panels.
    void clear();

private:
    std::array<QLabel *, 4> panels_{};
};

} // namespace app
