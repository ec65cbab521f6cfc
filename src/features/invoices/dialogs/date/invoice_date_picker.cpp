/*
 * Shows a calendar limited to the permitted invoice dates in a dialog window and hands the outcome
 * of pickDay back to the awaiting caller.
 */
#include "features/invoices/dialogs/date/invoice_date_picker.h"

#include "components/custom_dialog.h"
#include "components/date_picker.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QDate>> showInvoiceDatePicker(QWidget *parent, QDate initial)
{
    auto *card = new InvoiceDialogCard(u"Datum auswählen"_s, {});
    QCalendarWidget *calendar = newDayCalendar(card, kEarliestInvoiceDate, kLatestInvoiceDate, initial);
    card->body()->addWidget(calendar);
    card->body()->addSpacing(20);
    const DatePickerButtons buttons = addDatePickerButtons(card->body(), card);

    auto *window = new DialogWindow(parent, new CustomDialog(card));
    // The card only announces a click on its close icon; without this connection the window would
    // stay open.
    QObject::connect(card, &InvoiceDialogCard::closeRequested, window, &QDialog::reject);
    co_return co_await pickDay(window, calendar, buttons);
}

} // namespace corvalind
