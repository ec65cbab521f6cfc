/*
 * Stores maintenances through the shared record machinery, which takes the collection, order and
 * conversions from the traits struct here. Plain reads, lists and the stream forward straight to
 * that base, while creating and updating first check the record and fill in its derived dates.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/maintenance_repository/entities/maintenance_entity.h"
#include "repositories/maintenance_repository/maintenance_repo.h"

namespace corvalind {

struct MaintenanceRecords
{
    using Model = Maintenance;
    // The name the shared record machinery reads.
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kMaintenances;
    // Ascending, so the maintenance due soonest leads the list.
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("nextMaintenanceDate"))}; }
    static Maintenance fromJson(const Json &json) { return MaintenanceEntity::fromJson(json); }
    static Json toJson(const Maintenance &maintenance, const QString &storeId)
    {
        return MaintenanceEntity::toJson(maintenance, storeId);
    }
};

// The search terms of a maintenance search: one per word, over the customer and the device summary.
QStringList maintenanceSearchTerms(const QString &text);

class AppwriteMaintenanceRepository
    : public RecordRepository<MaintenanceRecords>
    , public MaintenanceRepository
{
public:
    using Page = MaintenanceRepository::Page;
    using RecordRepository::RecordRepository;

    QCoro::Task<Maintenance> getMaintenanceById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<Maintenance> createMaintenance(Maintenance maintenance) override;
    QCoro::Task<Maintenance> updateMaintenance(Maintenance maintenance) override;
    // Uses only the record's id; its other fields are not compared with the stored ones.
    QCoro::Task<void> deleteMaintenance(Maintenance maintenance) override;

    QCoro::Task<Page> listMaintenances(PageStart start) override { return pageOf(std::move(start)); }
    QCoro::Task<Page> queryMaintenances(QString text, PageStart start = {}) override;
    QCoro::Task<QList<Maintenance>> listAllMaintenances() override { return wholeCollection(); }
    QCoro::Task<CsvRows> generateCsvRows() override;

    // Reads the stored record, sets the last maintenance to now and counts the next one from now,
    // not from the date it was due. It saves through updateMaintenance, so the same checks apply.
    QCoro::Task<void> executedMaintenance(QString id) override;

    MaintenanceStream *maintenance() override { return openStream(); }
    // The base name is needed here: an unqualified call would find this override again and recurse
    // without end.
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }
};

} // namespace corvalind
