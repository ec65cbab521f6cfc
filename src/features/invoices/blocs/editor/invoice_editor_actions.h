#pragma once

#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"

#include <QString>

namespace corvalind {

// What the invoice editor's page shows besides the state: the shop's connection to the accounting service,
// the narrow layout, whether the shop has letter paper and whether its data lack the tax number.
struct InvoiceEditorContext
{
    bool connected = false;
    bool mobileMode = false;
    bool hasLetterPaper = false;
    bool taxNumberMissing = false;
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
    bool taxNumberWarning = false; // the shop's own invoice document would lack the tax number

    bool operator==(const InvoiceEditorActions &) const = default;
};

// A German invoice must name the shop's tax number. A shop without one still saves its invoices (refusing them
// would stop its whole day at the counter), but the editor says what is missing and where it is entered.
inline const QString kTaxNumberWarning = QStringLiteral(
    "Die Steuernummer Ihrer Werkstatt fehlt: Jede Rechnung muss sie nennen. Bitte tragen Sie sie unter "
    "Einstellungen → Shop-Daten im Feld „Steuernummer oder USt-IdNr.“ ein.");

InvoiceEditorActions invoiceEditorActions(const AddInvoiceState &state, const InvoiceEditorContext &context);

// "Rechnung anlegen", or "Rechnung <number> verwalten" (without the number in the narrow layout).
QString invoiceEditorTitle(const AddInvoiceState &state, bool mobileMode);

} // namespace corvalind
