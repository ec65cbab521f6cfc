#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace corvalind {

// A plain rounded box, by default in the scheme's container colour (read at paint time, so it follows
// theme changes). Tiles, input boxes and list panels are built on it.
class RoundedPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RoundedPanel(qreal radius, QWidget *parent = nullptr);

    void setFillColor(std::optional<QColor> color);
    QColor fillColor() const;
    void setRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    std::optional<QColor> m_fill;
};

} // namespace corvalind
