/*
 * Keeps the state of the invoice editor and carries out its work: loading, editing, saving,
 * mailing, paying and cancelling. Events change the state only by emitting a changed copy, and
 * totals and permissions are computed from that copy when asked for. Loading an invoice is
 * followed by an event that fetches its payments, and a successful save by one that mails it.
 * Saving, paying and cancelling are each guarded by a flag held until the service has answered.
 * Failures end in an error state that keeps the entered data.
 */
#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"

#include "core/utils/clock.h"
#include "core/utils/document_id.h"
#include "features/invoices/blocs/invoice_failure.h"
#include "mail/customer_mails.h"
#include "repositories/common/money_sums.h"
#include "repositories/common/user_message.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using mail::MailAttachment;

const QString kDraftStatus = u"draft"_s;

void sortByNumber(QList<InvoicePosition> &positions)
{
    // The sort is stable, so positions that share a number keep the order in which they were
    // listed.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const InvoicePosition &a, const InvoicePosition &b) { return a.number < b.number; });
}

bool hasAddress(const std::optional<Customer> &customer)
{
    // An address of blanks only counts as none, which lets onSendInvoiceEmail skip the mail
    // instead of failing.
    return customer && customer->email && !customer->email->trimmed().isEmpty();
}

const QString kNoTaxRate = u"Es ist kein Steuersatz angelegt"_s;

// Positions without a rate of their own get the shop's first rate; without any rate they stay as they are.
QList<InvoicePosition> withTaxRates(QList<InvoicePosition> positions, const QList<Tax> &taxes)
{
    for (InvoicePosition &position : positions) {
        // The test for an empty list guards first(), which must not be called on an empty QList.
        // Positions left without a rate are found later by lacksTaxRate.
        if (!position.tax && !taxes.isEmpty())
            position.tax = taxes.first().tax;
    }
    return positions;
}

bool lacksTaxRate(const QList<InvoicePosition> &positions)
{
    // One position without a rate is enough; an empty list lacks nothing and gives false.
    return std::any_of(positions.cbegin(), positions.cend(), [](const InvoicePosition &p) { return !p.tax; });
}

// The piece a position names twice, or none.
std::optional<QString> repeatedPiece(const InvoicePosition &position)
{
    // Returns the first reference met a second time: for A, B, A that is A. The order of the
    // pieces plays no part otherwise.
    QStringList seen;
    for (const QString &reference : position.partId) {
        if (seen.contains(reference))
            return reference;
        seen.append(reference);
    }
    return std::nullopt;
}

// Reads the whole file into memory and names the attachment by the last part of the path, so the
// customer sees no folder names. A file that cannot be opened throws, which the sending handler
// turns into an error state.
MailAttachment pdfAttachment(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserMessage(u"Die Rechnungs-PDF konnte nicht gelesen werden"_s);
    MailAttachment attachment;
    attachment.data = file.readAll();
    attachment.fileName = QFileInfo(path).fileName();
    attachment.contentType = u"application/pdf"_s;
    return attachment;
}

// Resets a flag when the scope ends, however it ends.
class FlagGuard
{
public:
    // Sets the flag without looking at its old value, so the caller must test it first. In a
    // coroutine the guard lives in the frame and holds the flag across each co_await.
    explicit FlagGuard(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagGuard() { m_flag = false; }
    // A copy would clear the flag when it died, while the first guard still relied on it.
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
};

} // namespace

AddInvoiceState AddInvoiceState::start(bool b2b)
{
    AddInvoiceState state;
    state.b2b = b2b;
    state.date = Clock::now();
    return state;
}

// Starts from a fresh state, so nothing of an earlier invoice remains, the message included. The
// status keeps its default, and payments are fetched separately afterwards.
AddInvoiceState AddInvoiceState::forInvoice(const Invoice &invoice, const QList<Tax> &taxes,
                                            std::optional<QList<Job>> jobs)
{
    AddInvoiceState state;
    state.invoice = invoice;
    state.customerText = invoice.customer.toString();
    state.taxId = invoice.taxID;
    state.freeText = invoice.freeText;
    state.header = invoice.header.value_or(QString());
    state.customer = invoice.customer;
    state.b2b = invoice.b2b;
    // An invoice without a valid date is shown with the current time instead.
    state.date = invoice.date.isValid() ? invoice.date : Clock::now();
    state.enableDeliveryDate = invoice.deliveryDate.has_value();
    state.deliveryDate = invoice.deliveryDate;
    state.positions = invoice.positions;
    state.taxes = taxes;
    state.job = std::move(jobs);
    return state;
}

// A field left unset in the changes keeps its value. Customer and delivery date are optionals
// within optionals: the outer one says that there is a change, the inner one may be empty and then
// clears the field. Invoice, job and message can be replaced but not cleared this way.
AddInvoiceState AddInvoiceState::copyWith(const Changes &changes) const
{
    AddInvoiceState copy = *this;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.invoice)
        copy.invoice = changes.invoice;
    if (changes.customer)
        copy.customer = *changes.customer;
    if (changes.b2b)
        copy.b2b = *changes.b2b;
    if (changes.date)
        copy.date = *changes.date;
    if (changes.enableDeliveryDate)
        copy.enableDeliveryDate = *changes.enableDeliveryDate;
    if (changes.deliveryDate)
        copy.deliveryDate = *changes.deliveryDate;
    if (changes.positions)
        copy.positions = *changes.positions;
    if (changes.taxes)
        copy.taxes = *changes.taxes;
    if (changes.job)
        copy.job = changes.job;
    if (changes.message)
        copy.message = changes.message;
    // Unlike the other fields this one is not carried over: each copy sets it back to false unless
    // the change asks for it, so it applies to one state only.
    copy.messageOverride = changes.messageOverride.value_or(false);
    return copy;
}

bool AddInvoiceState::isAccountingInvoice() const
{
    return invoice && invoice->lexInvoiceId && !invoice->lexInvoiceId->isEmpty();
}

bool AddInvoiceState::isCancelled() const { return invoice && invoice->storno.has_value(); }

bool AddInvoiceState::isDraft() const { return invoice && invoice->status == kDraftStatus; }

bool AddInvoiceState::canCancel() const { return isStored() && !isAccountingInvoice() && !isCancelled(); }

// Builds on canCancel, so what rules out a cancellation rules out a payment too; in addition an
// invoice whose open is false takes none.
bool AddInvoiceState::canPay() const { return canCancel() && invoice->open != false; }

double AddInvoiceState::openAmount() const
{
    if (!invoice)
        return 0.0;
    // Clamped at zero, so an overpaid invoice owes nothing rather than a negative sum. With a
    // total of 119.00 and payments of 50.00 and 19.50 there are 49.50 open; with 130.00 paid, 0.
    return std::max(0.0, moneyDifference(invoice->sumBrutto, paidAmount()));
}

double AddInvoiceState::paidAmount() const
{
    if (!invoice)
        return 0.0;
    // Adds whole cents, because sums of doubles drift: 0.10 and 0.20 become 10 + 20 = 30 cents and
    // then exactly the double for 0.30. Payments not loaded yet count as none.
    qint64 cents = 0;
    for (const InvoicePayment &payment : invoice->payments.value_or(QList<InvoicePayment>()))
        cents += toCents(payment.sum);
    return double(cents) / 100.0;
}

// Steps on by ten from the highest number, which leaves room for positions in between: 10 and 25
// give 35, an empty list gives 10.
qint64 AddInvoiceState::nextPositionNumber() const
{
    qint64 highest = 0;
    for (const InvoicePosition &position : positions)
        highest = std::max(highest, position.number);
    return highest + 10;
}

// The position at exceptIndex is passed over, so one being edited does not collide with itself. An
// empty exceptIndex equals no index, and then every position is searched.
std::optional<int> AddInvoiceState::positionUsingPiece(const QString &reference, std::optional<int> exceptIndex) const
{
    for (int i = 0; i < positions.size(); ++i) {
        if (i != exceptIndex && positions.at(i).partId.contains(reference))
            return i;
    }
    return std::nullopt;
}

// Net, taxes and total come from the same positions, so they add up beside the tax lines even for an invoice
// whose stored figures were summed another way; only the accounting service's invoice shows the service's.
double AddInvoiceState::sumNetto() const
{
    if (isAccountingInvoice())
        return invoice->sumNetto;
    return calculateInvoiceSumNetto(b2b, pricedPositions(positions));
}

double AddInvoiceState::sumBrutto() const
{
    if (isAccountingInvoice())
        return invoice->sumBrutto;
    return calculateInvoiceSumBrutto(b2b, pricedPositions(positions));
}

QString AddInvoiceState::taxText() const { return generateTaxText(b2b, pricedPositions(positions)); }

AddInvoiceBloc::AddInvoiceBloc(bool b2b, AddInvoiceServices services, Store store)
    : Bloc(AddInvoiceState::start(b2b))
    , m_services(std::move(services))
    , m_store(std::move(store))
    , m_invoiceId(newDocumentId())
{
    on(&AddInvoiceBloc::onLoadTaxes);
    on(&AddInvoiceBloc::onLoadInvoiceById);
    on(&AddInvoiceBloc::onChangeData);
    on(&AddInvoiceBloc::onChangeTexts);
    on(&AddInvoiceBloc::onLoadPayments);
    on(&AddInvoiceBloc::onReloadCustomer);
    on(&AddInvoiceBloc::onEditPosition);
    on(&AddInvoiceBloc::onRemovePosition);
    on(&AddInvoiceBloc::onGenerateInvoicePdf);
    on(&AddInvoiceBloc::onOpenInvoiceInLexoffice);
    on(&AddInvoiceBloc::onAddInvoice);
    on(&AddInvoiceBloc::onSendInvoiceEmail);
    on(&AddInvoiceBloc::onAddInvoicePayment);
    on(&AddInvoiceBloc::onStornoInvoice);
    // Settles the untouched form; onLoadInvoiceById does so again once its data is in the state.
    settleForm(invoiceFormOf(state()));
}

// Gathers just what the user can edit. Status, message, tax rates and the stored invoice are left
// out, and the customer counts by id alone, so reloading the same customer leaves this value as it
// was.
InvoiceForm invoiceFormOf(const AddInvoiceState &state)
{
    return {.customerText = state.customerText,
            .taxId = state.taxId,
            .freeText = state.freeText,
            .header = state.header,
            .customerId = state.customer ? std::optional(state.customer->id) : std::nullopt,
            .b2b = state.b2b,
            .date = state.date,
            .enableDeliveryDate = state.enableDeliveryDate,
            .deliveryDate = state.deliveryDate,
            .positions = state.positions};
}

// Puts the error on top of the current state, so customer, positions and texts survive a failure.
void AddInvoiceBloc::fail(const QString &message, bool messageOverride)
{
    emitState(
        state().copyWith({.status = AddInvoiceStatus::error, .message = message, .messageOverride = messageOverride}));
}

QCoro::Task<> AddInvoiceBloc::onLoadTaxes(add_invoice::LoadTaxes)
{
    try {
        const RecordPage<Tax> taxes = co_await m_services.parts->listTaxRates();
        emitState(state().copyWith({.taxes = taxes.second}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Error loading tax Rates "_s);
        fail(u"Fehler beim Laden der Steuersätze "_s + detail);
    }
}

// Takes the first source given: a ready invoice, then an id to fetch, then proposed positions for
// a new invoice. The tax rates come first because each of these branches needs them.
QCoro::Task<> AddInvoiceBloc::onLoadInvoiceById(add_invoice::LoadInvoiceById event)
{
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const RecordPage<Tax> taxPage = co_await m_services.parts->listTaxRates();
        const QList<Tax> taxes = taxPage.second;
        if (event.invoice) {
            emitState(AddInvoiceState::forInvoice(*event.invoice, taxes));
        } else if (event.invoiceId) {
            const Invoice invoice = co_await m_services.invoices->getInvoiceById(*event.invoiceId);
            emitState(AddInvoiceState::forInvoice(invoice, taxes, event.job));
        } else if (event.invoicePositions) {
            QList<InvoicePosition> positions = withTaxRates(*event.invoicePositions, taxes);
            sortByNumber(positions);
            // Built on the current state rather than a fresh one, so the date and b2b set at the
            // start stay in place.
            AddInvoiceState next = state().copyWith({.status = AddInvoiceStatus::loaded,
                                                     .customer = event.customer,
                                                     .positions = positions,
                                                     .taxes = taxes,
                                                     .job = event.job});
            // The customer text is not among the changes copyWith knows, so it is set on the copy
            // before that is emitted.
            next.customerText = event.customer ? event.customer->toString() : QString();
            // Emitted before the rates are checked: the throw below ends in fail, which copies the
            // state and so needs the proposal to be in it already.
            emitState(std::move(next));
            // The customer and the proposal stay on the page; the shop lacks what prices them.
            if (lacksTaxRate(positions))
                throw UserMessage(kNoTaxRate);
        }
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Error loading invoice "_s);
        fail(u"Fehler beim Laden der Rechnung "_s + detail);
        // Leaves before the form is settled and before payments are asked for; both belong to a
        // successful load.
        co_return;
    }
    settleForm(invoiceFormOf(state()));
    // This event also brings the status to loaded when there is no invoice yet, as with proposed
    // positions.
    add(add_invoice::LoadPayments{});
}

void AddInvoiceBloc::onChangeData(const add_invoice::ChangeData &event)
{
    AddInvoiceState::Changes changes{.status = AddInvoiceStatus::loaded,
                                     .customer = event.customer,
                                     .b2b = event.b2b,
                                     .date = event.date,
                                     .enableDeliveryDate = event.enableDeliveryDate,
                                     .deliveryDate = event.deliveryDate};
    // A chosen customer decides the kind of invoice: with a code it becomes b2b, without one not,
    // whatever b2b the event carried. Clearing the customer leaves b2b as it was.
    if (event.customer && *event.customer)
        changes.b2b = (*event.customer)->code.has_value();
    // Only an explicit false clears the date; an unset switch leaves it alone. The inner empty
    // optional is what tells copyWith to clear rather than keep.
    if (event.enableDeliveryDate == false)
        changes.deliveryDate = std::optional<QDateTime>();
    emitState(state().copyWith(changes));
}

void AddInvoiceBloc::onChangeTexts(const add_invoice::ChangeTexts &event)
{
    // The texts are not among the changes of copyWith, so they are set on a copy. The status stays
    // as it is, and typing therefore causes no loading or loaded state.
    AddInvoiceState next = state().copyWith({});
    if (event.customerText)
        next.customerText = *event.customerText;
    if (event.taxId)
        next.taxId = *event.taxId;
    if (event.freeText)
        next.freeText = *event.freeText;
    if (event.header)
        next.header = *event.header;
    emitState(std::move(next));
}

QCoro::Task<> AddInvoiceBloc::onLoadPayments(add_invoice::LoadPayments)
{
    // Without an invoice, or with one kept by the accounting service, no payments are fetched and
    // only the status moves on.
    if (!state().invoice || state().isAccountingInvoice()) {
        emitState(state().copyWith({.status = AddInvoiceStatus::loaded}));
        co_return;
    }
    // A list that is set counts as loaded even when it is empty, so it is not fetched twice.
    if (state().invoice->payments)
        co_return;
    const QString invoiceId = state().invoice->id;
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const QList<InvoicePayment> payments = co_await m_services.invoices->getInvoicePayments(invoiceId);
        // The editor may show another invoice by the time the answer arrives; payments of the
        // earlier one are then dropped.
        if (!state().invoice || state().invoice->id != invoiceId)
            co_return;
        emitState(state().copyWith(
            {.status = AddInvoiceStatus::loaded, .invoice = state().invoice->copyWith({.payments = payments})}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Laden der Zahlungen "_s);
        fail(u"Fehler beim Laden der Zahlungen "_s + detail);
    }
}

QCoro::Task<> AddInvoiceBloc::onReloadCustomer(add_invoice::ReloadCustomer event)
{
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const Customer customer = co_await m_services.customers->getCustomerById(event.customerId);
        // Replaces the customer record alone; the customer text and b2b stay as they were entered.
        emitState(state().copyWith({.status = AddInvoiceStatus::loaded, .customer = customer}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Neuladen eines Rechnungskunden "_s);
        fail(u"Fehler beim Neuladen des Rechnungskunden "_s + detail);
    }
}

// Replaces the position at the index, or adds a new one when there is none. A stored invoice and
// an index outside the list are ignored without a message.
void AddInvoiceBloc::onEditPosition(const add_invoice::EditPosition &event)
{
    const AddInvoiceState &current = state();
    if (current.isStored())
        return;
    if (event.index && (*event.index < 0 || *event.index >= current.positions.size()))
        return;
    // A piece is sold once: never twice on one position, never on two positions of the invoice.
    std::optional<QString> conflict = repeatedPiece(event.position);
    for (const QString &reference : event.position.partId) {
        if (conflict)
            break;
        // The index of the edited position is passed on, so it may keep its own pieces. For a new
        // position it is empty, and the whole list is checked.
        if (current.positionUsingPiece(reference, event.index))
            conflict = reference;
    }
    if (conflict) {
        emitState(current.copyWith({.status = AddInvoiceStatus::error,
                                    .message = u"Das Teil %1 ist auf dieser Rechnung bereits erfasst"_s.arg(*conflict),
                                    .messageOverride = true}));
        return;
    }
    QList<InvoicePosition> positions = current.positions;
    InvoicePosition position = event.position;
    if (event.index) {
        positions[*event.index] = position;
    } else {
        // Numbers are unique: a new position whose number is taken (or unset) goes after the highest.
        const bool taken = std::any_of(positions.cbegin(), positions.cend(),
                                       [&](const InvoicePosition &p) { return p.number == position.number; });
        // With 10 and 20 present, a new 20 or 0 becomes 30, while a new 15 keeps its number and is
        // sorted in between.
        if (taken || position.number <= 0)
            position.number = current.nextPositionNumber();
        positions.append(position);
    }
    sortByNumber(positions);
    emitState(current.copyWith({.status = AddInvoiceStatus::loaded, .positions = positions}));
}

void AddInvoiceBloc::onRemovePosition(const add_invoice::RemovePosition &event)
{
    const AddInvoiceState &current = state();
    if (current.isStored() || event.index < 0 || event.index >= current.positions.size())
        return;
    // The remaining numbers are not closed up: removing 20 from 10, 20, 30 leaves 10 and 30, and
    // the next new position gets 40.
    QList<InvoicePosition> positions = current.positions;
    positions.removeAt(event.index);
    sortByNumber(positions);
    emitState(current.copyWith({.positions = positions}));
}

// Gives the path of a saved document, either fetched from the accounting service or drawn here.
// The invoice is taken by value, as the coroutine needs it after its waits, when the state may
// have changed.
QCoro::Task<QString> AddInvoiceBloc::invoicePdf(Invoice invoice, bool useLexofficePdf,
                                                std::optional<bool> onLetterPaper)
{
    QString path;
    // The service's own document needs three things: the wish for it, a connection and a nonempty
    // id there. If one is missing, the PDF is drawn from the invoice data.
    if (useLexofficePdf && m_services.accounting && invoice.lexInvoiceId && !invoice.lexInvoiceId->isEmpty()) {
        const QByteArray bytes = co_await m_services.accounting->invoicePdf(*invoice.lexInvoiceId);
        path = m_services.documents->saveDocument(u"Rechnung_"_s + invoice.invoiceNumber + u".pdf"_s, bytes);
    } else {
        std::optional<QByteArray> letterPaper;
        // Without letter paper asked for, an unreadable one does not stop the document.
        if (onLetterPaper != false)
            letterPaper = co_await m_services.store->getLetterPaper(m_store.pdfLetter);
        // An explicit answer wins. When unset, the paper is drawn only if something was loaded, so
        // an empty one gives a plain page.
        const bool draw = onLetterPaper.value_or(letterPaper && !letterPaper->isEmpty());
        path = m_services.documents->generateInvoicePdf({invoice}, m_store, draw, letterPaper);
    }
    // An empty path stands for a document that was not written; throwing here spares the callers
    // from opening or attaching nothing.
    if (path.isEmpty())
        throw UserMessage(u"Die PDF-Datei wurde nicht erstellt"_s);
    co_return path;
}

QCoro::Task<> AddInvoiceBloc::onGenerateInvoicePdf(add_invoice::GenerateInvoicePdf event)
{
    if (!state().invoice)
        co_return;
    // Copied before the first state is emitted, so the document is made from one and the same
    // invoice throughout.
    const Invoice invoice = *state().invoice;
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const QString path = co_await invoicePdf(invoice, event.useLexofficePdf, event.onLetterPaper);
        m_services.documents->openFile(path);
        emitState(state().copyWith({.status = AddInvoiceStatus::loaded}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Erstellen der Rechnungs PDF "_s);
        fail(u"Fehler beim Erstellen der PDF ("_s + detail + u")"_s);
    }
}

void AddInvoiceBloc::onOpenInvoiceInLexoffice(const add_invoice::OpenInvoiceInLexoffice &)
{
    if (m_services.accounting && state().isAccountingInvoice())
        m_services.accounting->openInvoice(*state().invoice->lexInvoiceId);
    emitState(state().copyWith({.status = AddInvoiceStatus::loaded}));
}

// Needs a chosen customer, since it dereferences it unchecked; onAddInvoice tests for that first.
// The invoice number is left empty, and both sums are computed from the same priced positions.
Invoice AddInvoiceBloc::composedInvoice() const
{
    const AddInvoiceState &current = state();
    const QList<PricedPosition> priced = pricedPositions(current.positions);
    Invoice invoice;
    invoice.invoiceNumber = QString();
    invoice.date = current.date;
    // A date may still be in the state while its switch is off, so the switch decides whether it
    // goes onto the invoice.
    invoice.deliveryDate = current.enableDeliveryDate ? current.deliveryDate : std::nullopt;
    invoice.customer = *current.customer;
    invoice.positions = current.positions;
    invoice.sumBrutto = calculateInvoiceSumBrutto(current.b2b, priced);
    invoice.sumNetto = calculateInvoiceSumNetto(current.b2b, priced);
    invoice.tax = 19.0;
    invoice.header = current.header;
    invoice.freeText = current.freeText;
    invoice.taxID = current.taxId;
    invoice.b2b = current.b2b;
    // Without jobs the field is not touched, rather than set to an empty list.
    if (current.job && !current.job->isEmpty()) {
        QStringList ids;
        for (const Job &job : *current.job)
            ids.append(job.id);
        invoice.jobIds = ids;
    }
    invoice.customerId = current.customer->id;
    // Named when the editor opened, so a save tried again finishes the earlier attempt instead of repeating it.
    invoice.id = m_invoiceId;
    return invoice;
}

QCoro::Task<> AddInvoiceBloc::onAddInvoice(add_invoice::AddInvoice event)
{
    // One click, one invoice: a second save while one runs, or after the invoice was stored, does nothing.
    if (m_saving || state().isStored())
        co_return;
    // At the accounting service a final invoice cannot be taken back: without an answer to the draft
    // question nothing is saved.
    if (connectedToAccounting() && !event.draft) {
        emitState(state().copyWith({.status = AddInvoiceStatus::loaded}));
        co_return;
    }
    if (!state().customer) {
        emitState(state().copyWith({.status = AddInvoiceStatus::error,
                                    .message = u"Es muss ein Kunde ausgewählt werden"_s,
                                    .messageOverride = false}));
        co_return;
    }
    // Placed after the checks and before the first wait: set earlier, it would gain nothing, set
    // later, a second click could slip in while the service is working.
    const FlagGuard saving(m_saving);
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const Invoice invoice = composedInvoice();
        // An unanswered draft or tax question counts as false. With the accounting service
        // connected, an unset draft was already turned away above.
        const Invoice stored = co_await m_services.invoices->createInvoice(invoice, event.draft.value_or(false),
                                                                           event.vatFree.value_or(false));
        emitState(state().copyWith({.status = AddInvoiceStatus::saved, .invoice = stored}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Erstellen einer Rechnung "_s);
        fail(detail, false);
        co_return;
    }
    // Mailing is an event of its own, so a failed mail is reported as such and leaves the stored
    // invoice in the state. It is sent only after the save succeeded.
    add(add_invoice::SendInvoiceEmail{.store = event.store, .useLexofficePdf = event.useLexofficePdf});
}

QCoro::Task<> AddInvoiceBloc::onSendInvoiceEmail(add_invoice::SendInvoiceEmail event)
{
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    const std::optional<Invoice> invoice = state().invoice;
    const std::optional<Customer> customer = state().customer;
    // No invoice, no usable address or a draft means no mail. This is not an error: the status
    // goes back to saved, since the save itself succeeded.
    if (!invoice || !hasAddress(customer) || invoice->status == kDraftStatus) {
        emitState(state().copyWith({.status = AddInvoiceStatus::saved}));
        co_return;
    }
    try {
        // No wish about letter paper is passed on, so the paper is used when the shop has some.
        const QString path = co_await invoicePdf(*invoice, event.useLexofficePdf, std::nullopt);
        const MailAttachment attachment = pdfAttachment(path);
        const bool sent = co_await mail::sendInvoiceEmail(m_services.mail, event.store.invoiceEmail,
                                                          invoice->invoiceNumber, *customer, event.store,
                                                          event.store.customSMTP, attachment);
        // A mail not sent without an exception ends as saved, so send is reported only for a mail
        // that really went out.
        emitState(state().copyWith({.status = sent ? AddInvoiceStatus::send : AddInvoiceStatus::saved}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Versenden der Rechnung per E-Mail "_s);
        fail(u"Fehler beim Versenden der Rechnung "_s + detail);
    }
}

QCoro::Task<> AddInvoiceBloc::onAddInvoicePayment(add_invoice::AddInvoicePayment event)
{
    // One payment at a time: a second press while one is stored would count it twice.
    if (m_paying || !state().invoice)
        co_return;
    const FlagGuard paying(m_paying);
    const Invoice invoice = *state().invoice;
    InvoicePayment payment = event.payment;
    if (payment.invoiceID.isEmpty())
        payment.invoiceID = invoice.id;
    // The id outlives a failed try: paying again finishes that payment instead of recording a second one.
    if (m_paymentId.isEmpty())
        m_paymentId = newDocumentId();
    // Set after the copy from the event, so an id that came with the payment is replaced by the
    // one kept for retries.
    payment.id = m_paymentId;
    // Never more than is open; a payment of the whole open amount closes the invoice.
    const double open = state().openAmount();
    bool close = event.close;
    // Compared in cents, so rounding in the doubles does not matter. With 49.50 open, a payment of
    // 60.00 is cut to 49.50 and closes the invoice; 20.00 is kept and closes it only if the event
    // says so.
    if (toCents(payment.sum) >= toCents(open)) {
        payment.sum = open;
        close = true;
    }
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const InvoicePayment stored = co_await m_services.invoices->addInvoicePayment(payment, close);
        // Cleared only after success: the next payment needs a new id, while a failed one has to
        // keep its own.
        m_paymentId.clear();
        // The state is read again after the wait, so changes made meanwhile are kept; the earlier
        // copy serves only if the state has no invoice any more.
        const Invoice current = state().invoice.value_or(invoice);
        QList<InvoicePayment> payments = current.payments.value_or(QList<InvoicePayment>());
        payments.append(stored);
        emitState(state().copyWith(
            {.status = AddInvoiceStatus::saved, .invoice = current.copyWith({.open = !close, .payments = payments})}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Speichern einer Zahlung "_s);
        fail(u"Fehler beim Speichern der Zahlung ("_s + detail + u")"_s);
    }
}

QCoro::Task<> AddInvoiceBloc::onStornoInvoice(add_invoice::StornoInvoice)
{
    // An invoice is cancelled once.
    if (m_cancelling || !state().invoice || state().isCancelled())
        co_return;
    // Holds off a second cancellation while the first is running; afterwards the storno date in
    // the state does the same through isCancelled.
    const FlagGuard cancelling(m_cancelling);
    const Invoice invoice = *state().invoice;
    emitState(state().copyWith({.status = AddInvoiceStatus::loading}));
    try {
        const QDateTime storno = co_await m_services.invoices->stornoInvoice(invoice);
        const Invoice current = state().invoice.value_or(invoice);
        // The date given back by the service marks the invoice as cancelled, which makes canCancel
        // and canPay false. Open is set to false as well, as nothing is owed on it.
        emitState(state().copyWith(
            {.status = AddInvoiceStatus::saved, .invoice = current.copyWith({.open = false, .storno = storno})}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Stornieren der Rechnung "_s);
        fail(u"Fehler beim Stornieren der Rechnung ("_s + detail + u")"_s);
    }
}

} // namespace corvalind
