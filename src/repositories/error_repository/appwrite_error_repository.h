#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/device_repository/models/error_price.h"
#include "repositories/error_repository/entities/error_entity.h"

namespace corvalind {

struct ErrorRecords
{
    using Model = Error;
    static constexpr const char *collectionId = backend_ids::collection::kFaults;
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("index"))}; }
    static Error fromJson(const Json &json) { return ErrorEntity::fromJson(json); }
    static Json toJson(const Error &error) { return ErrorEntity::toJson(error); }
};

using ErrorStream = RecordStream<Error>;

// What the kiosk's catalogue load gives: the faults (when asked for) and the chosen device.
using KioskCatalogue = std::pair<std::optional<QList<Error>>, std::optional<Device>>;

class AppwriteErrorRepository : public RecordRepository<ErrorRecords>
{
public:
    using RecordRepository::RecordRepository;

    ErrorStream *error() { return openStream(); }

    QCoro::Task<Error> getErrorById(QString id) { return getRecord(std::move(id)); }
    // In the order of the ids; an id that cannot be read is logged and left out.
    QCoro::Task<QList<Error>> listErrorsById(QStringList ids);
    QCoro::Task<Page> listErrors(int count = kPageSize, int offset = 0) { return pageOf(offset, {}, {}, count); }
    // With a device's prices, faults disabled on the device are dropped from the page; the total stays
    // the backend's.
    QCoro::Task<Page> queryErrors(QString text, std::optional<QList<ErrorPrice>> errorPrices = std::nullopt,
                                  int offset = 0);
    QCoro::Task<QList<Error>> listAllErrorsLocal() { return wholeCollection(); }
    // Through the back-office function, as the kiosk does (also without a signed-in user): the whole
    // catalogue with the device when `loadCatalogue`, else the device alone.
    QCoro::Task<KioskCatalogue> listAllErrors(std::optional<QString> deviceId, bool loadCatalogue);
    QCoro::Task<std::optional<Error>> getMostUsedError();
    // Read, add, write; a count that would fall below 0 is not written.
    QCoro::Task<void> incrementErrorCount(QString id, qint64 step = 1);
    QCoro::Task<CsvRows> generateCsvRows();

    // The stored fault is also left in the cache for the editor that asked for a new one.
    QCoro::Task<Error> createError(Error error);
    QCoro::Task<Error> updateError(Error error) { return updateRecord(std::move(error)); }
    QCoro::Task<void> deleteError(Error error) { return deleteRecord(error.id); }
};

// Whether a device's prices let the fault be offered: no entry for it, or its first entry enabled.
bool errorEnabledByPrices(const Error &error, const QList<ErrorPrice> &errorPrices);

} // namespace corvalind
