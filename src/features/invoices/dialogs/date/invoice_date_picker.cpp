#include "features/invoices/dialogs/date/invoice_date_picker.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <memory>

namespace corvalind {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QDate>> showInvoiceDatePicker(QWidget *parent, QDate initial)
{
    auto *card = new InvoiceDialogCard(u"Datum auswählen"_s, {});
    auto *calendar = new QCalendarWidget(card);
    calendar->setObjectName(u"calendar"_s);
    calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(kEarliestInvoiceDate, kLatestInvoiceDate);
    calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    card->body()->addWidget(calendar);
    card->body()->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    auto *cancel = new ContainerIconButton({.label = u"Abbrechen"_s, .expand = false}, card);
    cancel->setObjectName(u"cancelButton"_s);
    auto *confirm = new ContainerIconButton({.label = u"OK"_s, .expand = false}, card);
    confirm->setObjectName(u"confirmButton"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    card->body()->addLayout(buttons);

    auto *window = new DialogWindow(parent, new CustomDialog(card));
    auto picked = std::make_shared<QDate>();
    const auto accept = [window, calendar, picked] {
        *picked = calendar->selectedDate();
        window->accept();
    };
    QObject::connect(confirm, &ContainerIconButton::activated, window, accept);
    QObject::connect(calendar, &QCalendarWidget::activated, window, accept);
    QObject::connect(cancel, &ContainerIconButton::activated, window, &QDialog::reject);
    QObject::connect(card, &InvoiceDialogCard::closeRequested, window, &QDialog::reject);
    calendar->setFocus();
    if (co_await runDialog(window) != QDialog::Accepted || !picked->isValid())
        co_return std::nullopt;
    co_return *picked;
}

} // namespace corvalind
