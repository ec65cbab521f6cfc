#include "features/maintenance/dialogs/maintenance_date_picker.h"

#include "components/custom_dialog.h"
#include "components/date_picker.h"
#include "components/styles.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QVBoxLayout>

namespace corvalind {

QCoro::Task<std::optional<QDate>> showMaintenanceDatePicker(QWidget *parent, QString title, QDate initial)
{
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *heading = new QLabel(title, card);
    heading->setFont(scaledFont(heading->font(), 1.3, true));
    column->addWidget(heading);

    QCalendarWidget *calendar = newDayCalendar(card, kEarliestMaintenanceDate, kLatestMaintenanceDate, initial);
    column->addWidget(calendar);
    const DatePickerButtons buttons = addDatePickerButtons(column, card);

    auto *window = new DialogWindow(parent, new CustomDialog(card));
    co_return co_await pickDay(window, calendar, buttons);
}

} // namespace corvalind
