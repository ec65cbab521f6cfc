/*
 * Works out an invoice's standing, amount due and position lines, and the serial number label from
 * the store's settings, each from its argument alone.
 */
#include "features/job_editor/blocs/job_dialogs/invoice_selection_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind::job_dialogs {

InvoiceStanding invoiceStanding(const Invoice &invoice)
{
    if (invoice.storno)
        return InvoiceStanding::cancelled;
    // An invoice that does not say whether it is open counts as open, so paid needs an explicit
    // false.
    if (invoice.open.value_or(true))
        return InvoiceStanding::open;
    return InvoiceStanding::paid;
}

QString standingText(InvoiceStanding standing)
{
    switch (standing) {
    case InvoiceStanding::cancelled:
        return u"Storniert"_s;
    case InvoiceStanding::open:
        return u"Offen"_s;
    case InvoiceStanding::paid:
        return u"Bezahlt"_s;
    }
    return {};
}

double openAmount(const Invoice &invoice)
{
    if (invoice.status == u"voided"_s)
        return 0.0;
    // An empty id counts as none. Without a claimed amount even a known invoice falls back to its
    // own open sum, where -5 or a missing sum gives 0.
    const bool knownToService = invoice.lexInvoiceId && !invoice.lexInvoiceId->isEmpty();
    if (!knownToService || !invoice.claimed)
        return std::max(0.0, invoice.openSum.value_or(0.0));
    return moneyDifference(invoice.sumBrutto, *invoice.claimed);
}

QStringList positionLines(const Invoice &invoice)
{
    QStringList lines;
    for (const InvoicePosition &position : invoice.positions) {
        const bool named = position.name && !position.name->isEmpty();
        lines << u"-  "_s + (named ? *position.name : u"Anonyme Position"_s);
    }
    return lines;
}

SerialLabel serialLabelOf(const Store &store)
{
    SerialLabel label{.imei = store.showIMEI};
    // The loop runs on after a match, so the last entry with this key wins.
    for (const auto &[key, name] : store.customNames.value_or(CustomNames()))
        if (key == u"Seriennummer"_s)
            label.custom = name;
    return label;
}

} // namespace corvalind::job_dialogs
