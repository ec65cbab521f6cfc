#pragma once

#include "repositories/store_repository/models/checklist_item.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace corvalind {

class CustomAppBar;

// The three results of a check: passed, failed, not applicable.
enum class ChecklistResult { passed = 0, failed = 1, notApplicable = 2 };

// "Wareneingangs- / Warenausgangsprüfung": the incoming and outgoing result and the remarks of every
// criterion. The page edits copies; the editor gets them when the page is left.
class Checklist : public QWidget
{
    Q_OBJECT
public:
    explicit Checklist(QList<ChecklistItem> items, QWidget *parent = nullptr);

    const QList<ChecklistItem> &checklist() const { return m_checklist; }
    CustomAppBar *appBar() const { return m_appBar; }
    // The result button of `item` for its incoming (`outgoing` false) or outgoing result.
    QAbstractButton *resultButton(int item, bool outgoing, ChecklistResult result) const;

Q_SIGNALS:
    void changed();

private:
    QWidget *buildRow(int index);

    QList<ChecklistItem> m_checklist;
    CustomAppBar *m_appBar;
    QList<QList<QAbstractButton *>> m_buttons; // per item: three incoming, then three outgoing
};

// Pushes the checklist page and completes, once it has been left in any way, with the edited copies.
QCoro::Task<QList<ChecklistItem>> openChecklist(QWidget *context, QList<ChecklistItem> items);

} // namespace corvalind
