#pragma once

#include "bloc/bloc.h"
#include "core/utils/json.h"
#include "features/initial_sync/blocs/sync_rows.h"
#include "repositories/statistics_repository/models/statistics_category.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class CustomerRepository;
class FileHandlingRepository;
class InvoiceRepository;
class StatisticsRepository;
namespace lexoffice {
class LexofficeInvoiceService;
}

enum class InitialSyncStatus { loading, loaded, failure, successCustomer, successInvoice };

struct InitialSyncState
{
    InitialSyncStatus status = InitialSyncStatus::loaded;
    bool showConflictCustomers = false; // the customer list shows the equal rows too
    bool showConflictInvoices = false;
    QList<initial_sync::CustomerRow> customers;
    QList<initial_sync::InvoiceRow> invoices;
    // Progress text while loading, the failure's text on failure; after a synchronisation of invoices it
    // names the rows left out for want of details and those taken over without a customer of the shop.
    std::optional<QString> message;

    bool operator==(const InitialSyncState &) const = default;
};

namespace initial_sync {

struct LoadCustomers
{ };
struct SyncCustomers
{ };
struct LoadInvoices
{ };
struct SyncInvoices
{ };
struct ToggleConflictCustomers
{ };
struct ToggleConflictInvoices
{ };
struct ChangeSelection
{
    bool selected = true;
    int index = 0;
    bool isCustomer = true;
};

inline const QString kLoadingCustomers = QStringLiteral(
    "Kunden werden heruntergeladen\n(Dies kann einige Minuten benötigen)");
inline const QString kLoadingInvoices = QStringLiteral(
    "Rechnungen werden heruntergeladen\n(Dies kann einige Minuten benötigen)");
inline const QString kRecalculating = QStringLiteral("Statistiken werden neu berechnet");
inline const QString kStatisticsFailed = QStringLiteral(
    "Die Daten wurden übernommen, aber die Statistiken konnten nicht neu berechnet werden ");
inline const QString kWithoutDetails = QStringLiteral("Ohne Rechnungsdetails aus Lexware Office nicht übernommen: ");
inline const QString kWithoutCustomer = QStringLiteral(
    "Ohne zugeordneten Kunden übernommen (der Kontakt ist in Corvalind keinem Kunden zugeordnet): ");

} // namespace initial_sync

using InitialSyncEvent =
    std::variant<initial_sync::LoadCustomers, initial_sync::SyncCustomers, initial_sync::LoadInvoices,
                 initial_sync::SyncInvoices, initial_sync::ToggleConflictCustomers,
                 initial_sync::ToggleConflictInvoices, initial_sync::ChangeSelection>;

// The first synchronisation with the accounting service: both sides are loaded and paired, and what the user
// keeps selected goes to the backend as one record package per section. Data flows only from the service
// into the shop; a differing record is changed only in what the service keeps of it.
class InitialSyncBloc : public Bloc<InitialSyncEvent, InitialSyncState>
{
public:
    struct Repositories
    {
        std::shared_ptr<CustomerRepository> customers; // bound to the accounting connection
        std::shared_ptr<FileHandlingRepository> files;
        std::shared_ptr<InvoiceRepository> invoices;
        std::shared_ptr<lexoffice::LexofficeInvoiceService> serviceInvoices;
        std::shared_ptr<StatisticsRepository> statistics;
        QString storeId;
    };

    explicit InitialSyncBloc(Repositories repositories);

private:
    QCoro::Task<> onLoadCustomers(initial_sync::LoadCustomers event);
    QCoro::Task<> onSyncCustomers(initial_sync::SyncCustomers event);
    QCoro::Task<> onLoadInvoices(initial_sync::LoadInvoices event);
    QCoro::Task<> onSyncInvoices(initial_sync::SyncInvoices event);
    void onToggleConflictCustomers(const initial_sync::ToggleConflictCustomers &event);
    void onToggleConflictInvoices(const initial_sync::ToggleConflictInvoices &event);
    void onChangeSelection(const initial_sync::ChangeSelection &event);

    // Starts a load or a synchronisation unless one runs: the page's buttons are off meanwhile, and a second
    // start that slips through must not send a package twice.
    bool begin(const QString &message);
    void progress(const QString &message);
    void fail(const QString &message);
    // Uploads a package of one family unless it is empty; true when it was written (or nothing was to be).
    QCoro::Task<bool> upload(QString family, Json entries, QString logText, QString failureText);
    // Recomputes the figures the records feed; a failure ends in `failure` with the rows emptied, since the
    // records themselves were written.
    QCoro::Task<bool> recalculate(QList<StatisticsCategory> categories);

    Repositories m_repositories;
};

} // namespace corvalind
