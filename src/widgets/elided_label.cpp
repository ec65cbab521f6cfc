/*
 * Cuts the text when painting and leaves the stored text whole. shownText computes the cut for the
 * current width, and both painting and the tooltip use it, so they agree. The tooltip is refreshed
 * after a change of text, size or font, as each can alter the cut.
 */
#include "widgets/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace corvalind {

ElidedLabel::ElidedLabel(QWidget *parent)
    : ElidedLabel(QString(), parent)
{ }

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Ignored makes layouts disregard the hint's width, and the zero minimum width below lets the
    // label shrink freely.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateTooltip();
}

QString ElidedLabel::shownText() const
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateTooltip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateTooltip();
}

// Clears the tooltip when the text fits, so one set from outside does not last.
void ElidedLabel::updateTooltip() { setToolTip(isElided() ? text() : QString()); }

} // namespace corvalind
