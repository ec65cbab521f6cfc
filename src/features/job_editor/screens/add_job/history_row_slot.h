#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace corvalind {

class HistoryEntryRow;

// The place of one history entry in the job editor. A full row (a text field, picture buttons, the switch) costs
// as much to build as a good part of the page, and a job's history can be long and mostly out of sight: the slot
// first draws the entry as a line of text and builds its row when that line is drawn on screen or the keyboard
// reaches it. Until then the slot takes the Tab focus and carries the entry's text as its accessible name.
class HistoryRowSlot : public QWidget
{
    Q_OBJECT
public:
    using RowFactory = std::function<HistoryEntryRow *(QWidget *parent)>;

    // `summary` is what the line shows and a screen reader reads until the row is built.
    HistoryRowSlot(QString summary, RowFactory makeRow, QWidget *parent = nullptr);

    // The row, built now when it was not yet.
    HistoryEntryRow *row();
    bool isBuilt() const { return m_row != nullptr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Puts the row's widgets that take the Tab focus right after the slot; returns them in that order.
    QList<QWidget *> keepTabOrder();

    QString m_summary;
    RowFactory m_makeRow;
    QVBoxLayout *m_layout;
    HistoryEntryRow *m_row = nullptr;
    QList<QWidget *> m_focusable;
    bool m_buildQueued = false;
};

} // namespace corvalind
