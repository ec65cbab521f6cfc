#pragma once

#include <QLabel>

namespace corvalind {

// A one-line label that ends a text too long for its width with "…" at a character boundary, and offers
// the whole text as its tooltip while it is cut. It asks for no width of its own, so long texts never
// widen the row they stand in.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    ElidedLabel(const QString &text, QWidget *parent);

    // Hides QLabel::setText so the tooltip follows a new text too.
    void setText(const QString &text);
    // The text as painted at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTooltip();
};

} // namespace corvalind
