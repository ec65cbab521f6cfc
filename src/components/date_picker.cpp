/*
 * Builds a modal day picker from small steps and delivers its answer as a coroutine result.
 * showDayPicker lays out heading, calendar and buttons on one card, puts the card in a dialog
 * window and hands all three parts to pickDay. pickDay connects the signals, runs the window and
 * turns its outcome into a day or nothing. The steps are separate functions, so a dialog with a
 * card of its own can use the calendar, the buttons or the run alone.
 */
#include "components/date_picker.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "core/utils/clock.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace corvalind {

QCalendarWidget *newDayCalendar(QWidget *card, QDate earliest, QDate latest, QDate initial)
{
    auto *calendar = new QCalendarWidget(card);
    calendar->setObjectName(u"calendar"_s);
    calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range comes before the selection because the calendar fits a selected day into its
    // range: with 1 to 10 March allowed, an initial 15 March ends up as 10 March.
    calendar->setDateRange(earliest, latest);
    calendar->setSelectedDate(initial.isValid() ? initial : Clock::today());
    return calendar;
}

DatePickerButtons addDatePickerButtons(QBoxLayout *column, QWidget *card)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    // The stretch takes the spare width and so pushes both buttons to the right edge.
    buttons->addStretch(1);
    auto *cancel = new ContainerIconButton({.label = u"Abbrechen"_s, .expand = false}, card);
    cancel->setObjectName(u"cancelButton"_s);
    auto *confirm = new ContainerIconButton({.label = u"OK"_s, .expand = false}, card);
    confirm->setObjectName(u"confirmButton"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    return {.cancel = cancel, .confirm = confirm};
}

QCoro::Task<std::optional<QDate>> pickDay(DialogWindow *window, QCalendarWidget *calendar, DatePickerButtons buttons)
{
    // Shared between this coroutine and the handler below, so the answer can be read after the
    // await without touching the calendar again. It starts as an invalid date, which stands for
    // "nothing picked".
    auto picked = std::make_shared<QDate>();
    const auto accept = [window, calendar, picked] {
        *picked = calendar->selectedDate();
        // The day must be stored before this call, since accepting ends the run that the coroutine
        // waits for.
        window->accept();
    };
    QObject::connect(buttons.confirm, &ContainerIconButton::activated, window, accept);
    // The calendar sends this for Enter on a day as well as for a double click; a single click
    // only moves the selection.
    QObject::connect(calendar, &QCalendarWidget::activated, window, accept);
    QObject::connect(buttons.cancel, &ContainerIconButton::activated, window, &QDialog::reject);
    calendar->setFocus();
    // The second test covers a window accepted by some way other than the handler above: no day
    // was stored, so the result is empty.
    if (co_await runDialog(window) != QDialog::Accepted || !picked->isValid())
        co_return std::nullopt;
    co_return *picked;
}

QCoro::Task<std::optional<QDate>> showDayPicker(QWidget *parent, QString title, QDate earliest, QDate latest,
                                                QDate initial)
{
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *heading = new QLabel(title, card);
    heading->setFont(scaledFont(heading->font(), 1.3, true));
    column->addWidget(heading);
    QCalendarWidget *calendar = newDayCalendar(card, earliest, latest, initial);
    column->addWidget(calendar);
    const DatePickerButtons buttons = addDatePickerButtons(column, card);
    auto *window = new DialogWindow(parent, new CustomDialog(card));
    co_return co_await pickDay(window, calendar, buttons);
}

} // namespace corvalind
