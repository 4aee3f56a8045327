// The port lamp: a red-rimmed circle lit while a port is open.
#pragma once

#include <QColor>
#include <QWidget>

namespace app {

class PortLamp : public QWidget {
    Q_OBJECT
public:
    explicit PortLamp(QWidget *parent);

    void set_fill(const QColor &colour);
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
};

inline const QColor lamp_off(128, 0, 0);
inline const QColor lamp_on(255, 0, 0);

} // namespace app
