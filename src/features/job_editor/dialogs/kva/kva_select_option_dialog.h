#pragma once

#include "features/job_editor/blocs/kva/kva_option_selection.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace corvalind {

// Records which positions of the accepted estimate the customer chose: exactly one per required group, at
// most one per optional group.
class KvaSelectOptionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit KvaSelectOptionDialog(KvaOptionSelection selection, QWidget *parent = nullptr);

    const KvaOptionSelection &selection() const { return m_selection; }
    QCheckBox *checkBox(bool required, int group, int position) const;
    // "Speichern": closes with the choice when every required group has exactly one position, else says what
    // is wrong and stays open.
    void confirm();

Q_SIGNALS:
    void confirmed(KvaOptionSelection selection);
    void cancelled();

private:
    void addGroups(QVBoxLayout *column, bool required);
    void showSelection();

    KvaOptionSelection m_selection;
    QList<QList<QCheckBox *>> m_required;
    QList<QList<QCheckBox *>> m_optional;
};

// The customer's choice, or none when the dialog was left with "Abbrechen", the close icon or Escape (the
// editor then forgets the selection and saves nothing).
QCoro::Task<std::optional<KvaOptionSelection>> showKvaSelectOptionDialog(QWidget *parent, KvaOptionSelection selection);

} // namespace corvalind
