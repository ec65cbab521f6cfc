#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

namespace corvalind {

// A row of joined buttons that each stand for one option; in exclusive mode exactly one can be on
// (a second click on it keeps it on), otherwise each toggles on its own.
class ToggleButtonGroup : public QWidget
{
    Q_OBJECT
public:
    explicit ToggleButtonGroup(const QStringList &options, bool exclusive = true, QWidget *parent = nullptr);

    int count() const;
    QPushButton *button(int index) const;
    bool isSelected(int index) const;
    void setSelected(int index, bool selected);
    // The indexes that are on, in order.
    QList<int> selectedIndexes() const;

Q_SIGNALS:
    // The user switched the option at `index` to `selected`.
    void optionToggled(int index, bool selected);

private:
    QButtonGroup *m_group;
};

} // namespace corvalind
