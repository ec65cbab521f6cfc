#include "features/job_editor/screens/add_job/history_row_slot.h"

#include "components/custom_text_field.h"
#include "components/history_entry_row.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalind {

namespace {

// About the height of a built row with a one-line message, so the page hardly moves when rows are built.
constexpr int kLineHeight = 61;

} // namespace

HistoryRowSlot::HistoryRowSlot(QString summary, RowFactory makeRow, QWidget *parent)
    : QWidget(parent)
    , m_summary(std::move(summary))
    , m_makeRow(std::move(makeRow))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_summary);
    setMinimumHeight(kLineHeight);
}

HistoryEntryRow *HistoryRowSlot::row()
{
    if (m_row)
        return m_row;
    m_row = m_makeRow(this);
    m_layout->addWidget(m_row);
    setMinimumHeight(0);
    setAccessibleName(QString());
    m_row->show();
    m_focusable = keepTabOrder();
    // Only now: the Tab order is not changed around a widget that takes no focus.
    setFocusPolicy(Qt::NoFocus);
    update();
    return m_row;
}

// A widget made now joins the window's Tab order at its end: the row's own widgets are moved to where the slot
// stands, in the order the row shows them, so Tab walks the history in its order whenever its rows were built.
QList<QWidget *> HistoryRowSlot::keepTabOrder()
{
    QList<QWidget *> focusable;
    QWidget *previous = this;
    for (QWidget *widget : m_row->findChildren<QWidget *>()) {
        if (widget->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(previous, widget);
            focusable << widget;
            previous = widget;
        }
    }
    return focusable;
}

QSize HistoryRowSlot::sizeHint() const
{
    return m_row ? QWidget::sizeHint() : QSize(QWidget::sizeHint().width(), kLineHeight);
}

void HistoryRowSlot::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_row)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_summary, Qt::ElideRight, width() - 24));
    // Drawn means on screen: the row follows in the next turn of the event loop, outside this paint pass.
    if (m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] { row(); });
}

void HistoryRowSlot::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_row)
        return;
    row();
    // The keyboard goes on into the row: to its first widget that takes it, or its last one when going back.
    QList<QWidget *> takers;
    for (QWidget *widget : std::as_const(m_focusable)) {
        if (widget->isEnabled() && widget->isVisibleTo(this))
            takers << widget;
    }
    if (takers.isEmpty()) {
        focusNextPrevChild(event->reason() != Qt::BacktabFocusReason);
        return;
    }
    QWidget *target = event->reason() == Qt::BacktabFocusReason ? takers.last() : takers.first();
    target->setFocus(event->reason());
}

} // namespace corvalind
