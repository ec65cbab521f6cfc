#pragma once

#include <QWidget>

class QVariantAnimation;

namespace corvalind {

// The application's own sign of waiting, drawn in the palette's highlight colour (the theme's primary
// colour) so it follows light and dark: a turning arc, or a slim bar with a moving segment where a line
// of space is all there is. It turns only while it is shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    enum class Shape { Circular, Linear };

    explicit BusyIndicator(Shape shape = Shape::Circular, QWidget *parent = nullptr);

    Shape shape() const { return m_shape; }
    bool isRunning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Shape m_shape;
    QVariantAnimation *m_progress;
    qreal m_phase = 0;
};

} // namespace corvalind
