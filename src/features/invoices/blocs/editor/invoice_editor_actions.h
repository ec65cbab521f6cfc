#pragma once

#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"

#include <QString>

namespace corvalind {

// What the invoice editor's page shows besides the state: the shop's connection to the accounting service,
// the narrow layout, and whether the shop has letter paper.
struct InvoiceEditorContext
{
    bool connected = false;
    bool mobileMode = false;
    bool hasLetterPaper = false;
};

// Which actions and parts the editor offers for a state. A new invoice can be edited and saved; a stored one
// is read-only and offers mail, print, payment and cancellation as fits it.
struct InvoiceEditorActions
{
    bool editable = false; // every field and position control works
    bool save = false;
    bool saveEnabled = false; // not while a save runs: one click, one invoice
    bool mail = false;
    bool print = false;
    bool printOnLetterPaper = false;
    bool printsGreyed = false; // a draft at the accounting service prints nothing
    bool openInAccounting = false;
    bool pay = false;
    bool cancel = false;
    bool payments = false;
    bool header = false; // the "Einleitung" field
    bool badge = false; // "Storniert"
    bool badgeDate = false;

    bool operator==(const InvoiceEditorActions &) const = default;
};

InvoiceEditorActions invoiceEditorActions(const AddInvoiceState &state, const InvoiceEditorContext &context);

// "Rechnung anlegen", or "Rechnung <number> verwalten" (without the number in the narrow layout).
QString invoiceEditorTitle(const AddInvoiceState &state, bool mobileMode);

} // namespace corvalind
