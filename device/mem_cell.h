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

    // The cell's text as the map builds it. A ROM cell's text breaks its line with LF CR; it
    // is shown with the CR dropped, which would otherwise indent the checksum line.
    QString cell_text() const { return cell_text_; }
    void set_cell_text(const QString &text);

    std::int32_t tag() const { return tag_; }
    void set_tag(std::int32_t tag) { tag_ = tag; }
    bool tiled() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString cell_text_;
    std::int32_t tag_ = 0;
    bool pressed_ = false;
};

} // namespace device
