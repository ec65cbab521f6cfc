#pragma once

#include <QColor>
#include <QWidget>

namespace corvalind {

// Draws a dashed, rounded frame around its content, as used for drop and "add" areas.
class DottedBorder : public QWidget
{
    Q_OBJECT
public:
    explicit DottedBorder(QWidget *content = nullptr, QWidget *parent = nullptr);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setStrokeWidth(qreal width);
    void setRadius(qreal radius);
    // Dash and gap lengths in multiples of the stroke width.
    void setDashPattern(const QList<qreal> &pattern);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QColor m_color = Qt::gray;
    qreal m_stroke = 2;
    qreal m_radius = 10;
    QList<qreal> m_pattern{3, 2};
};

} // namespace corvalind
