// One cell of the memory map: a 50 x 40 static text with a hand pointer, an integer
// tag, and a click on the primary button.
#pragma once

#include <QLabel>

#include <cstdint>

namespace device {

class MemCell : public QLabel {
    Q_OBJECT
public:
    explicit MemCell(QWidget *parent = nullptr);

    std::int32_t tag() const { return tag_; }
    void set_tag(std::int32_t tag) { tag_ = tag; }
    bool tiled() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::int32_t tag_ = 0;
    bool pressed_ = false;
};

} // namespace device
