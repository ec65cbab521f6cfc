#pragma once

#include <QPainterPath>
#include <QWidget>

class QVariantAnimation;

namespace corvalind {

// A pen writing a signature on a line, drawn in code: the picture on the panel that waits for the customer's
// signature. It loops every three seconds while it is shown and rests while hidden.
class SignatureAnimation : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 3000;

    explicit SignatureAnimation(QWidget *parent = nullptr);

    bool isRunning() const;
    // Where the loop stands, from 0 to 1.
    qreal progress() const { return m_progress; }
    // Draws a fixed point of the loop (the picture a frame shows there).
    void setProgress(qreal progress);
    // The loop's length and repetitions, as it runs.
    int duration() const;
    int loopCount() const;

    QSize sizeHint() const override { return {150, 100}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_loop = nullptr;
    QPainterPath m_signature;
    qreal m_progress = 0;
};

} // namespace corvalind
