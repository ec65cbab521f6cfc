/*
 * The handlers read through the repositories and publish results as changed copies of one state,
 * going from loading to a result or to an error with a German message. Loading the taxes ends by
 * queuing a list load, and once subscribed, a change signal queues a reload of the shown page.
 * List loads can overlap, so a ticket decides which of them may still write its result. Printing
 * reads a whole period instead of the shown page and ends in CSV rows or an opened PDF.
 */
#include "features/invoices/blocs/invoice_list/invoice_bloc.h"

#include "features/invoices/blocs/invoice_failure.h"
#include "repositories/common/user_message.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

// A field not given keeps its value, so `query` can be replaced here but not reset to none.
InvoiceState InvoiceState::copyWith(const Changes &changes) const
{
    InvoiceState copy = *this;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.data)
        copy.data = changes.data;
    if (changes.totalDocumentCount)
        copy.totalDocumentCount = changes.totalDocumentCount;
    if (changes.offset)
        copy.offset = changes.offset;
    if (changes.paging)
        copy.paging = *changes.paging;
    if (changes.query)
        copy.query = changes.query;
    if (changes.taxes)
        copy.taxes = *changes.taxes;
    // Doubly optional: the outer level says whether the field is given, so a given none clears the
    // customer.
    if (changes.customerDialogData)
        copy.customerDialogData = *changes.customerDialogData;
    if (changes.csvData)
        copy.csvData = changes.csvData;
    if (changes.message)
        copy.message = changes.message;
    return copy;
}

// A voided invoice owes nothing. Without a service id or a claimed amount the stored open sum
// counts, with a missing or negative one read as 0; otherwise it is the gross sum less the claimed
// amount, so 119.00 with 19.00 claimed leaves 100.00.
double invoiceOpenAmount(const Invoice &invoice)
{
    if (invoice.status == u"voided"_s)
        return 0.0;
    if (!invoice.lexInvoiceId || invoice.lexInvoiceId->isEmpty() || !invoice.claimed)
        return std::max(invoice.openSum.value_or(0.0), 0.0);
    return moneyDifference(invoice.sumBrutto, *invoice.claimed);
}

// Keeps the date and moves the time to the last millisecond: an end of 31 March 00:00 becomes 31
// March 23:59:59.999, so the period covers invoices written during its last day.
QDateTime endOfPeriodDay(const QDateTime &end)
{
    QDateTime last = end;
    last.setTime(QTime(23, 59, 59, 999));
    return last;
}

InvoiceBloc::InvoiceBloc(InvoiceListServices services, Store store)
    : Bloc(InvoiceState{})
    , m_services(std::move(services))
    , m_store(std::move(store))
{
    on(&InvoiceBloc::onSubscribe);
    on(&InvoiceBloc::onLoadTaxes);
    on(&InvoiceBloc::onLoadInvoice);
    on(&InvoiceBloc::onLoadCustomerDialog);
    on(&InvoiceBloc::onPrintInvoices);
}

void InvoiceBloc::onSubscribe(const invoices::InvoiceSubscribe &)
{
    // A repeated subscribe event must not connect a second listener, or one change would queue
    // several reloads.
    if (m_subscribed)
        return;
    m_subscribed = true;
    InvoiceStream *stream = m_services.invoices->invoice();
    // The closure holds its own shared pointer, so the repository is still alive when closing
    // cancels the subscription.
    registerCloseable([repository = m_services.invoices] { repository->cancelSubscription(); });
    // A change anywhere reads the shown page again, with the same search.
    listenUntilClose(stream, &InvoiceStream::changed,
                     [this] { add(invoices::LoadInvoice{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> InvoiceBloc::onLoadTaxes(invoices::LoadInvoiceTaxes)
{
    emitState(state().copyWith({.status = InvoiceStatus::loading}));
    try {
        const RecordPage<Tax> taxes = co_await m_services.parts->listTaxRates();
        // The status stays at loading here, because the list load queued below carries on from it.
        emitState(state().copyWith({.taxes = taxes.second}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Laden der Steuersätze "_s);
        emitState(state().copyWith(
            {.status = InvoiceStatus::error, .message = u"Fehler beim Laden der Steuersätze: "_s + detail}));
        // Leaving here skips the list load, whose loading status would otherwise replace the error
        // at once.
        co_return;
    }
    add(invoices::LoadInvoice{});
}

QCoro::Task<> InvoiceBloc::onLoadInvoice(invoices::LoadInvoice event)
{
    // A query given with the event wins, then the one in the state, then an empty search. With
    // "Meier" in the state, an event without a query searches "Meier" again.
    const QString search = event.query.value_or(state().query.value_or(QString()));
    // The target page is worked out from the page shown now, before the first suspension lets
    // another event change the state.
    const PageTarget target = pageTargetOf(event.turn, event.offset, shownPageOf(state()));
    const LoadTicket ticket = beginLoad();
    emitState(state().copyWith({.status = InvoiceStatus::loading}));
    try {
        // The reader captures the search text and the repository by value, since it is called
        // again after suspensions and must keep asking for the same search.
        PageReader<Invoice> read = [invoices = m_services.invoices, search](PageStart start) {
            return invoices->queryInvoices(search, std::move(start));
        };
        ListedPage<Invoice> page = co_await readListPage(target, read);
        // A slower, older read never replaces a newer one.
        if (!isLatest(ticket))
            co_return;
        // Passing the event's query on as it came is enough: when it is none, `copyWith` keeps the
        // stored search, which is the one just used.
        emitState(state().copyWith({.status = InvoiceStatus::loaded,
                                    .data = std::move(page.records),
                                    .totalDocumentCount = page.total,
                                    .offset = page.offset,
                                    .paging = page.paging,
                                    .query = event.query}));
        // The page is already on screen while this may read further to settle the paging. A newer
        // load can start meanwhile, so the ticket is checked again before the paging is replaced.
        const std::optional<ListPaging> counted = co_await pagingPastCount(page.paging, page.countOpen, read);
        if (counted && isLatest(ticket))
            emitState(state().copyWith({.paging = *counted}));
    } catch (...) {
        // Called before the ticket check, so the failure of an outdated load is still logged
        // although the state does not show it.
        const QString detail = caughtInvoiceFailure(u"Fehler beim Laden der Rechnungen "_s);
        if (isLatest(ticket))
            emitState(state().copyWith({.status = InvoiceStatus::error, .message = detail}));
    }
}

QCoro::Task<> InvoiceBloc::onLoadCustomerDialog(invoices::InvoiceLoadCustomerDialog event)
{
    // The explicit empty customer clears the previous dialog's data, so a failed load leaves no
    // earlier customer behind.
    emitState(state().copyWith({.status = InvoiceStatus::loading, .customerDialogData = std::optional<Customer>()}));
    try {
        const Customer customer = co_await m_services.customers->getCustomerById(event.customerId);
        emitState(state().copyWith({.status = InvoiceStatus::openCustomerDialog, .customerDialogData = customer}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Laden eines Kunden in der Rechnungs Übersicht "_s);
        emitState(state().copyWith({.status = InvoiceStatus::error, .message = detail}));
    }
}

QCoro::Task<> InvoiceBloc::onPrintInvoices(invoices::PrintInvoices event)
{
    emitState(state().copyWith({.status = InvoiceStatus::loading}));
    try {
        const QList<Invoice> invoices = co_await m_services.invoices->listInvoicesInDateRange(
            event.start, endOfPeriodDay(event.end), event.includeStorno);
        // The throw lands in the catch block below, so an empty period ends in the error status
        // and creates neither CSV rows nor a PDF.
        if (invoices.isEmpty())
            throw UserMessage(invoices::kNoInvoicesInPeriod);
        if (event.csv) {
            QList<InvoicePayment> payments;
            // Payments are fetched one invoice after another, in list order; a single failed read
            // abandons the whole export.
            for (const Invoice &invoice : invoices)
                payments << co_await m_services.invoices->getInvoicePayments(invoice.id);
            // This status is passing, as the shared step below moves on to loaded; the rows
            // themselves stay in `csvData`.
            emitState(state().copyWith(
                {.status = InvoiceStatus::csvSuccess, .csvData = Invoice::toCsvRows(invoices, payments)}));
        } else {
            // Stays none unless letter paper is asked for and there is a store repository to read
            // it from.
            std::optional<QByteArray> letterPaper;
            // Without letter paper asked for, an unreadable one does not stop the print.
            if (event.onLetterPaper && m_services.store)
                letterPaper = co_await m_services.store->getLetterPaper(m_store.pdfLetter);
            const QString path = m_services.documents->generateInvoicePdf(invoices, m_store, event.onLetterPaper,
                                                                          letterPaper);
            if (path.isEmpty())
                throw UserMessage(u"Die PDF-Datei wurde nicht erstellt"_s);
            m_services.documents->openFile(path);
        }
        emitState(state().copyWith({.status = InvoiceStatus::loaded}));
    } catch (...) {
        const QString detail = caughtInvoiceFailure(u"Fehler beim Erstellen der Rechnungs PDF "_s);
        emitState(state().copyWith(
            {.status = InvoiceStatus::error, .message = u"Fehler beim Erstellen der PDF ("_s + detail + u")"_s}));
    }
}

} // namespace corvalind
