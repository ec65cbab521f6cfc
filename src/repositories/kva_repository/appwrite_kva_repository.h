/*
 * Joins the generic record access of RecordRepository with the KvaRepository interface. KvaRecords
 * tells the base which collection to use, how to sort it and how to convert its documents; the
 * class adds the bookkeeping of projected sales around the writes.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/kva_repository/entities/kva_entity.h"
#include "repositories/kva_repository/kva_repo.h"

namespace corvalind {

struct KvaRecords
{
    using Model = Kva;
    static constexpr const char *collectionId = backend_ids::collection::kCostEstimates;
    // getMostRecentKva takes the first row of this order as the current estimate, so it must stay
    // descending.
    static QStringList order() { return {appwrite::Query::orderDesc(QStringLiteral("version"))}; }
    static Kva fromJson(const Json &json) { return KvaEntity::fromJson(json); }
    // The second argument is unused, as the document is built from the estimate alone.
    static Json toJson(const Kva &kva, const QString &) { return KvaEntity::toJson(kva); }
};

class AppwriteKvaRepository
    : public RecordRepository<KvaRecords>
    , public KvaRepository
{
public:
    using Page = KvaRepository::Page;
    using RecordRepository::RecordRepository;

    QCoro::Task<std::optional<Kva>> getMostRecentKva(QString jobId) override;
    QCoro::Task<Page> listJobKvas(QString jobId, int count = kPageSize) override;
    QCoro::Task<Kva> getKvaById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<Kva> createKva(Kva kva) override;
    QCoro::Task<Kva> updateKva(Kva kva, QString id) override;
    QCoro::Task<Kva> changeKvaStatus(Kva kva, Status status) override;
    QCoro::Task<QList<Kva>> listAllPotentialKvas() override;

private:
    // Writes the whole estimate over the stored document and leaves the projected sales alone; the
    // callers book the difference. Throws std::invalid_argument when the estimate has no id.
    QCoro::Task<Kva> replace(Kva kva);
    // Adds the amount to the shop's projected sales (a negative amount lowers them).
    QCoro::Task<void> changeProjectedSales(double amount);
};

} // namespace corvalind
