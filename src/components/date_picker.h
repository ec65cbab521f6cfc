#pragma once

// The German day calendar the editors' date dialogs show, with its Cancel and OK beneath.

#include <QDate>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QCalendarWidget;
class QWidget;

namespace corvalind {

class ContainerIconButton;
class DialogWindow;

// A calendar on `card`, weeks from Monday, days from `earliest` to `latest`, `initial` chosen (today when
// it is not a valid day).
QCalendarWidget *newDayCalendar(QWidget *card, QDate earliest, QDate latest, QDate initial);

struct DatePickerButtons
{
    ContainerIconButton *cancel;
    ContainerIconButton *confirm;
};

// Cancel and OK, right-aligned, as the last row of `column` on `card`.
DatePickerButtons addDatePickerButtons(QBoxLayout *column, QWidget *card);

// Runs the dialog: OK or a double click on a day picks the calendar's day, Cancel leaves without one.
QCoro::Task<std::optional<QDate>> pickDay(DialogWindow *window, QCalendarWidget *calendar, DatePickerButtons buttons);

// The whole dialog: the title, the calendar and its buttons in the dialog frame over `parent`.
QCoro::Task<std::optional<QDate>> showDayPicker(QWidget *parent, QString title, QDate earliest, QDate latest,
                                                QDate initial);

} // namespace corvalind
