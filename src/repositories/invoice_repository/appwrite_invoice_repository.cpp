/*
 * Stores invoices, their payments and the markers for closing and cancelling as Appwrite
 * documents, and keeps the shop's open and sales figures in step with them. Saving an invoice or a
 * payment changes number, figures and pieces first and writes the document last; an UndoLedger
 * collects how to reverse each finished step. A retry therefore recognises a completed save by its
 * document id. Whether an invoice is open or cancelled is worked out on reading, from its status
 * field or from markers, payments and the cache. Figures whose change failed are owed a recount,
 * which the saving methods ask for at their end.
 */
#include "repositories/invoice_repository/appwrite_invoice_repository.h"

#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "core/utils/document_id.h"
#include "core/utils/iso_date.h"
#include "repositories/common/awaiting.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/failures.h"
#include "repositories/common/kept_undos.h"
#include "repositories/common/named_document.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"

#include <QVariantMap>

#include <cmath>

namespace corvalind {

using appwrite::Query;

namespace {

// The HTTP status for a conflict, here a document id that is already taken.
constexpr int kConflict = 409;

QString paymentsCollection() { return QString::fromLatin1(backend_ids::collection::kPayments); }
QString openMarkersCollection() { return QString::fromLatin1(backend_ids::collection::kOpenMarkers); }
QString cancellationsCollection() { return QString::fromLatin1(backend_ids::collection::kCancellations); }
QString invoiceIdKey() { return QStringLiteral("invoiceID"); }

QString alreadyCancelled() { return QStringLiteral("Rechnung ist bereits storniert"); }

// The cached state of an invoice, as the last status load found it.
struct CachedStatus
{
    std::optional<QDateTime> storno;
    std::optional<bool> open;
};

// A missing entry or a value of another type leaves the field empty, which the caller treats as
// unknown. The exact type test matters because an invoice that is not cancelled is cached with an
// invalid QVariant, which must not turn into a date.
CachedStatus cachedStatus(const QString &invoiceId)
{
    const std::optional<QVariantMap> entry = cache().get<QVariantMap>(invoiceId);
    if (!entry)
        return {};
    CachedStatus status;
    const QVariant storno = entry->value(QStringLiteral("storno"));
    if (storno.metaType() == QMetaType::fromType<QDateTime>())
        status.storno = storno.toDateTime();
    const QVariant open = entry->value(QStringLiteral("open"));
    if (open.metaType() == QMetaType::fromType<bool>())
        status.open = open.toBool();
    return status;
}

// Without a cancellation the entry holds an invalid QVariant, so cachedStatus() reports it as
// unknown and the backend is asked again. Only a cancellation already seen is answered from the
// cache.
void cacheStatus(const QString &invoiceId, const std::optional<QDateTime> &storno, bool open)
{
    QVariantMap entry;
    entry.insert(QStringLiteral("storno"), storno ? QVariant(*storno) : QVariant());
    entry.insert(QStringLiteral("open"), open);
    cache().put(invoiceId, entry);
}

// The record's year decides which statistics document a change lands in.
QDate dayOf(const QDateTime &when) { return Clock::dateOf(when); }

// Adds to one figure of the shop; a failure, whether the change landed or not, owes the figure a recount.
QCoro::Task<void> changeFigure(ScopePtr shop, StatisticsCategory category, double amount, QDate day)
{
    // Lives in this coroutine's frame and so outlasts the change awaited at the end, which works
    // on it.
    AppwriteStatisticsRepository statistics(shop);
    // Counts go through the integer call, where the cast drops any fraction; sums of money keep
    // theirs through the double call.
    QCoro::Task<void> change = statisticsValueKind(category) == StatisticsValueKind::integer
        ? statistics.incrementStatisticsValue(category, qint64(amount), day)
        : statistics.incrementDoubleStatisticsValue(category, amount, day);
    co_await owedWhenFailed(std::move(change), shop->storeId(), category);
}

// One condition per search word: the word in the number or in the customer summary.
QStringList invoiceSearchTerms(const QString &text)
{
    QStringList terms;
    for (const QString &piece : searchPieces(text)) {
        if (piece.isEmpty())
            continue;
        terms << Query::or_({Query::contains(QStringLiteral("number"), piece),
                             Query::contains(QStringLiteral("customerSummary"), piece)});
    }
    return terms;
}

// Gives back the pieces a failed save booked on its invoice. A save whose document landed though its answer was lost
// did sell them: they stay.
QCoro::Task<void> freeUnsavedPieces(ScopePtr shop, Json data)
{
    // Both keys are the ones freeing() writes, so a change of name has to be made in both places.
    const QString invoiceId = jsonString(data, "invoiceID");
    const std::optional<Json> stored = co_await corvalind::findDocument(
        &shop->client(), shop->databaseId(), QString::fromLatin1(InvoiceRecords::collectionId), invoiceId);
    if (stored)
        co_return;
    AppwritePartRepository parts(shop);
    co_await parts.freeFromInvoice(invoiceId, jsonStringList(data, "pieces"));
}

} // namespace

// One instance serves the whole process. The constructor, createInvoice() and freeing() all use
// it, so pieces kept by one repository object are found by the next.
KeptUndos &unsavedInvoicePieces()
{
    // Never destroyed: its retries' timers must not be torn down after the event loop has gone at the process's end.
    static auto *const undos = new KeptUndos(QStringLiteral("invoicePieces"), &freeUnsavedPieces);
    return *undos;
}

AppwriteInvoiceRepository::AppwriteInvoiceRepository(ScopePtr scope,
                                                     std::shared_ptr<InvoiceAccountingService> accounting)
    : RecordRepository(std::move(scope))
    , m_accounting(std::move(accounting))
{
    // The parameter `scope` has been moved into the base class and hides the method of that name,
    // hence this->scope().
    unsavedInvoicePieces().takeUp(this->scope());
}

QCoro::Task<appwrite::DocumentList> AppwriteInvoiceRepository::listOf(QString collectionId, QStringList queries)
{
    // A local of the coroutine: awaiting before the return keeps it alive until the answer is
    // there.
    appwrite::Databases databases(client());
    co_return co_await databases.listDocuments(databaseId(), collectionId, std::move(queries));
}

QCoro::Task<QList<Invoice>> AppwriteInvoiceRepository::allInvoices(QStringList conditions)
{
    co_return co_await everyRecord(std::move(conditions));
}

QCoro::Task<std::optional<Json>> AppwriteInvoiceRepository::findDocument(QString collectionId, QString documentId)
{
    // The namespace is needed: the bare name would find this method and not the free function.
    co_return co_await corvalind::findDocument(&client(), databaseId(), std::move(collectionId), std::move(documentId));
}

QCoro::Task<Json> AppwriteInvoiceRepository::createNamedDocument(QString collectionId, QString documentId, Json data)
{
    co_return co_await corvalind::createNamedDocument(&client(), databaseId(), std::move(collectionId),
                                                      std::move(documentId), std::move(data));
}

// Looks for the document of an earlier try, settles that try's leftover pieces, runs the steps and
// undoes them when one fails. Calling it again with the same id is therefore the way to retry; a
// new id makes a new invoice.
QCoro::Task<Invoice> AppwriteInvoiceRepository::createInvoice(Invoice invoice, bool draft, bool vatFree)
{
    // The editor names the invoice when it opens; a caller that names none gets a fresh id and no retry.
    if (invoice.id.isEmpty())
        invoice.id = newDocumentId();
    // The document is written last, so an earlier attempt that stored it did every step before it.
    if (const std::optional<Json> earlier = co_await findDocument(collection(), invoice.id))
        co_return InvoiceRecords::fromJson(*earlier);
    // What an earlier try could not give back is given back before this one books, and no retry of it runs beside.
    const KeptUndos::Hold hold = unsavedInvoicePieces().hold(storeId(), invoice.id);
    co_await unsavedInvoicePieces().settle(scope(), invoice.id);
    // Declared outside the steps because its entries are needed after invoiceSteps() has ended
    // with a failure.
    UndoLedger ledger;
    const Invoice stored = co_await undoneOnFailure(invoiceSteps(invoice, draft, vatFree, &ledger), &ledger);
    // Forgotten only once the document is stored. After a failed save the entry stays, so the next
    // try takes the same service invoice.
    m_atService.erase(invoice.id);
    co_await recountOwedFigures();
    co_return stored;
}

// The number comes first, as both the booking of pieces and the document carry it. Each step
// enters its undo only after it succeeded, so the ledger holds finished steps alone.
QCoro::Task<Invoice> AppwriteInvoiceRepository::invoiceSteps(Invoice invoice, bool draft, bool vatFree,
                                                             UndoLedger *ledger)
{
    const Invoice numbered = co_await numberedInvoice(std::move(invoice), draft, vatFree, ledger);
    co_await raiseOpenFigures(numbered, ledger);
    // The pieces last before the document: their booking ends with the stock warning figure, a write that is
    // only logged when it fails and so never stops the save.
    co_await bookParts(numbered.positions, numbered, ledger);
    // Written under the invoice's own id, the one createInvoice() looks up to recognise an earlier
    // success.
    const Json document = co_await createNamedDocument(collection(), numbered.id,
                                                       InvoiceRecords::toJson(numbered, storeId()));
    co_return InvoiceRecords::fromJson(document);
}

// The number comes from the accounting service when there is one, otherwise from the shop's
// counter. The service's way puts nothing in the ledger; atService() remembers the invoice for a
// retry instead.
QCoro::Task<Invoice> AppwriteInvoiceRepository::numberedInvoice(Invoice invoice, bool draft, bool vatFree,
                                                                UndoLedger *ledger)
{
    if (m_accounting)
        co_return co_await atService(std::move(invoice), draft, vatFree);
    // Reserved before the write, so two devices invoicing at once never share a number.
    const qint64 number = co_await reserveNextNumber(scope(), NumberCounter::invoice);
    const ScopePtr shop = scope();
    // The undo captures the shop and the number by value, so it does not depend on this repository
    // object. A release that answers false is no failure: the number stays unused and a log line
    // tells of it. The closure has to stay in the ledger until its task has ended, because a
    // coroutine lambda reads its captures from there.
    ledger->push_back({QStringLiteral("Rechnungsnummer"), [shop, number]() -> QCoro::Task<void> {
                           if (!co_await releaseReservedNumber(shop, NumberCounter::invoice, number))
                               logger().info(QStringLiteral("Rechnungsnummer %1 bleibt frei").arg(number));
                       }});
    invoice.invoiceNumber = QString::number(number);
    co_return invoice;
}

// Makes the invoice at the service at most once per local id as far as the answers tell. An
// answered invoice is taken from m_atService; one whose request failed or got no answer is first
// searched for at the service.
QCoro::Task<Invoice> AppwriteInvoiceRepository::atService(Invoice invoice, bool draft, bool vatFree)
{
    // A final invoice at the service cannot be taken back: a retry of this invoice takes the one made before.
    const auto earlier = m_atService.find(invoice.id);
    if (earlier != m_atService.end())
        co_return earlier->second;
    const QString localId = invoice.id;
    std::optional<Invoice> created;
    if (m_unanswered.contains(localId))
        created = co_await madeUnanswered(invoice, draft);
    if (!created) {
        // Noted before the request and removed only after an answer. When createInvoice() throws,
        // the id stays in the set, and the next try goes through madeUnanswered().
        m_unanswered.insert(localId);
        created = co_await m_accounting->createInvoice(invoice, draft, vatFree);
    }
    m_unanswered.erase(localId);
    // The shop's document, its pieces and both maps go by the local id, so it replaces whatever id
    // came back.
    created->id = localId;
    m_atService.insert_or_assign(localId, *created);
    co_return *created;
}

// Takes the first candidate that no stored invoice names. With candidates A and B, where a stored
// invoice names A, the total for A is 1 and it is passed over, the total for B is 0 and B is
// taken. None left means the request made nothing, and atService() creates the invoice.
QCoro::Task<std::optional<Invoice>> AppwriteInvoiceRepository::madeUnanswered(Invoice invoice, bool draft)
{
    const QStringList candidates = co_await m_accounting->findInvoices(invoice, draft);
    for (const QString &serviceId : candidates) {
        // A service invoice a stored invoice names belongs to another sale.
        const QStringList naming = {Query::equal(QStringLiteral("lexInvoiceId"), serviceId), Query::limit(1)};
        const appwrite::DocumentList linked = co_await listOf(collection(), naming);
        if (linked.total == 0)
            co_return co_await m_accounting->takeInvoice(invoice, serviceId);
    }
    co_return std::nullopt;
}

QCoro::Task<void> AppwriteInvoiceRepository::bookParts(QList<InvoicePosition> positions, Invoice numbered,
                                                       UndoLedger *ledger)
{
    // The invoice's pieces are booked in one transaction: a piece sold elsewhere meanwhile refuses all of them,
    // and a repeated booking finds what the invoice holds already.
    InvoicePieces booking{.invoiceId = numbered.id, .invoiceNumber = numbered.invoiceNumber};
    // A named piece goes before the product. A product with serial numbers but no piece named
    // books nothing, as a count could not tell which piece was sold.
    for (const InvoicePosition &position : positions) {
        if (!position.partId.isEmpty()) {
            booking.pieces << position.partId;
        } else if (position.product && !position.product->useSerial) {
            // Products without serial numbers are booked by count; a fraction of a piece books none.
            const auto count = qint64(std::floor(position.count));
            // A count of 2.7 books 2 pieces; 0.4 gives 0 and a negative count stays below 0, so
            // neither is booked.
            if (count > 0)
                booking.counts.append({position.product->id, count});
        }
    }
    if (booking.pieces.isEmpty() && booking.counts.isEmpty())
        co_return;
    AppwritePartRepository parts(scope());
    const QStringList booked = co_await parts.bookForInvoice(booking);
    // The undo names the pieces the booking answered with, not those requested: products booked by
    // count appear in the request without any piece.
    if (!booked.isEmpty())
        ledger->push_back({QStringLiteral("Einzelteile"), freeing(numbered.id, booked)});
}

// Packs the undo as plain data, which freeUnsavedPieces() reads, so it can be kept and run again
// later. It is filed under the invoice id, the same key createInvoice() holds and settles before a
// new try.
std::function<QCoro::Task<void>()> AppwriteInvoiceRepository::freeing(QString invoiceId, QStringList pieces) const
{
    const ScopePtr shop = scope();
    const KeptUndo undo{invoiceId, Json{{"invoiceID", invoiceId.toStdString()}, {"pieces", toJson(pieces)}}};
    return [shop, undo] { return unsavedInvoicePieces().runOrKeep(shop, undo); };
}

QCoro::Task<void> AppwriteInvoiceRepository::raiseOpenFigures(Invoice numbered, UndoLedger *ledger)
{
    // The invoice's date, not today's. Closing, payments and cancellation use the same day for the
    // open figures, so what is added here is taken from the same year's statistics again.
    const QDate day = dayOf(numbered.date);
    co_await changeAmount(StatisticsCategory::openInvoices, 1, day, ledger);
    co_await changeAmount(StatisticsCategory::openSum, numbered.sumBrutto, day, ledger);
}

// Changes the figure first and enters the reversal afterwards. A payment of 50 lowers openSum by
// 50, and its undo adds 50 on the same day. When the change itself throws, no undo is entered, and
// changeFigure() has the figure recounted instead.
QCoro::Task<void> AppwriteInvoiceRepository::changeAmount(StatisticsCategory category, double amount, QDate day,
                                                          UndoLedger *ledger)
{
    const ScopePtr shop = scope();
    co_await changeFigure(shop, category, amount, day);
    ledger->push_back({attributeToGerman(category),
                       [shop, category, amount, day] { return changeFigure(shop, category, -amount, day); }});
}

QCoro::Task<void> AppwriteInvoiceRepository::recountOwedFigures()
{
    AppwriteStatisticsRepository statistics(scope());
    co_await recountOwed(&statistics, storeId());
}

// The number the next invoice would get, for showing: nothing is reserved, so another device may
// take it first. The counter holds the last number used, so 41 gives 42, and a store without a
// counter starts from the default plus one.
QCoro::Task<qint64> AppwriteInvoiceRepository::getNextInvoiceNumber()
{
    appwrite::Databases databases(client());
    const QString key = numberCounterKey(NumberCounter::invoice);
    // Asks for the counter alone and leaves the other fields of the store document out of the
    // answer.
    const QStringList onlyCounter = {Query::select({key})};
    const Json store = co_await databases.getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                      storeId(), onlyCounter);
    co_return jsonInt(store, key.toStdString(), numberCounterDefault(NumberCounter::invoice)) + 1;
}

// Stores the last number used and not the next one: after 100 the next invoice gets 101. The value
// is written as given, without comparing it with the counter's present one.
QCoro::Task<void> AppwriteInvoiceRepository::updateInvoiceNumber(qint64 lastUsed)
{
    Json data = Json::object();
    data[numberCounterKey(NumberCounter::invoice).toStdString()] = lastUsed;
    appwrite::Databases databases(client());
    co_await databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), storeId(), data);
}

// Answers the new document, or none when the id already has a marker; every other failure is
// thrown on. Callers rely on that difference to learn whether they were the one that closed or
// cancelled the invoice.
QCoro::Task<std::optional<Json>> AppwriteInvoiceRepository::createMarker(QString collectionId, QString invoiceId,
                                                                         Json data)
{
    // The marker takes the invoice's id, so the backend itself refuses a second one, also from another device.
    appwrite::Databases databases(client());
    std::optional<Json> created;
    try {
        created = co_await databases.createDocument(databaseId(), collectionId, invoiceId, std::move(data));
    } catch (const appwrite::AppwriteException &error) {
        if (error.code() != kConflict)
            throw;
    }
    co_return created;
}

// The cancellation marker is written before any figure changes. When two devices cancel at once,
// the backend accepts one marker, and the refused device leaves with the message without having
// changed a figure.
QCoro::Task<QDateTime> AppwriteInvoiceRepository::stornoInvoice(Invoice invoice)
{
    const std::optional<QDateTime> earlier = co_await getInvoiceStorno(invoice.id);
    if (earlier)
        throw UserMessage(alreadyCancelled());
    Json data = Json::object();
    data["invoiceID"] = toJson(invoice.id);
    data["storno"] = true;
    data["storeID"] = toJson(storeId());
    const std::optional<Json> cancellation = co_await createMarker(cancellationsCollection(), invoice.id, data);
    if (!cancellation)
        throw UserMessage(alreadyCancelled());

    // The backend's creation time is also what getInvoiceStorno() reads, so later loads show the
    // same moment. The local clock is used only when that date cannot be read.
    const std::optional<QDateTime> cancelledAt = parseIsoDate(jsonString(*cancellation, "$createdAt"));
    const double stillOpen = openAmountAtCancellation(invoice);
    // Compared in cents, so a remainder too small for a cent causes no write. An overpaid invoice,
    // with a negative amount, leaves the open sum as it is.
    if (toCents(stillOpen) > 0)
        co_await changeFigure(scope(), StatisticsCategory::openSum, -stillOpen, dayOf(invoice.date));
    // Takes the invoice out of the open count too, unless it was closed before; closeInvoiceOf()
    // checks that itself.
    co_await closeInvoiceOf(invoice.id, dayOf(invoice.date));
    const QDateTime when = cancelledAt.value_or(Clock::now());
    cacheStatus(invoice.id, when, false);
    co_await recountOwedFigures();
    co_return when;
}

// What the invoice still adds to the open sum. A voided one adds nothing. A local one, or one
// without a claimed amount, uses the openSum set by loading its status, so an invoice passed
// without it counts as 0. Otherwise the claimed part is taken off: 119.00 with 19.00 claimed
// leaves 100.00.
double AppwriteInvoiceRepository::openAmountAtCancellation(const Invoice &invoice)
{
    if (invoice.status == QStringLiteral("voided"))
        return 0.0;
    if (invoice.isLocal() || !invoice.claimed)
        return std::max(invoice.openSum.value_or(0.0), 0.0);
    return moneyDifference(invoice.sumBrutto, *invoice.claimed);
}

// Loads the invoice only for its date, which decides the year the open count is lowered in.
QCoro::Task<void> AppwriteInvoiceRepository::closeInvoice(QString invoiceId)
{
    const Invoice invoice = co_await getRecord(invoiceId);
    co_await closeInvoiceOf(invoiceId, dayOf(invoice.date));
}

QCoro::Task<void> AppwriteInvoiceRepository::closeInvoiceOf(QString invoiceId, QDate invoiceDay)
{
    // Only an open invoice is closed; closing again would count it out of the open invoices twice.
    const bool open = co_await getInvoiceOpen(invoiceId);
    if (!open)
        co_return;
    // Counted out before the marker, the step that makes the close happen once: without a marker the count is
    // given back, so a retry counts it out again.
    co_await changeFigure(scope(), StatisticsCategory::openInvoices, -1, invoiceDay);
    Json data = Json::object();
    data["invoiceID"] = toJson(invoiceId);
    data["invoiceOpen"] = false;
    // A catch block cannot contain co_await, so the exception is kept until the count has been
    // given back and is thrown again after that.
    std::exception_ptr failure;
    std::optional<Json> marker;
    try {
        marker = co_await createMarker(openMarkersCollection(), invoiceId, data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (marker)
        co_return;
    // Reached when another device closed first or the write failed. With two devices closing at
    // once both count -1; one gets the marker and the other adds 1 here, so the invoice is counted
    // out once.
    co_await logged(changeFigure(scope(), StatisticsCategory::openInvoices, 1, invoiceDay),
                    QStringLiteral("offene Rechnungen nicht zurückgezählt: "));
    if (failure)
        std::rethrow_exception(failure);
}

// Records the payment unless an earlier try stored it, then closes the invoice if asked. Closing
// also runs when the payment was found stored, so a try that broke off between the two is
// completed by the next one.
QCoro::Task<InvoicePayment> AppwriteInvoiceRepository::addInvoicePayment(InvoicePayment payment, bool close)
{
    // The editor names the payment before its first try; a caller that names none gets a fresh id.
    if (payment.id.isEmpty())
        payment.id = newDocumentId();
    const Invoice invoice = co_await getRecord(payment.invoiceID);
    std::optional<InvoicePayment> stored;
    // The payment document is written after its figures, so an earlier attempt that stored it counted them.
    if (const std::optional<Json> earlier = co_await findDocument(paymentsCollection(), payment.id))
        stored = InvoiceEntity::paymentFromJson(*earlier);
    else
        stored = co_await recordPayment(payment, dayOf(invoice.date));
    if (close)
        co_await closeInvoiceOf(stored->invoiceID, dayOf(invoice.date));
    co_await recountOwedFigures();
    co_return *stored;
}

QCoro::Task<InvoicePayment> AppwriteInvoiceRepository::recordPayment(InvoicePayment payment, QDate invoiceDay)
{
    UndoLedger ledger;
    // The ledger belongs to this frame, so its entries can still be run after paymentSteps() has
    // failed.
    co_return co_await undoneOnFailure(paymentSteps(std::move(payment), invoiceDay, &ledger), &ledger);
}

QCoro::Task<InvoicePayment> AppwriteInvoiceRepository::paymentSteps(InvoicePayment payment, QDate invoiceDay,
                                                                    UndoLedger *ledger)
{
    // The two figures may fall into different years: for an invoice of December paid in January,
    // the open sum falls in the old year and the sales rise in the new one.
    co_await changeAmount(StatisticsCategory::openSum, -payment.sum, invoiceDay, ledger);
    co_await changeAmount(StatisticsCategory::sales, payment.sum, dayOf(payment.date), ledger);
    // Last on purpose: addInvoicePayment() takes a stored payment document as proof that both
    // figures were changed.
    const Json document = co_await createNamedDocument(paymentsCollection(), payment.id,
                                                       InvoiceEntity::paymentToJson(payment));
    co_return InvoiceEntity::paymentFromJson(document);
}

QCoro::Task<Invoice> AppwriteInvoiceRepository::getInvoiceById(QString id)
{
    const Invoice invoice = co_await getRecord(std::move(id));
    const QList<Invoice> one = {invoice};
    const QList<Invoice> detailed = co_await loadInvoiceStatusDetails(one);
    // There is one result for each invoice passed in, so the list cannot be empty here.
    co_return detailed.first();
}

// Fills in storno, open and openSum. An invoice without a status is judged by cache and markers,
// one with a status by that field alone. With `onlyCheckStorno` an invoice without a status is
// taken as open without asking, which saves a query for callers that need only the cancellation.
QCoro::Task<Invoice> AppwriteInvoiceRepository::withStatusDetails(Invoice invoice, bool onlyCheckStorno)
{
    std::optional<QDateTime> storno;
    bool open = true;
    if (!invoice.status) {
        // Of the cached open state only false saves the query. A cached true may come from a load
        // that assumed it or from before the invoice was closed, so getInvoiceOpen() is asked
        // again.
        const CachedStatus cached = cachedStatus(invoice.id);
        storno = cached.storno;
        if (!storno)
            storno = co_await getInvoiceStorno(invoice.id);
        if (onlyCheckStorno)
            open = true;
        else if (storno || cached.open == false)
            open = false;
        else
            open = co_await getInvoiceOpen(invoice.id);
    } else if (*invoice.status == QStringLiteral("voided")) {
        // The status tells no time of cancellation, so the time of this load is used. A reader can
        // rely on storno being set, not on its moment.
        storno = Clock::now();
        open = false;
        invoice.openSum = 0.0;
    } else {
        open = *invoice.status != QStringLiteral("paid");
    }

    // An invoice already known to be closed skips this block and keeps the openSum and payments it
    // came with.
    if (open) {
        double paid = 0.0;
        if (invoice.isLocal()) {
            const QList<InvoicePayment> payments = co_await getInvoicePayments(invoice.id);
            // Added up in whole cents, since sums of doubles drift: 0.1 and 0.2 make 10 and 20
            // cents, exactly 30.
            qint64 cents = 0;
            for (const InvoicePayment &payment : payments)
                cents += toCents(payment.sum);
            paid = double(cents) / 100.0;
            invoice.payments = payments;
        } else {
            paid = invoice.claimed.value_or(0.0);
        }
        invoice.openSum = moneyDifference(invoice.sumBrutto, paid);
        // Only paying more than the total closes the invoice here, without a marker. Paid to the
        // cent, it stays open until someone closes it.
        if (toCents(paid) > toCents(invoice.sumBrutto))
            open = false;
    }
    invoice.storno = storno;
    invoice.open = open;
    cacheStatus(invoice.id, storno, open);
    co_return invoice;
}

// Loads one invoice after the other and keeps their order and number. Each may take several
// queries, so long lists cost time accordingly.
QCoro::Task<QList<Invoice>> AppwriteInvoiceRepository::loadInvoiceStatusDetails(QList<Invoice> invoices,
                                                                                bool onlyCheckStorno)
{
    QList<Invoice> detailed;
    detailed.reserve(invoices.size());
    for (Invoice &invoice : invoices)
        detailed << co_await withStatusDetails(std::move(invoice), onlyCheckStorno);
    co_return detailed;
}

// Collects all pages, because withStatusDetails() adds the payments up and a missing page would
// make the open sum too high.
QCoro::Task<QList<InvoicePayment>> AppwriteInvoiceRepository::getInvoicePayments(QString invoiceId)
{
    appwrite::Databases databases(client());
    const QStringList ofInvoice(Query::equal(invoiceIdKey(), invoiceId));
    co_return co_await collectWholeCollection<InvoicePayment>(databases.pagesOf(databaseId(), paymentsCollection()),
                                                              ofInvoice, &InvoiceEntity::paymentFromJson);
}

// An invoice is open until a marker says otherwise: no marker, or one without the field, reads as
// open. closeInvoiceOf() writes the marker with false.
QCoro::Task<bool> AppwriteInvoiceRepository::getInvoiceOpen(QString invoiceId)
{
    const QStringList queries = {Query::equal(invoiceIdKey(), invoiceId), Query::limit(1)};
    const appwrite::DocumentList page = co_await listOf(openMarkersCollection(), queries);
    if (page.documents.empty())
        co_return true;
    co_return doc::boolOr(page.documents.front(), "invoiceOpen", true);
}

// A marker counts as a cancellation only when its storno field is true. Its creation time is the
// time of cancellation, as stornoInvoice() does not store one.
QCoro::Task<std::optional<QDateTime>> AppwriteInvoiceRepository::getInvoiceStorno(QString invoiceId)
{
    const QStringList queries = {Query::equal(invoiceIdKey(), invoiceId), Query::limit(1)};
    const appwrite::DocumentList page = co_await listOf(cancellationsCollection(), queries);
    if (page.documents.empty())
        co_return std::nullopt;
    const Json &cancellation = page.documents.front();
    if (!doc::boolOr(cancellation, "storno", false))
        co_return std::nullopt;
    co_return doc::requireDate(cancellation, "$createdAt");
}

QCoro::Task<AppwriteInvoiceRepository::Page> AppwriteInvoiceRepository::queryInvoices(QString search, PageStart start,
                                                                                      int count)
{
    Page page = co_await pageOf(std::move(start), {}, invoiceSearchTerms(search), count);
    // Replaces only the invoices of the page; its first member stays as pageOf() gave it.
    page.second = co_await loadInvoiceStatusDetails(std::move(page.second));
    co_return page;
}

QCoro::Task<QList<Invoice>> AppwriteInvoiceRepository::listAllJobInvoices(QString jobId)
{
    const QStringList conditions = {Query::orderDesc(QStringLiteral("date")),
                                    Query::contains(QStringLiteral("jobIds"), jobId)};
    const QList<Invoice> invoices = co_await allInvoices(conditions);
    co_return co_await loadInvoiceStatusDetails(invoices);
}

// Invoices linked to the accounting service are left out. Both bounds belong to the range, so a
// caller passing the next midnight as `to` also gets an invoice dated exactly then.
QCoro::Task<QList<Invoice>> AppwriteInvoiceRepository::listInvoicesInDateRange(QDateTime from, QDateTime to,
                                                                               bool includeCancelled)
{
    const QString serviceId = QStringLiteral("lexInvoiceId");
    const QStringList conditions = {
        Query::orderAsc(QStringLiteral("number")),
        Query::or_({Query::equal(serviceId, QString()), Query::isNull(serviceId)}),
        // Instants with their offset, so the bounds mean the same moment on every backend.
        Query::between(QStringLiteral("date"), toIsoStringUtc(from), toIsoStringUtc(to)),
    };
    const QList<Invoice> invoices = co_await allInvoices(conditions);
    // Only storno is looked at below, so the open markers are not asked for.
    const QList<Invoice> detailed = co_await loadInvoiceStatusDetails(invoices, true);
    QList<Invoice> kept;
    for (const Invoice &invoice : detailed) {
        if (includeCancelled || !invoice.storno)
            kept << invoice;
    }
    co_return kept;
}

// Goes through the whole collection, because the open state is worked out from markers and
// payments and cannot be put into the query for the invoices.
QCoro::Task<QList<Invoice>> AppwriteInvoiceRepository::listAllOpenInvoices()
{
    QList<Invoice> open;
    for (Invoice &invoice : co_await loadInvoiceStatusDetails(co_await wholeCollection())) {
        if (invoice.open.value_or(true))
            open << std::move(invoice);
    }
    co_return open;
}

// Built from the invoice documents alone, without the queries for markers and payments that
// loading the status would need for each invoice.
QCoro::Task<QList<InvoiceOverview>> AppwriteInvoiceRepository::listAllInvoiceOverviews()
{
    const QStringList newestFirst = {Query::orderDesc(QStringLiteral("date"))};
    const QList<Invoice> invoices = co_await allInvoices(newestFirst);
    QList<InvoiceOverview> overviews;
    overviews.reserve(invoices.size());
    for (const Invoice &invoice : invoices)
        overviews << invoice.toOverview();
    co_return overviews;
}

// Twelve sums for the current calendar year, January first. Payments count in the month they were
// made, whatever the date or state of their invoice.
QCoro::Task<QList<double>> AppwriteInvoiceRepository::calculateSalesPerMonth()
{
    const int year = Clock::today().year();
    const QDateTime from = Clock::startOfDay(QDate(year, 1, 1));
    const QDateTime to = Clock::startOfDay(QDate(year + 1, 1, 1));
    // The upper bound is inclusive on the backend: stop a millisecond short of the next year.
    const QString within = Query::between(QStringLiteral("date"), toIsoStringUtc(from),
                                          toIsoStringUtc(to.addMSecs(-1)));
    // Starts every month at 0, so months without payments still have their place in the result.
    QList<qint64> cents(12, 0);
    appwrite::Databases databases(client());
    const QStringList thisYear(within);
    // The callback writes to a local by reference, which holds because the pages are awaited
    // before this frame goes on.
    co_await databases.forEachPage(databaseId(), paymentsCollection(), thisYear, [&cents](std::vector<Json> &page) {
        for (const Json &document : page) {
            const InvoicePayment payment = InvoiceEntity::paymentFromJson(document);
            // March is month 3 and goes to index 2. The day comes from the same Clock as the
            // year's bounds, so a payment near midnight on New Year is placed by the same
            // calendar.
            cents[dayOf(payment.date).month() - 1] += toCents(payment.sum);
        }
    });
    QList<double> sales;
    for (qint64 month : cents)
        sales << double(month) / 100.0;
    co_return sales;
}

// Listens to payments and closing markers besides the invoices, since both change what an invoice
// shows as paid or open without touching its own document.
InvoiceStream *AppwriteInvoiceRepository::invoice()
{
    const QString database = databaseId();
    const QStringList channels = {collectionChannel(database, collection()),
                                  collectionChannel(database, paymentsCollection()),
                                  collectionChannel(database, openMarkersCollection())};
    return openStreamOn<Invoice>(channels, InvoiceStream::Reader(&recordFromPayload<InvoiceRecords>));
}

} // namespace corvalind
