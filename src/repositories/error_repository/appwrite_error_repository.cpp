/*
 * Reads and writes the shop's faults in their Appwrite collection. Loading, paging, creating and
 * updating single records is inherited from the record base; the methods here add filtering by
 * device prices, counting of uses and CSV rows on top of it. The kiosk's load takes another route:
 * it runs a back-office function and turns the JSON it gets back into faults and a device.
 */
#include "repositories/error_repository/appwrite_error_repository.h"

#include "core/cache.h"
#include "core/logger.h"
#include "repositories/common/back_office.h"
#include "repositories/common/document_reader.h"
#include "repositories/device_repository/entities/device_entity.h"

namespace corvalind {

using appwrite::Query;

namespace {

// An absent key and an explicit null both mean that there is no device; any other value goes to
// the device parser.
std::optional<Device> deviceOrNothing(const Json &object)
{
    if (!object.contains("device") || object.at("device").is_null())
        return std::nullopt;
    return DeviceEntity::fromJson(object.at("device"));
}

} // namespace

bool errorEnabledByPrices(const Error &error, const QList<ErrorPrice> &errorPrices)
{
    // The first entry for the fault decides. With a disabled entry followed by an enabled one for
    // the same fault, the result is false.
    for (const ErrorPrice &price : errorPrices)
        if (price.error == error.id)
            return price.enabled;
    return true;
}

QCoro::Task<QList<Error>> AppwriteErrorRepository::listErrorsById(QStringList ids)
{
    QList<Error> errors;
    // Read one after the other, so the result follows the order of `ids`, and an id given twice
    // yields its fault twice.
    for (const QString &id : ids) {
        // Carries the message out of the handler; null means that the read went through.
        QString failure;
        try {
            errors << co_await getRecord(id);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isNull())
            logger().error(QStringLiteral("Fehler ") + id + QStringLiteral(" konnte nicht geladen werden: ") + failure);
    }
    co_return errors;
}

QCoro::Task<AppwriteErrorRepository::Page> AppwriteErrorRepository::queryErrors(
    QString text, std::optional<QList<ErrorPrice>> errorPrices, PageStart start)
{
    // The prices are applied after the page was loaded, so a page can come back short: of 10
    // faults with 3 disabled, 7 remain.
    Page page = co_await pageOf(std::move(start), QStringList(), catalogueSearchTerms(text));
    if (errorPrices)
        page.second.removeIf([&](const Error &error) { return !errorEnabledByPrices(error, *errorPrices); });
    co_return page;
}

QCoro::Task<KioskCatalogue> AppwriteErrorRepository::listAllErrors(std::optional<QString> deviceId, bool loadCatalogue)
{
    Json body = Json::object();
    body["storeID"] = toJson(storeId());
    body["action"] = loadCatalogue ? "loadErrors" : "loadDeviceById";
    body["deviceId"] = deviceId ? toJson(*deviceId) : Json(nullptr);

    const Json answer = co_await runBackOffice(scope(), std::move(body));
    if (!loadCatalogue) {
        requireAnswerKey(answer, "device");
        co_return KioskCatalogue{std::nullopt, deviceOrNothing(answer)};
    }
    // Here the answer only leads to the catalogue: takeCatalogue gets the bytes, and both the
    // faults and the device are read from them.
    const QByteArray bytes = co_await takeCatalogue(scope(), answer);
    const Json catalogue = parseJson(bytes);
    // Stays unset when the key is absent or null, which is kept apart from an empty list, a
    // catalogue without faults.
    std::optional<QList<Error>> errors;
    if (catalogue.contains("errors") && !catalogue.at("errors").is_null()) {
        errors.emplace();
        for (const Json &document : catalogue.at("errors"))
            *errors << ErrorEntity::fromJson(document);
    }
    co_return KioskCatalogue{std::move(errors), deviceOrNothing(catalogue)};
}

QCoro::Task<std::optional<Error>> AppwriteErrorRepository::getMostUsedError()
{
    appwrite::Databases databases(client());
    // Sorted by count downwards and cut to one, so the front document is the most used fault.
    const QStringList queries = {Query::limit(1), Query::orderDesc(QStringLiteral("timesUsed"))};
    const appwrite::DocumentList list = co_await databases.listDocuments(databaseId(), collection(), queries);
    if (list.documents.empty() || doc::isMissing(list.documents.front(), "timesUsed"))
        co_return std::nullopt;
    co_return ErrorEntity::fromJson(list.documents.front());
}

QCoro::Task<void> AppwriteErrorRepository::incrementErrorCount(QString id, qint64 step)
{
    const Error error = co_await getRecord(id);
    // `step` may be negative: a count of 2 with a step of -2 is written as 0, with a step of -3 it
    // would be -1 and the fault stays untouched.
    const qint64 count = error.timesUsed + step;
    if (count < 0)
        co_return;
    const Error counted = error.copyWith({.timesUsed = count});
    co_await updateError(counted);
}

QCoro::Task<Error> AppwriteErrorRepository::createError(Error error)
{
    const Error stored = co_await createRecord(std::move(error));
    // The stored answer is cached, not the argument, which has been moved from by now.
    Cache::instance().put(cache_keys::createdError, stored);
    co_return stored;
}

QCoro::Task<CsvRows> AppwriteErrorRepository::generateCsvRows()
{
    co_return Error::toCsvRows(co_await listAllErrorsLocal());
}

} // namespace corvalind
