#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/device_repository/models/error_price.h"
#include "repositories/error_repository/models/error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace corvalind {

using ErrorStream = RecordStream<Error>;

// What the kiosk's catalogue load gives: the faults (when asked for) and the chosen device.
using KioskCatalogue = std::pair<std::optional<QList<Error>>, std::optional<Device>>;

// The shop's fault catalogue: lists, searches, lookups, counts of use, plain writes and the stream.
class ErrorRepository
{
public:
    using Page = RecordPage<Error>;

    virtual ~ErrorRepository() = default;

    virtual QCoro::Task<Error> getErrorById(QString id) = 0;
    // In the order of the ids; an id that cannot be read is logged and left out.
    virtual QCoro::Task<QList<Error>> listErrorsById(QStringList ids) = 0;
    virtual QCoro::Task<Page> listErrors(int count = kPageSize, PageStart start = {}) = 0;
    // With a device's prices, faults disabled on the device are dropped from the page; the total stays
    // the backend's.
    virtual QCoro::Task<Page> queryErrors(QString text, std::optional<QList<ErrorPrice>> errorPrices = std::nullopt,
                                          PageStart start = {}) = 0;
    virtual QCoro::Task<QList<Error>> listAllErrorsLocal() = 0;
    // Through the back-office function, as the kiosk does (also without a signed-in user): the whole
    // catalogue with the device when `loadCatalogue`, else the device alone.
    virtual QCoro::Task<KioskCatalogue> listAllErrors(std::optional<QString> deviceId, bool loadCatalogue) = 0;
    virtual QCoro::Task<std::optional<Error>> getMostUsedError() = 0;
    // Read, add, write; a count that would fall below 0 is not written.
    virtual QCoro::Task<void> incrementErrorCount(QString id, qint64 step = 1) = 0;
    virtual QCoro::Task<CsvRows> generateCsvRows() = 0;

    // The stored fault is also left in the cache for the editor that asked for a new one.
    virtual QCoro::Task<Error> createError(Error error) = 0;
    virtual QCoro::Task<Error> updateError(Error error) = 0;
    virtual QCoro::Task<void> deleteError(Error error) = 0;

    virtual ErrorStream *error() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
