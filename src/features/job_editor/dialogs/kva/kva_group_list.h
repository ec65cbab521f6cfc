#pragma once

#include "features/job_editor/blocs/kva/kva_groups.h"

#include <QList>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

namespace corvalind {

class CustomTextField;

// One position of a group (description, price, regular price) and, while editable, its delete button; a
// decided estimate shows whether the customer chose it instead.
class KvaPositionRow : public QWidget
{
    Q_OBJECT
public:
    KvaPositionRow(const KvaPositionDraft &draft, bool editable, QWidget *parent = nullptr);
    ~KvaPositionRow() override;

    CustomTextField *description() const { return m_description; }
    CustomTextField *price() const { return m_price; }
    CustomTextField *secondPrice() const { return m_secondPrice; }
    // The delete button while editable, else the choice indicator.
    QToolButton *trailing() const { return m_trailing; }
    KvaPositionDraft draft() const;

Q_SIGNALS:
    void edited();
    void removeRequested();

private:
    void tidyPrices();

    CustomTextField *m_description;
    CustomTextField *m_price;
    CustomTextField *m_secondPrice;
    QToolButton *m_trailing;
    bool m_selected;
    bool m_closing = false;
};

// The required or optional groups of the estimate editor: each group a bordered block of its positions with
// unlink buttons between them, a link button below every group but the last, and a drag handle to reorder.
// Alt+Up and Alt+Down on a handle move its group by keyboard. The list draws `model` and changes it only
// through its operations, so a decided estimate (a model that is not editable) stays as it is.
class KvaGroupList : public QWidget
{
    Q_OBJECT
public:
    KvaGroupList(KvaGroupModel *model, bool required, QWidget *parent = nullptr);

    // Draws the model anew (after a change of its groups).
    void rebuild();
    int groupCount() const { return int(m_groups.size()); }
    KvaPositionRow *positionRow(int group, int position) const;
    QToolButton *linkButton(int group) const;
    QToolButton *unlinkButton(int group, int position) const;
    QWidget *dragHandle(int group) const;
    QWidget *groupBlock(int group) const;
    // Where a drop at `point` (in this widget) puts the dragged group, counted in the list before the drag.
    int dropIndex(const QPoint &point) const;
    // A drop of group `from` at `point`, as the drag ends it.
    void dropGroup(int from, const QPoint &point);

Q_SIGNALS:
    // The groups changed shape; the owner's other widgets may need a new size.
    void reshaped();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct GroupWidgets
    {
        QWidget *row = nullptr;
        QWidget *handle = nullptr;
        QWidget *block = nullptr;
        QList<KvaPositionRow *> positions{};
        QList<QToolButton *> unlinks{};
        QToolButton *link = nullptr;
    };
    GroupWidgets buildGroup(int index);
    QToolButton *linkButtonFor(bool linked, QWidget *parent);
    void changed(const std::function<void()> &operation);
    void startDrag(int group);
    bool acceptsDrag(const QDropEvent *event) const;

    KvaGroupModel *m_model;
    bool m_required;
    QVBoxLayout *m_column;
    QList<GroupWidgets> m_groups;
    QPoint m_pressAt;
    int m_pressedHandle = -1;
};

} // namespace corvalind
