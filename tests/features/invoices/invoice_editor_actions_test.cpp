// Which actions the invoice editor offers, for every kind of invoice and page, without a display.
#include "features/invoices/blocs/editor/invoice_editor_actions.h"

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

// The defaults describe the plainest stored invoice: the shop's own, not a draft, not cancelled,
// still to be paid, with an e-mail address. Each case names only what differs from that.
struct Saved
{
    bool accounting = false; // kept at the accounting service
    bool draft = false;
    bool cancelled = false;
    // Counts only while the invoice is not cancelled; stateOf clears it for a cancelled one.
    bool open = true;
    bool email = true;
    // No value and an empty text are different here: an empty header that was stored still shows
    // the introduction.
    std::optional<QString> header{};
};

// Turns the short description into the state the editor works on. Without a description the state
// holds no invoice, which is what makes it a new one.
AddInvoiceState stateOf(std::optional<Saved> saved, AddInvoiceStatus status = AddInvoiceStatus::loaded)
{
    AddInvoiceState state = AddInvoiceState::start(false);
    state.status = status;
    if (!saved)
        return state;
    Invoice invoice;
    invoice.id = u"r1"_s;
    invoice.invoiceNumber = u"1042"_s;
    invoice.customer.email = saved->email ? std::optional(u"kunde@example.org"_s) : std::nullopt;
    // An invoice counts as kept at the accounting service as soon as it has an id there; no
    // separate flag is set.
    if (saved->accounting)
        invoice.lexInvoiceId = u"lex-1"_s;
    if (saved->draft)
        invoice.status = u"draft"_s;
    // A cancellation is recorded as a point in time. Its fixed value does not matter to the
    // actions, only that there is one.
    if (saved->cancelled)
        invoice.storno = QDateTime(QDate(2026, 2, 3), QTime(10, 0));
    // A cancelled invoice is never open, even though open defaults to true: Saved with only
    // cancelled set gives true and not true, so false, and the payment action disappears.
    invoice.open = saved->open && !saved->cancelled;
    invoice.header = saved->header;
    state.invoice = invoice;
    return state;
}

// Compares the complete set of actions for each case. A flag that is not named in the expectation
// keeps its default, so an action that appears where it should not fails the test as much as a
// missing one.
TEST(InvoiceEditorActions, VisibilityForNewAndStoredInvoicesConnectionsDraftsAndNarrowWindows)
{
    struct Case
    {
        const char *what;
        std::optional<Saved> saved;
        InvoiceEditorContext context;
        InvoiceEditorActions expected;
        // Stands last and has a default, so only the case about saving needs to name a status.
        AddInvoiceStatus status = AddInvoiceStatus::loaded;
    };
    // Some rules run across the rows. On a narrow window with letter paper, an own invoice keeps
    // only the letter paper print, while an accounting invoice loses printing altogether.
    // Accounting invoices offer no payment or cancellation here, and mail only while not
    // connected. The tax number warning shows for new and own invoices, but not when connected or
    // for accounting invoices.
    const Case cases[] = {
        {"new, not connected", std::nullopt, {}, {.editable = true, .save = true, .saveEnabled = true}},
        {"new, connected: the introduction",
         std::nullopt,
         {.connected = true},
         {.editable = true, .save = true, .saveEnabled = true, .header = true}},
        {"new while saving: save disabled",
         std::nullopt,
         {},
         {.editable = true, .save = true, .saveEnabled = false},
         AddInvoiceStatus::loading},
        {"own invoice", Saved{}, {}, {.mail = true, .print = true, .pay = true, .cancel = true, .payments = true}},
        {"own invoice, letter paper",
         Saved{},
         {.hasLetterPaper = true},
         {.mail = true, .print = true, .printOnLetterPaper = true, .pay = true, .cancel = true, .payments = true}},
        {"own invoice, narrow with letter paper: only the letter paper print",
         Saved{},
         {.mobileMode = true, .hasLetterPaper = true},
         {.mail = true, .printOnLetterPaper = true, .pay = true, .cancel = true, .payments = true}},
        {"own invoice, narrow without letter paper",
         Saved{},
         {.mobileMode = true},
         {.mail = true, .print = true, .pay = true, .cancel = true, .payments = true}},
        {"customer without e-mail: no mail",
         Saved{.email = false},
         {},
         {.print = true, .pay = true, .cancel = true, .payments = true}},
        {"paid off: no payment, cancellation stays",
         Saved{.open = false},
         {},
         {.mail = true, .print = true, .cancel = true, .payments = true}},
        {"cancelled: neither paid nor cancelled again",
         Saved{.cancelled = true},
         {},
         {.mail = true, .print = true, .payments = true, .badge = true, .badgeDate = true}},
        {"accounting invoice, connected",
         Saved{.accounting = true},
         {.connected = true, .hasLetterPaper = true},
         {.print = true, .openInAccounting = true, .header = true}},
        {"accounting invoice, not connected: mail again",
         Saved{.accounting = true},
         {},
         {.mail = true, .print = true, .openInAccounting = true}},
        {"accounting invoice, narrow with letter paper: no print at all",
         Saved{.accounting = true},
         {.connected = true, .mobileMode = true, .hasLetterPaper = true},
         {.openInAccounting = true, .header = true}},
        {"accounting draft: prints greyed",
         Saved{.accounting = true, .draft = true},
         {.connected = true},
         {.print = true, .printsGreyed = true, .openInAccounting = true, .header = true}},
        {"cancelled accounting invoice: badge without date",
         Saved{.accounting = true, .cancelled = true},
         {.connected = true},
         {.print = true, .openInAccounting = true, .header = true, .badge = true}},
        {"new without the shop's tax number: the warning",
         std::nullopt,
         {.taxNumberMissing = true},
         {.editable = true, .save = true, .saveEnabled = true, .taxNumberWarning = true}},
        {"new without the shop's tax number, connected: the service's documents",
         std::nullopt,
         {.connected = true, .taxNumberMissing = true},
         {.editable = true, .save = true, .saveEnabled = true, .header = true}},
        {"own invoice without the shop's tax number: its print lacks it",
         Saved{},
         {.taxNumberMissing = true},
         {.mail = true, .print = true, .pay = true, .cancel = true, .payments = true, .taxNumberWarning = true}},
        {"accounting invoice without the shop's tax number",
         Saved{.accounting = true},
         {.taxNumberMissing = true},
         {.mail = true, .print = true, .openInAccounting = true}},
        {"stored header, even empty, keeps the introduction",
         Saved{.header = QString()},
         {},
         {.mail = true, .print = true, .pay = true, .cancel = true, .payments = true, .header = true}},
    };
    // The label is printed with a mismatch, as all cases share this one line.
    for (const Case &c : cases)
        EXPECT_EQ(invoiceEditorActions(stateOf(c.saved, c.status), c.context), c.expected) << c.what;
}

// A new invoice has no number to show. For a stored one the second argument decides: false
// includes the number 1042, true leaves it out for a shorter title.
TEST(InvoiceEditorActions, Title)
{
    EXPECT_EQ(invoiceEditorTitle(stateOf(std::nullopt), false), u"Rechnung anlegen"_s);
    EXPECT_EQ(invoiceEditorTitle(stateOf(Saved{}), false), u"Rechnung 1042 verwalten"_s);
    EXPECT_EQ(invoiceEditorTitle(stateOf(Saved{}), true), u"Rechnung verwalten"_s);
}

} // namespace
} // namespace corvalind
