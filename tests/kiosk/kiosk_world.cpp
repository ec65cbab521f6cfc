/*
 * Seeds the local server with one shop's kiosk data over HTTP and gives tests helpers to change it
 * and read it back. The constructor's order matters: the faults exist before the device that
 * quotes their ids, and the customer and device before the job that points to them. Documents are
 * written through create() and patchStore(), which throw on an unexpected status, so a broken
 * setup stops the test there. storedJob() leads from an intake's answer back to the document the
 * shop holds.
 */
#include "kiosk/kiosk_world.h"

#include "core/utils/access_password_hash.h"
#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "support/filled_png.h"

#include <QImage>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace corvalind::testing {

namespace {

QString documentsPath(const QString &database, const char *collection)
{
    return QStringLiteral("/databases/%1/collections/%2/documents").arg(database, QLatin1String(collection));
}

// Store documents sit in the shared main database under the shop's id, while create() writes to
// the shop's own database.
QString storePath(const TestShop &shop)
{
    return documentsPath(QLatin1String(backend_ids::database::kMain), backend_ids::collection::kStores) + u'/' +
        shop.storeId;
}

} // namespace

KioskWorld::KioskWorld()
{
    setKiosk(shopA, true);
    // A shop that runs its kiosk has set its exit PIN.
    patchStore(shopA, Json{{"addCustomerPin", "4711"}});
    // The faults are kept as the server returned them, because the price list below needs their
    // "$id".
    displayFault = create(shopA, backend_ids::collection::kFaults, Json{{"name", "Display defekt"}, {"index", 0}});
    batteryFault = create(shopA, backend_ids::collection::kFaults, Json{{"name", "Akku schwach"}, {"index", 1}});
    // The price list is an array of JSON strings, not of objects, so each entry is serialised
    // here. It names its fault by document id.
    const auto price = [](const Json &fault, double privatePrice, Json businessPrice) {
        return dumpJsonString(Json{{"error", fault.at("$id")},
                                   {"repairPrice", privatePrice},
                                   {"repairPriceB2B", businessPrice},
                                   {"enabled", true}})
            .toStdString();
    };
    // The two business prices differ on purpose: the display has 0.0, a price of zero, and the
    // battery has null, no price at all.
    device = create(
        shopA, backend_ids::collection::kDevices,
        Json{{"group", "Smartphone"},
             {"manufacturer", "Apple"},
             {"modell", "iPhone 12"},
             {"tags", Json::array()},
             {"errorPrices", Json::array({price(displayFault, 10.5, 0.0), price(batteryFault, 20.0, nullptr)})}});
    create(shopA, backend_ids::collection::kManufacturers,
           Json{{"manufacturer", "Apple"}, {"imageUrl", kAppleLogo}, {"timesUsed", 0}});
    // "code" holds the hash of kBusinessCode, so a test that needs the plain code takes the
    // constant.
    businessCustomer = create(shopA, backend_ids::collection::kCustomersAndSuppliers,
                              Json{{"number", "23050"},
                                   {"firm", "Bau GmbH"},
                                   {"firstName", "Bernd"},
                                   {"lastName", "Bauer"},
                                   {"email", "einkauf@bau.example"},
                                   {"telephone", "0301234"},
                                   {"street", "Werkstraße 1"},
                                   {"plz", "10115"},
                                   {"city", "Berlin"},
                                   {"category", "Geschäftskunde"},
                                   {"code", hashAccessPassword(QLatin1String(kBusinessCode)).toStdString()}});
    regularCustomer = create(shopA, backend_ids::collection::kCustomersAndSuppliers,
                             Json{{"number", "23051"},
                                  {"firstName", "Erika"},
                                  {"lastName", "Muster"},
                                  {"email", "erika@example.com"},
                                  {"telephone", "0170 555"},
                                  {"street", "Hauptstraße 5"},
                                  {"plz", "12345"},
                                  {"city", "Musterstadt"},
                                  {"category", "Kunde"}});
    // The job refers to its customer twice: by id, and as a serialised copy of the whole customer
    // document.
    create(shopA, backend_ids::collection::kJobs,
           Json{{"number", "120001"},
                {"imei", kSerial},
                {"customerID", regularCustomer.at("$id")},
                {"deviceID", device.at("$id")},
                {"customer", dumpJsonString(regularCustomer).toStdString()}});
}

Json KioskWorld::backOffice(const Json &body, const QString &credential, const QString &session)
{
    return execute(backend_ids::function::kBackOffice, body, credential, session);
}

void KioskWorld::setKiosk(const TestShop &shop, bool on) { patchStore(shop, Json{{"enableExternalKiosk", on}}); }

// Only the given keys are sent, and any status but 200 throws with the server's reply as the
// message.
void KioskWorld::patchStore(const TestShop &shop, const Json &keys)
{
    const RawReply reply = http.call("PATCH", storePath(shop), sessionOf(shop), Json{{"data", keys}});
    if (reply.status != 200)
        throw std::runtime_error("store not updated: " + reply.body.toStdString());
}

Json KioskWorld::store(const TestShop &shop) { return http.call("GET", storePath(shop), sessionOf(shop)).json(); }

// The price entry has no "repairPriceB2B" key, a third case beside the zero and the null of the
// first device. The battery fault has no price here.
Json KioskWorld::twinDevice(double displayPrice)
{
    const Json price{{"error", displayFault.at("$id")}, {"repairPrice", displayPrice}, {"enabled", true}};
    return create(shopA, backend_ids::collection::kDevices,
                  Json{{"group", "Smartphone"},
                       {"manufacturer", "Apple"},
                       {"modell", "iPhone 12"},
                       {"tags", Json::array()},
                       {"errorPrices", Json::array({dumpJsonString(price).toStdString()})}});
}

// "unique()" leaves the choice of id to the server. The returned document carries that "$id",
// which callers use to link further documents.
Json KioskWorld::create(const TestShop &shop, const char *collection, const Json &data)
{
    const RawReply reply = http.call("POST", documentsPath(shop.databaseId, collection), sessionOf(shop),
                                     Json{{"documentId", "unique()"}, {"data", data}});
    if (reply.status != 201)
        throw std::runtime_error("document not stored: " + reply.body.toStdString());
    return reply.json();
}

// "total" counts the matching documents, not the returned page, so a limit of 1 keeps the reply
// small: with three documents it holds one of them and a total of 3.
qint64 KioskWorld::count(const TestShop &shop, const char *collection)
{
    return listDocuments(shop, collection, {Json{{"method", "limit"}, {"values", Json::array({1})}}})
        .at("total")
        .get<qint64>();
}

// Customer and job travel as JSON strings inside the body, the signature as Base64. The retry key
// is new on each call, so a test that repeats a request must send the same body again instead of
// building another.
Json KioskWorld::intake(const TestShop &shop, const Json &job, const Json &customer, bool customerExists,
                        const QByteArray &signature) const
{
    return Json{{"storeID", shop.storeId.toStdString()},
                {"uploadJob", true},
                {"customerExists", customerExists},
                {"customer", dumpJsonString(customer).toStdString()},
                {"job", dumpJsonString(job).toStdString()},
                {"signature", signature.toBase64().toStdString()},
                {"retryKey", QUuid::createUuid().toString(QUuid::Id128).toStdString()}};
}

// "newJob" is itself a JSON string and needs a second parse. A creation time that cannot be read
// becomes an invalid QDateTime, which matches no job, so the overload below throws.
Json KioskWorld::storedJob(const TestShop &shop, const Json &answer)
{
    const Json confirmed = parseJson(QByteArray::fromStdString(answer.at("newJob").get<std::string>()));
    return storedJob(shop, jsonString(confirmed, "number"),
                     parseIsoDate(jsonString(confirmed, "$createdAt")).value_or(QDateTime()));
}

Json KioskWorld::storedJob(const TestShop &shop, const QString &number, const QDateTime &createdAt)
{
    const Json numbered =
        listDocuments(
            shop, backend_ids::collection::kJobs,
            {Json{{"method", "equal"}, {"attribute", "number"}, {"values", Json::array({number.toStdString()})}}})
            .at("documents");
    // A number the shop gave at its counter may come again from the kiosk's counter; the moment tells them apart.
    std::vector<Json> found;
    // Both times are compared as parsed moments, not as text, and a job whose time does not parse
    // is passed over.
    std::copy_if(numbered.begin(), numbered.end(), std::back_inserter(found),
                 [&](const Json &job) { return parseIsoDate(jsonString(job, "$createdAt")) == createdAt; });
    // No match and several matches both throw, so a test does not go on with the wrong job.
    if (found.size() != 1)
        throw std::runtime_error("no single job numbered " + number.toStdString());
    return found.front();
}

QByteArray KioskWorld::strokePng()
{
    QImage image(120, 40, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the background must be filled before the stroke is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(10, 30, 110, 10);
    // Painting has to be finished before the image is encoded.
    painter.end();
    return pngOf(image);
}

// Files are addressed by bucket and file id alone, without the shop's database that document paths
// need.
QByteArray KioskWorld::signatureFile(const TestShop &shop, const QString &fileId)
{
    return http
        .call("GET",
              QStringLiteral("/storage/buckets/%1/files/%2/download")
                  .arg(QLatin1String(backend_ids::bucket::kSignatures), fileId),
              sessionOf(shop))
        .body;
}

} // namespace corvalind::testing
