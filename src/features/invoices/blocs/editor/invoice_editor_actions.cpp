/*
 * Works out from the state and the page context what the editor page offers and how it is titled,
 * without side effects or stored data. Flags start at false and are switched on by case: a state
 * without a stored invoice returns early, and the rest depends on the invoice, its link to the
 * accounting service and the shop's connection.
 */
#include "features/invoices/blocs/editor/invoice_editor_actions.h"

namespace corvalind {

using namespace Qt::StringLiterals;

InvoiceEditorActions invoiceEditorActions(const AddInvoiceState &state, const InvoiceEditorContext &context)
{
    InvoiceEditorActions actions;
    if (!state.invoice) {
        actions.editable = true;
        actions.save = true;
        actions.saveEnabled = state.status != AddInvoiceStatus::loading;
        actions.header = context.connected;
        // Connected, the accounting service makes the invoice and prints its own document.
        actions.taxNumberWarning = context.taxNumberMissing && !context.connected;
        return actions;
    }
    const Invoice &invoice = *state.invoice;
    const bool accounting = state.isAccountingInvoice();
    const bool hasEmail = !invoice.customer.email.value_or(QString()).isEmpty();
    // A connected shop mails its own invoices but not those kept at the service; without the
    // connection it can mail both, given a customer address.
    actions.mail = hasEmail && (!context.connected || !accounting);
    actions.print = !context.mobileMode || !context.hasLetterPaper;
    actions.printOnLetterPaper = context.hasLetterPaper && !accounting;
    actions.printsGreyed = state.isDraft();
    actions.openInAccounting = accounting;
    // A cancelled invoice is neither cancelled again nor paid.
    actions.cancel = state.canCancel();
    actions.pay = state.canPay();
    actions.payments = !accounting;
    // A stored introduction stays visible without the connection; a present but empty one counts
    // too.
    actions.header = context.connected || invoice.header.has_value();
    actions.badge = state.isCancelled();
    actions.badgeDate = actions.badge && !accounting;
    actions.taxNumberWarning = context.taxNumberMissing && !accounting;
    return actions;
}

QString invoiceEditorTitle(const AddInvoiceState &state, bool mobileMode)
{
    if (!state.invoice)
        return u"Rechnung anlegen"_s;
    if (mobileMode)
        return u"Rechnung verwalten"_s;
    return u"Rechnung "_s + state.invoice->invoiceNumber + u" verwalten"_s;
}

} // namespace corvalind
