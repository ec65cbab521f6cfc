#include "features/maintenance/dialogs/maintenance_date_picker.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/styles.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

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

    auto *calendar = new QCalendarWidget(card);
    calendar->setObjectName(u"calendar"_s);
    calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(kEarliestMaintenanceDate, kLatestMaintenanceDate);
    calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    column->addWidget(calendar);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    auto *cancel = new ContainerIconButton({.label = u"Abbrechen"_s, .expand = false}, card);
    cancel->setObjectName(u"cancelButton"_s);
    auto *confirm = new ContainerIconButton({.label = u"OK"_s, .expand = false}, card);
    confirm->setObjectName(u"confirmButton"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    auto *window = new DialogWindow(parent, new CustomDialog(card));
    auto picked = std::make_shared<QDate>();
    const auto accept = [window, calendar, picked] {
        *picked = calendar->selectedDate();
        window->accept();
    };
    QObject::connect(confirm, &ContainerIconButton::activated, window, accept);
    QObject::connect(calendar, &QCalendarWidget::activated, window, accept);
    QObject::connect(cancel, &ContainerIconButton::activated, window, &QDialog::reject);
    calendar->setFocus();
    if (co_await runDialog(window) != QDialog::Accepted || !picked->isValid())
        co_return std::nullopt;
    co_return *picked;
}

} // namespace corvalind
