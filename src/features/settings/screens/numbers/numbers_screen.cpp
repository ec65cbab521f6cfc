/*
 * Fills four number fields from the bloc's state and sends them back as one event on save. Typed
 * text survives loading and error states because the fields are written in the initial status
 * alone. An error that carries conflicts leads to an awaited dialog instead of a failure notice,
 * and the user's choice there can add a second event.
 */
#include "features/settings/screens/numbers/numbers_screen.h"

#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "features/settings/dialogs/numbers/numbers_error_dialog.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

NumbersScreen::NumbersScreen(std::shared_ptr<NumbersBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = u"Nummernkreise"_s,
                         .saveLabel = u"Nummernkreise"_s,
                         .failureName = u"Nummernkreise"_s,
                         .failureArticle = u"der"_s,
                         .savedText = u"die Nummernkreise wurden erfolgreich gespeichert"_s},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"numbersScreen"_s);
    // addField() also registers the field for validation, so the save callback below converts text
    // that has already passed checkWholeNumber.
    const auto number = [this](const QString &label) {
        return addField(settingsField(
            {.label = label, .kind = CustomKeyboardType::integer, .required = true, .textCheck = checkWholeNumber}));
    };
    m_customer = number(u"Kundennummer (nächster Kunde)"_s);
    m_vendor = number(u"Lieferantennummer (nächster Lieferant)"_s);
    m_job = number(u"Auftragsnummer (nächster Auftrag)"_s);
    m_invoice = number(u"Rechnungsnummer (nächste Rechnung)"_s);
    setOnSave([this] {
        m_bloc->add(numbers::EditNumbers{.customerNumber = wholeNumber(m_customer->text()),
                                         .vendorNumber = wholeNumber(m_vendor->text()),
                                         .jobNumber = wholeNumber(m_job->text()),
                                         .invoiceNumber = wholeNumber(m_invoice->text())});
    });
    connectBuilder(this, m_bloc, [this](const NumbersState &state) { render(state); });
    connectListener(
        this, m_bloc, [this](const NumbersState &state) { listen(state); },
        [](const NumbersState &previous, const NumbersState &next) { return previous.status != next.status; });
    closeWithPage(this, m_bloc);
}

void NumbersScreen::render(const NumbersState &state)
{
    setBusy(state.status == NumbersStatus::loading);
    // Writing the fields in later states would overwrite the user's entries, for instance right
    // after a rejected save.
    if (state.status != NumbersStatus::initial)
        return;
    m_customer->setText(QString::number(state.customerNumber));
    m_vendor->setText(QString::number(state.vendorNumber));
    m_job->setText(QString::number(state.jobNumber));
    m_invoice->setText(QString::number(state.invoiceNumber));
}

// The error branch with conflicts has to come before the plain one, which would otherwise catch it
// and skip the dialog.
void NumbersScreen::listen(const NumbersState &state)
{
    if (state.status == NumbersStatus::saved)
        announce(SettingsPageStatus::saved, std::nullopt, false);
    else if (state.status == NumbersStatus::error && state.conflicts)
        resolveConflicts(*state.conflicts);
    else if (state.status == NumbersStatus::error)
        announce(SettingsPageStatus::error, state.message, false);
}

// The list is taken by value so that the coroutine owns it: the state that listen() was given may
// be gone when the dialog closes.
QCoro::Task<> NumbersScreen::resolveConflicts(QList<NumberError> conflicts)
{
    // The page can be destroyed while the dialog is awaited. The guarded pointer is tested before
    // m_bloc is touched, as `this` would be dangling then.
    QPointer<NumbersScreen> self(this);
    const NumbersConflictChoice choice = co_await showNumbersErrorDialog(this, conflicts);
    if (!self)
        co_return;
    // Any choice other than these two adds no event and leaves the fields as typed.
    if (choice == NumbersConflictChoice::adjust) {
        m_bloc->add(adjustedNumbers(conflicts));
    } else if (choice == NumbersConflictChoice::saveAnyway) {
        // This event carries just the skipCheck flag; the four numbers keep their default values
        // and are not read from the fields again.
        numbers::EditNumbers force;
        force.skipCheck = true;
        m_bloc->add(force);
    }
}

} // namespace corvalind
