/*
 * Reads and writes devices and their manufacturers through Appwrite, and keeps the two collections
 * in step. A device refers to its manufacturer by name, so creating, changing or deleting a device
 * also checks whether a manufacturer document must appear or go. Writes run one after the other
 * within a coroutine, and a failing step ends it before the steps behind it. The group scan builds
 * its result through repeated requests, each shaped by the groups already found, while the
 * catalogue load and the price export fetch their data whole.
 */
#include "repositories/device_repository/appwrite_device_repository.h"

#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/search_filters.h"
#include "repositories/common/back_office.h"
#include "repositories/common/document_reader.h"
#include "repositories/error_repository/appwrite_error_repository.h"

namespace corvalind {

using appwrite::Query;

namespace {

QString manufacturers() { return QString::fromLatin1(kManufacturerCollection); }

// The same key holds the name in both collections: on a device it is the reference, on a
// manufacturer its own name.
const QString kManufacturerKey = QStringLiteral("manufacturer");

} // namespace

// Limit 1 makes an answer carry at most one group, which the next request then excludes. With
// "Handy" and "Tablet" found, the request holds a "not equal" for each, and the next document must
// carry a third group.
QStringList deviceGroupQueries(const DeviceGroupRequest &request)
{
    const QString group = QStringLiteral("group");
    QStringList queries = {Query::limit(1)};
    if (request.groupContains)
        queries << Query::contains(group, *request.groupContains);
    // This sort has to come before the one by group added below, as the first order query takes
    // precedence.
    if (request.orderByModellFirst)
        queries << Query::orderAsc(QStringLiteral("modell"));
    QStringList excluded;
    for (const QString &found : request.excludedGroups)
        excluded << Query::notEqual(group, found);
    appendSearchTerms(queries, excluded);
    // Only the group is fetched, since the scan reads nothing else from the document.
    queries << Query::select({group}) << Query::orderAsc(group);
    return queries;
}

QCoro::Task<DeviceCatalogue> AppwriteDeviceRepository::listAllDevicesAndManufacturers()
{
    Json body = Json::object();
    body["storeID"] = toJson(storeId());
    body["action"] = "loadDevices";
    // The answer is not parsed directly: takeCatalogue turns it into the bytes of the catalogue,
    // and readDeviceCatalogue throws when they are not a JSON object.
    const Json answer = co_await runBackOffice(scope(), std::move(body));
    co_return readDeviceCatalogue(co_await takeCatalogue(scope(), answer));
}

// Loads the devices one at a time, so the result follows the order of the ids and an id given
// twice yields its device twice.
QCoro::Task<QList<Device>> AppwriteDeviceRepository::listDevicesById(QStringList ids)
{
    QList<Device> devices;
    for (const QString &id : ids) {
        // Stays null while the load succeeds. An exception with an empty text still gives an empty
        // but non-null string, so isNull below tells the two cases apart.
        QString failure;
        try {
            devices << co_await getRecord(id);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isNull())
            logger().error(QStringLiteral("Gerät ") + id + QStringLiteral(" konnte nicht geladen werden: ") + failure);
    }
    co_return devices;
}

QCoro::Task<QList<Device>> AppwriteDeviceRepository::listAllDevices() { co_return co_await everyRecord(QStringList()); }

QCoro::Task<QList<Manufacturer>> AppwriteDeviceRepository::listAllManufacturers()
{
    appwrite::Databases databases(client());
    const QStringList byName(Query::orderAsc(kManufacturerKey));
    co_return co_await collectWholeCollection<Manufacturer>(databases.pagesOf(databaseId(), manufacturers()), byName,
                                                            &Manufacturer::fromJson);
}

// Searches group, manufacturer and model for the text and returns one page, sorted by manufacturer
// and then by model.
QCoro::Task<AppwriteDeviceRepository::Page> AppwriteDeviceRepository::queryDevices(QString text, PageStart start)
{
    static const QStringList keys = {QStringLiteral("group"), kManufacturerKey, QStringLiteral("modell")};
    // The offset is read here, before start is moved into listPage below.
    QStringList queries = {Query::limit(kPageSize), Query::offset(start.offset), Query::orderAsc(kManufacturerKey),
                           Query::orderAsc(QStringLiteral("modell"))};
    appendSearchTerms(queries, withoutEmptyTerms(generateFilters(keys, text)));
    co_return co_await listPage(std::move(start), queries);
}

// Needs one request per group plus a last one that comes back empty: three groups take four
// requests. The optional text narrows each of them, so it must stay the same throughout the scan.
QCoro::Task<QStringList> AppwriteDeviceRepository::listDeviceGroups(std::optional<QString> query)
{
    appwrite::Databases databases(client());
    QStringList found;
    for (;;) {
        const QStringList queries = deviceGroupQueries(nextDeviceGroupRequest(found, query));
        const appwrite::DocumentList list = co_await databases.listDocuments(databaseId(), collection(), queries);
        if (list.documents.empty())
            break;
        // Adding the group is what moves the scan on. Without it the next request would be the
        // same and the loop would not end.
        found << doc::requireString(list.documents.front(), "group");
    }
    co_return found;
}

// The manufacturer is ensured first, so the stored device does not name one that is missing. The
// cache receives the stored record, not the one passed in.
QCoro::Task<Device> AppwriteDeviceRepository::createDevice(Device device)
{
    co_await checkAndCreateManufacturer(device.manufacturer);
    const Device stored = co_await createRecord(std::move(device));
    cache().put(cache_keys::createdDevice, stored);
    co_return stored;
}

// Without a previous state the manufacturers are left alone: none is created and none is deleted,
// even if the name is new.
QCoro::Task<Device> AppwriteDeviceRepository::updateDevice(Device device, std::optional<Device> before)
{
    // The new manufacturer exists before the device names it, and the old one goes only once the device no
    // longer does: a failed write never leaves a device naming a manufacturer that is gone.
    const bool moves = before && before->manufacturer != device.manufacturer;
    if (moves)
        co_await checkAndCreateManufacturer(device.manufacturer);
    Device stored = co_await updateRecord(std::move(device));
    if (moves)
        co_await deleteManufacturerCarriedBy(before->manufacturer, 0);
    co_return stored;
}

// The device goes first, so the count that follows no longer includes it and 0 remaining devices
// is the right limit. If the deletion throws, the manufacturer stays.
QCoro::Task<void> AppwriteDeviceRepository::deleteDevice(Device device)
{
    co_await deleteRecord(device.id);
    co_await deleteManufacturerCarriedBy(device.manufacturer, 0);
}

QCoro::Task<appwrite::DocumentList> AppwriteDeviceRepository::findManufacturer(QString name)
{
    appwrite::Databases databases(client());
    const QStringList queries = {Query::equal(kManufacturerKey, name), Query::limit(1)};
    co_return co_await databases.listDocuments(databaseId(), manufacturers(), queries);
}

// Creates the manufacturer only when no document carries exactly this name. An existing one is
// left unchanged, including its count.
QCoro::Task<void> AppwriteDeviceRepository::checkAndCreateManufacturer(QString name)
{
    appwrite::Databases databases(client());
    const QStringList queries = {Query::equal(kManufacturerKey, name), Query::limit(1),
                                 Query::select({kManufacturerKey})};
    const appwrite::DocumentList found = co_await databases.listDocuments(databaseId(), manufacturers(), queries);
    if (!found.documents.empty())
        co_return;
    Json data = Json::object();
    data["manufacturer"] = toJson(name);
    // Appwrite replaces "unique()" with an id it generates itself.
    co_await databases.createDocument(databaseId(), manufacturers(), QStringLiteral("unique()"), data);
}

QCoro::Task<void> AppwriteDeviceRepository::checkAndDeleteManufacturer(QString name)
{
    // Callers ask while the device in question still carries the name: one device left means it is the last.
    co_await deleteManufacturerCarriedBy(std::move(name), 1);
}

// The limit depends on when the caller asks. After the device is gone or renamed it is 0, so one
// remaining device keeps the manufacturer. While the device still carries the name it is 1, so a
// total of 1 deletes and a total of 2 keeps.
QCoro::Task<void> AppwriteDeviceRepository::deleteManufacturerCarriedBy(QString name, qint64 devicesLeft)
{
    appwrite::Databases databases(client());
    const QStringList deviceQueries = {Query::equal(kManufacturerKey, name), Query::limit(1),
                                       Query::select({kManufacturerKey, QStringLiteral("$id")})};
    const appwrite::DocumentList devices = co_await databases.listDocuments(databaseId(), collection(), deviceQueries);
    // The total counts the matching devices beyond the single document that limit 1 returns, so it
    // can be compared with the limit.
    if (devices.total > devicesLeft)
        co_return;
    const appwrite::DocumentList found = co_await findManufacturer(name);
    if (found.documents.empty())
        co_return;
    co_await databases.deleteDocument(databaseId(), manufacturers(),
                                      doc::requireString(found.documents.front(), "$id"));
}

// Returns the full document, unlike checkAndCreateManufacturer, because callers need its id and
// count.
QCoro::Task<Manufacturer> AppwriteDeviceRepository::checkAndGetManufacturerByName(QString name)
{
    const appwrite::DocumentList found = co_await findManufacturer(name);
    if (!found.documents.empty())
        co_return Manufacturer::fromJson(found.documents.front());
    Json data = Json::object();
    data["manufacturer"] = toJson(name);
    appwrite::Databases databases(client());
    co_return Manufacturer::fromJson(
        co_await databases.createDocument(databaseId(), manufacturers(), QStringLiteral("unique()"), data));
}

// A manufacturer that does not exist yet is created before the step is applied. With a stored
// count of 2, a step of -2 writes 0, while -3 writes nothing.
QCoro::Task<void> AppwriteDeviceRepository::incrementManufacturerCount(QString name, qint64 step)
{
    const Manufacturer manufacturer = co_await checkAndGetManufacturerByName(name);
    if (const auto counted = manufacturer.withCountChangedBy(step))
        co_await updateManufacturer(*counted);
}

QCoro::Task<Manufacturer> AppwriteDeviceRepository::updateManufacturer(Manufacturer manufacturer)
{
    appwrite::Databases databases(client());
    co_return Manufacturer::fromJson(
        co_await databases.updateDocument(databaseId(), manufacturers(), manufacturer.id, manufacturer.toJson()));
}

// None when the collection is empty or when the leading document has no count.
QCoro::Task<std::optional<Manufacturer>> AppwriteDeviceRepository::getMostUsedManufacturer()
{
    appwrite::Databases databases(client());
    const QStringList queries = {Query::limit(1), Query::orderDesc(QStringLiteral("timesUsed"))};
    const appwrite::DocumentList list = co_await databases.listDocuments(databaseId(), manufacturers(), queries);
    if (list.documents.empty() || doc::isMissing(list.documents.front(), "timesUsed"))
        co_return std::nullopt;
    co_return Manufacturer::fromJson(list.documents.front());
}

// Faults and devices are loaded once and used for both tables, so the two have the same rows and
// columns and differ only in their prices.
QCoro::Task<std::pair<CsvRows, CsvRows>> AppwriteDeviceRepository::generateCsvRows()
{
    AppwriteErrorRepository errors(scope());
    const QList<Error> faults = co_await errors.listAllErrorsLocal();
    const QList<Device> devices = co_await listAllDevices();
    co_return std::pair{Device::toCsvRows(devices, faults, true), Device::toCsvRows(devices, faults, false)};
}

} // namespace corvalind
