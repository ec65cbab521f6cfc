#pragma once

#include <QString>

class QColor;
class QHBoxLayout;
class QIcon;
class QLabel;
class QWidget;

namespace corvalind {

class ContainerIconButton;

// A small calendar: a sheet with its binding rings and a row of days.
QIcon calendarIcon(const QColor &color);

// A label in the form's bold weight.
QLabel *boldLabel(const QString &text, QWidget *parent = nullptr);

// The marks at the end of a field that holds a chosen record: its notice (an amber warning whose tooltip is the
// notice) and its kind. Both start hidden; the page shows them while a record is chosen.
struct ChoiceMarks
{
    QWidget *holder = nullptr; // the field's suffix
    QLabel *notice = nullptr;
    QLabel *kind = nullptr;
};
ChoiceMarks choiceMarks(const QString &noticeName, const QString &kindName);

// The "Bearbeiten" button beside a choice field, opening the chosen record; `accessibleName` names it where the
// narrow layout shows the pencil alone.
ContainerIconButton *editChoiceButton(const QString &tooltip, const QString &accessibleName = {});

// The field with its edit button at its lower end, in one row.
QHBoxLayout *choiceRow(QWidget *field, QWidget *editButton);

} // namespace corvalind
