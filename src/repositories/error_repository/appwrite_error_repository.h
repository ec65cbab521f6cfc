/*
 * Joins the fault interface to the generic record repository. ErrorRecords describes the
 * collection, its sort order and the JSON mapping as a template argument, and
 * AppwriteErrorRepository inherits from both sides, so that many interface calls simply forward to
 * an inherited record method. The calls that need steps of their own are defined in the source
 * file.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/error_repository/entities/error_entity.h"
#include "repositories/error_repository/error_repo.h"

namespace corvalind {

// Both conversions go to ErrorEntity. Its defaults apply on writing, so a record's JSON carries
// the usage count but not the `$id`.
struct ErrorRecords
{
    using Model = Error;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kFaults;
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("index"))}; }
    static Error fromJson(const Json &json) { return ErrorEntity::fromJson(json); }
    static Json toJson(const Error &error, const QString &storeId) { return ErrorEntity::toJson(error, storeId); }
};

class AppwriteErrorRepository
    : public RecordRepository<ErrorRecords>
    , public ErrorRepository
{
public:
    using Page = ErrorRepository::Page;
    using RecordRepository::RecordRepository;

    ErrorStream *error() override { return openStream(); }
    // The base must be named: an unqualified call would find this override and recurse without
    // end.
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

    QCoro::Task<Error> getErrorById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<QList<Error>> listErrorsById(QStringList ids) override;
    QCoro::Task<Page> listErrors(int count = kPageSize, PageStart start = {}) override
    {
        // The third argument is where queryErrors passes its search terms; left empty, the page is
        // not narrowed by a text.
        return pageOf(std::move(start), {}, {}, count);
    }
    QCoro::Task<Page> queryErrors(QString text, std::optional<QList<ErrorPrice>> errorPrices = std::nullopt,
                                  PageStart start = {}) override;
    QCoro::Task<QList<Error>> listAllErrorsLocal() override { return wholeCollection(); }
    QCoro::Task<KioskCatalogue> listAllErrors(std::optional<QString> deviceId, bool loadCatalogue) override;
    QCoro::Task<std::optional<Error>> getMostUsedError() override;
    QCoro::Task<void> incrementErrorCount(QString id, qint64 step = 1) override;
    QCoro::Task<CsvRows> generateCsvRows() override;

    QCoro::Task<Error> createError(Error error) override;
    QCoro::Task<Error> updateError(Error error) override { return updateRecord(std::move(error)); }
    // Only the id is used, so the other fields may be out of date.
    QCoro::Task<void> deleteError(Error error) override { return deleteRecord(error.id); }
};

// Whether a device's prices let the fault be offered: no entry for it, or its first entry enabled.
bool errorEnabledByPrices(const Error &error, const QList<ErrorPrice> &errorPrices);

} // namespace corvalind
