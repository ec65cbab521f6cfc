/*
 * Drives the comparison of the accounting service's records with the shop's and the upload of the
 * chosen ones. A load handler fetches both lists and pairs them into rows held in the state; a
 * sync handler turns those rows into a package, uploads it, recalculates statistics and then
 * empties that section's rows. The loading status doubles as a lock shared by customers and
 * invoices: the four coroutine handlers enter through begin() and have to leave it by fail() or a
 * final state. Toggles and selection changes bypass the lock and may run between two awaits.
 */
#include "features/initial_sync/blocs/initial_sync_bloc.h"

#include "bloc/bloc_support.h"
#include "features/initial_sync/blocs/sync_packages.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/file_handling_repository/file_handling_repo.h"
#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/lexoffice/lexoffice_invoice_service.h"
#include "repositories/statistics_repository/statistics_repo.h"

using namespace Qt::StringLiterals;

namespace corvalind {

using namespace initial_sync;

namespace {

// Rows are matched by their own index, given at pairing over the full list, not by their place in
// what is displayed. An index that no row carries leaves the list as it was.
template <typename Row>
QList<Row> withSelection(QList<Row> rows, const ChangeSelection &event)
{
    for (Row &row : rows) {
        // An equal row is never sent, so it cannot be chosen either way.
        if (row.index == event.index && !row.isEqual)
            row = row.copyWithSelected(event.selected);
    }
    return rows;
}

// Names the invoices a synchronisation could not take over whole; none when all went over.
std::optional<QString> leftOutMessage(const InvoicePackage &package)
{
    QStringList lines;
    if (!package.withoutDetails.isEmpty())
        lines << kWithoutDetails + package.withoutDetails.join(u", "_s);
    if (!package.withoutCustomer.isEmpty())
        lines << kWithoutCustomer + package.withoutCustomer.join(u", "_s);
    // No value, rather than an empty text, lets the state carry no message at all. Two vouchers
    // without details and one without a customer would give two lines, the first naming both
    // numbers.
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

} // namespace

InitialSyncBloc::InitialSyncBloc(Repositories repositories)
    : Bloc(InitialSyncState{})
    , m_repositories(std::move(repositories))
{
    // Each of the seven alternatives of InitialSyncEvent has its handler registered here.
    on(&InitialSyncBloc::onLoadCustomers);
    on(&InitialSyncBloc::onSyncCustomers);
    on(&InitialSyncBloc::onLoadInvoices);
    on(&InitialSyncBloc::onSyncInvoices);
    on(&InitialSyncBloc::onToggleConflictCustomers);
    on(&InitialSyncBloc::onToggleConflictInvoices);
    on(&InitialSyncBloc::onChangeSelection);
}

bool InitialSyncBloc::begin(const QString &message)
{
    // No await stands between this check and the loading state set below, so of two starts in a
    // row the second finds the status taken and is dropped without a message.
    if (state().status == InitialSyncStatus::loading)
        return false;
    progress(message);
    return true;
}

// Called again at each stage of a run: it swaps the text and keeps the status at loading, so the
// lock holds from one stage to the next.
void InitialSyncBloc::progress(const QString &message)
{
    InitialSyncState next = state();
    next.status = InitialSyncStatus::loading;
    next.message = message;
    emitState(std::move(next));
}

// Leaving the loading status is what lets the next start through begin(), so a caught error of a
// run has to end here.
void InitialSyncBloc::fail(const QString &message)
{
    InitialSyncState next = state();
    next.status = InitialSyncStatus::failure;
    next.message = message;
    emitState(std::move(next));
}

QCoro::Task<> InitialSyncBloc::onLoadCustomers(LoadCustomers)
{
    if (!begin(kLoadingCustomers))
        co_return;
    try {
        QList<Customer> service = co_await m_repositories.customers->listAllLexofficeCustomers();
        const QList<Customer> local = co_await m_repositories.customers->listAllCustomers();
        // The state is read after the awaits, so a toggle flipped while the lists were loading is
        // not undone.
        InitialSyncState next = state();
        next.status = InitialSyncStatus::loaded;
        next.customers = pairCustomers(std::move(service), local);
        next.message = std::nullopt;
        emitState(std::move(next));
    } catch (...) {
        fail(u"Kunden konnten nicht geladen werden "_s +
             logCaughtFailure(u"Error listing all Customers in lex sync "_s));
    }
}

QCoro::Task<> InitialSyncBloc::onLoadInvoices(LoadInvoices)
{
    if (!begin(kLoadingInvoices))
        co_return;
    try {
        // Only overviews are loaded for the comparison; the full invoices follow in
        // onSyncInvoices, for the rows to be sent alone.
        QList<InvoiceOverview> service = co_await m_repositories.serviceInvoices->listLexofficeInvoiceOverviews();
        const QList<InvoiceOverview> local = co_await m_repositories.invoices->listAllInvoiceOverviews();
        InitialSyncState next = state();
        next.status = InitialSyncStatus::loaded;
        next.invoices = pairInvoices(std::move(service), local);
        next.message = std::nullopt;
        emitState(std::move(next));
    } catch (...) {
        fail(u"Rechnungen konnten nicht geladen werden "_s +
             logCaughtFailure(u"Error listing all Invoices in lex sync "_s));
    }
}

// The arguments are taken by value because the coroutine still needs them after a suspension, when
// the caller's temporaries are gone.
QCoro::Task<bool> InitialSyncBloc::upload(QString family, Json entries, QString logText, QString failureText)
{
    // Nothing to send counts as done: a synchronisation without a selected row still recalculates
    // the statistics and ends in its success status.
    if (entries.empty())
        co_return true;
    progress(family == u"customers"_s ? u"Kunden werden synchronisiert"_s : u"Rechnungen werden synchronisiert"_s);
    try {
        Json package = Json::object();
        package[family.toStdString()] = std::move(entries);
        co_await m_repositories.files->uploadCvd(std::move(package), false);
        co_return true;
    } catch (...) {
        // The failure texts passed in end with an open bracket, which is closed here.
        fail(failureText + logCaughtFailure(logText) + u")"_s);
        co_return false;
    }
}

QCoro::Task<bool> InitialSyncBloc::recalculate(QList<StatisticsCategory> categories)
{
    progress(kRecalculating);
    try {
        // One category after the other; the first that throws ends the loop, and those after it
        // are not recalculated.
        for (const StatisticsCategory category : categories)
            co_await m_repositories.statistics->recalculateStatistics(category);
        co_return true;
    } catch (...) {
        fail(kStatisticsFailed + logCaughtFailure(u"Error recalculating statistics after lex sync "_s));
        co_return false;
    }
}

QCoro::Task<> InitialSyncBloc::onSyncCustomers(SyncCustomers)
{
    if (!begin(u"Kunden werden vorbereitet"_s))
        co_return;
    Json entries;
    try {
        // Built without an await, so no selection change can come between the rows while they are
        // read.
        entries = customerPackageEntries(state().customers, m_repositories.storeId);
    } catch (...) {
        fail(u"Kunden konnten nicht vorbereitet werden ("_s +
             logCaughtFailure(u"Error generating Customers in lex sync "_s) + u")"_s);
        co_return;
    }
    QCoro::Task<bool> uploading = upload(u"customers"_s, std::move(entries),
                                         u"Error syncing customers from lexoffice "_s,
                                         u"Fehler beim Synchronisieren der Kunden ("_s);
    // On false, upload() has already emitted the failure, so leaving is all that remains. The
    // statistics wait for the upload because they have to include the records it wrote.
    if (!co_await std::move(uploading))
        co_return;
    // The store's count of customers too: the package created customers past its counter.
    QCoro::Task<bool> recalculating = recalculate(
        {StatisticsCategory::newCustomers, StatisticsCategory::customerCount});
    if (!co_await std::move(recalculating))
        co_return;
    InitialSyncState next = state();
    next.status = InitialSyncStatus::successCustomer;
    next.customers.clear();
    next.message = std::nullopt;
    emitState(std::move(next));
}

QCoro::Task<> InitialSyncBloc::onSyncInvoices(SyncInvoices)
{
    if (!begin(u"Rechnungdetails werden geladen"_s))
        co_return;
    // A copy, since the selection can still change during the awaits below: the details requested
    // and the package built from them must come from the same rows.
    const QList<InvoiceRow> rows = state().invoices;
    QList<Invoice> details;
    try {
        details = co_await m_repositories.serviceInvoices->listLexofficeInvoiceDetails(detailIdsToLoad(rows));
    } catch (...) {
        fail(u"Rechnungdetails konnten nicht geladen werden ("_s +
             logCaughtFailure(u"Error loading Invoice Details "_s) + u")"_s);
        co_return;
    }
    QHash<QString, QString> customersByContact;
    try {
        // The shop's customers are read afresh instead of from the state's rows, which hold only
        // those paired with a service record and are emptied by a customer synchronisation.
        customersByContact = customerIdsByContact(co_await m_repositories.customers->listAllCustomers());
    } catch (...) {
        fail(u"Kunden konnten nicht geladen werden ("_s +
             logCaughtFailure(u"Error listing the Customers of lex Invoices "_s) + u")"_s);
        co_return;
    }
    progress(u"Rechnungen werden vorbereitet"_s);
    InvoicePackage package;
    try {
        package = invoicePackageEntries(rows, details, customersByContact, m_repositories.storeId);
    } catch (...) {
        fail(u"Rechnungen konnten nicht vorbereitet werden ("_s + logCaughtFailure(u"Error preparing Invoices "_s) +
             u")"_s);
        co_return;
    }
    QCoro::Task<bool> uploading = upload(u"invoices"_s, std::move(package.entries),
                                         u"Error syncing invoices from lexoffice "_s,
                                         u"Fehler beim Synchronisieren der Rechnungen ("_s);
    if (!co_await std::move(uploading))
        co_return;
    QCoro::Task<bool> recalculating = recalculate({StatisticsCategory::openInvoices, StatisticsCategory::openSum});
    if (!co_await std::move(recalculating))
        co_return;
    InitialSyncState next = state();
    next.status = InitialSyncStatus::successInvoice;
    next.invoices.clear();
    // Only the entries were moved out of the package for the upload; its lists of voucher numbers
    // are still whole here.
    next.message = leftOutMessage(package);
    emitState(std::move(next));
}

// The status is carried over unchanged, so a toggle during a run does not open the lock.
void InitialSyncBloc::onToggleConflictCustomers(const ToggleConflictCustomers &)
{
    InitialSyncState next = state();
    next.showConflictCustomers = !next.showConflictCustomers;
    next.message = std::nullopt;
    emitState(std::move(next));
}

void InitialSyncBloc::onToggleConflictInvoices(const ToggleConflictInvoices &)
{
    InitialSyncState next = state();
    next.showConflictInvoices = !next.showConflictInvoices;
    next.message = std::nullopt;
    emitState(std::move(next));
}

void InitialSyncBloc::onChangeSelection(const ChangeSelection &event)
{
    // Rows are edited in a copy of the state and go out as a new one; as with the toggles, the
    // status stays and the old message is dropped.
    InitialSyncState next = state();
    if (event.isCustomer)
        next.customers = withSelection(next.customers, event);
    else
        next.invoices = withSelection(next.invoices, event);
    next.message = std::nullopt;
    emitState(std::move(next));
}

} // namespace corvalind
