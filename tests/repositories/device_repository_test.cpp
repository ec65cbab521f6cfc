/*
 * Runs the device repository against the fixture's server, where storing, moving and deleting
 * devices also creates and removes manufacturer records. The tests compare the manufacturer list
 * after each step, including steps in which the backend is told to fail a device write. Others
 * cover usage counts, groups, search and the price tables. The last two call the back office
 * function, which leaves its answer in a temporary file that can be taken once.
 */
#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/back_office.h"
#include "repositories/common/document_reader.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

// Prices and tags stay unset, which the test of an unpriced device depends on.
Device device(const char *group, const char *manufacturer, const char *modell)
{
    Device device;
    device.group = QString::fromUtf8(group);
    device.manufacturer = QString::fromUtf8(manufacturer);
    device.modell = QString::fromUtf8(modell);
    return device;
}

QStringList manufacturerNames(const QList<Manufacturer> &manufacturers)
{
    QStringList names;
    for (const Manufacturer &manufacturer : manufacturers)
        names << manufacturer.manufacturer;
    return names;
}

QStringList modelsOf(const QList<Device> &devices)
{
    QStringList models;
    for (const Device &device : devices)
        models << device.modell;
    return models;
}

using DeviceRepositoryTest = CatalogueTest;

TEST_F(DeviceRepositoryTest, WriteFilterThroughTheServer)
{
    Device phone = device("  Handy ", "Fernwerk", "F12");
    phone.tags = {u"Pro"_s, u" "_s, u""_s};
    phone.errorPrices = QList<ErrorPrice>{{u"e1"_s, 89.0, std::nullopt, true},
                                          {u"e2"_s, std::nullopt, std::nullopt, true},
                                          {u"e3"_s, std::nullopt, 60.0, true},
                                          {u"e4"_s, std::nullopt, std::nullopt, false}};
    AppwriteDeviceRepository repository(scope());
    const Device stored = await(repository.createDevice(phone));
    // The cached device is the one the server returned, with the group trimmed and the filtered
    // prices, not the one passed in.
    EXPECT_EQ(cache().get<Device>(cache_keys::createdDevice), stored);
    EXPECT_EQ(stored.group, u"Handy"_s);
    EXPECT_EQ(stored.tags, QStringList{u"Pro"_s});
    // An enabled price without any amount says nothing; one with a business price only is kept.
    ASSERT_TRUE(stored.errorPrices.has_value());
    EXPECT_EQ(*stored.errorPrices,
              (QList<ErrorPrice>{{u"e1"_s, 89.0, std::nullopt, true},
                                 {u"e3"_s, std::nullopt, 60.0, true},
                                 {u"e4"_s, std::nullopt, std::nullopt, false}}));
    EXPECT_EQ(await(repository.getDeviceById(stored.id)), stored);

    Device unpriced = device("Tablet", "Fernwerk", "T1");
    const Device plain = await(repository.createDevice(unpriced));
    EXPECT_FALSE(plain.errorPrices.has_value());
    // The result follows the order of the ids asked for, although F12 was created first, and an id
    // without a device is skipped instead of failing the call.
    EXPECT_EQ(modelsOf(await(repository.listDevicesById({plain.id, u"gibt-es-nicht"_s, stored.id}))),
              (QStringList{u"T1"_s, u"F12"_s}));
}

TEST_F(DeviceRepositoryTest, ManufacturersComeAndGoWithTheirDevices)
{
    AppwriteDeviceRepository repository(scope());
    const Device f12 = await(repository.createDevice(device("Handy", "Fernwerk", "F12")));
    const Device f13 = await(repository.createDevice(device("Handy", "Fernwerk", "F13")));
    const Device n3 = await(repository.createDevice(device("Handy", "Nordlicht", "N3")));
    EXPECT_EQ(manufacturerNames(await(repository.listAllManufacturers())),
              (QStringList{u"Fernwerk"_s, u"Nordlicht"_s}));

    // Moving the last device of a manufacturer away takes the manufacturer along.
    Device moved = n3;
    moved.manufacturer = u"Ostwind"_s;
    // The second argument is the device as it was before. Nordlicht is given up because n3 names
    // it and no other device does, and Ostwind gets its record in the same call.
    await(repository.updateDevice(moved, n3));
    EXPECT_EQ(manufacturerNames(await(repository.listAllManufacturers())), (QStringList{u"Fernwerk"_s, u"Ostwind"_s}));
    // An update without the device before it touches no manufacturer.
    Device renamed = f13;
    renamed.manufacturer = u"Südwerk"_s;
    await(repository.updateDevice(renamed, std::nullopt));
    EXPECT_EQ(manufacturerNames(await(repository.listAllManufacturers())), (QStringList{u"Fernwerk"_s, u"Ostwind"_s}));

    await(repository.deleteDevice(f12)); // "Südwerk" F13 no longer counts for Fernwerk
    EXPECT_EQ(manufacturerNames(await(repository.listAllManufacturers())), (QStringList{u"Ostwind"_s}));
}

TEST_F(DeviceRepositoryTest, AFailedDeviceWriteKeepsItsManufacturer)
{
    AppwriteDeviceRepository repository(scope());
    const Device n3 = await(repository.createDevice(device("Handy", "Nordlicht", "N3")));
    auto &databases = server().backend().databases();

    Device moved = n3;
    moved.manufacturer = u"Ostwind"_s;
    // Applies to one write only, so it has to be set again before the delete below. It hits the
    // devices collection and leaves writes to manufacturers working, which is the case where the
    // two could drift apart.
    databases.failNextWrite(backend_ids::collection::kDevices);
    EXPECT_ANY_THROW(await(repository.updateDevice(moved, n3)));
    // The device still names Nordlicht, so Nordlicht stays; Ostwind may wait for the next try.
    EXPECT_TRUE(manufacturerNames(await(repository.listAllManufacturers())).contains(u"Nordlicht"_s));

    databases.failNextWrite(backend_ids::collection::kDevices);
    EXPECT_ANY_THROW(await(repository.deleteDevice(n3)));
    EXPECT_TRUE(manufacturerNames(await(repository.listAllManufacturers())).contains(u"Nordlicht"_s));

    // Repeats the update that failed. It works because the failed delete left the device stored,
    // and n3 still describes its stored state.
    await(repository.updateDevice(moved, n3));
    EXPECT_EQ(manufacturerNames(await(repository.listAllManufacturers())), QStringList{u"Ostwind"_s});
}

TEST_F(DeviceRepositoryTest, ManufacturerCountsNeverFallBelowZero)
{
    AppwriteDeviceRepository repository(scope());
    EXPECT_FALSE(await(repository.getMostUsedManufacturer()).has_value());
    // The second call finds the record made by the first; a duplicate would show in the list size
    // of 2 below.
    await(repository.checkAndCreateManufacturer(u"Fernwerk"_s));
    await(repository.checkAndCreateManufacturer(u"Fernwerk"_s));
    // A manufacturer made by the catalogue has no count yet.
    EXPECT_FALSE(await(repository.getMostUsedManufacturer()).has_value());

    // The count is already 0, so it stays there and the call does not fail.
    await(repository.incrementManufacturerCount(u"Fernwerk"_s, -1));
    await(repository.incrementManufacturerCount(u"Nordlicht"_s)); // made on the way
    // The call before it used the default step of 1, so Nordlicht goes from 0 to 1, then 3, then
    // 2.
    await(repository.incrementManufacturerCount(u"Nordlicht"_s, 2));
    await(repository.incrementManufacturerCount(u"Nordlicht"_s, -1));
    const QList<Manufacturer> all = await(repository.listAllManufacturers());
    ASSERT_EQ(all.size(), 2);
    // The list is sorted by name, which puts Fernwerk first and Nordlicht second.
    EXPECT_EQ(all[0].timesUsed, 0);
    EXPECT_EQ(all[1].timesUsed, 2);
    EXPECT_EQ(await(repository.getMostUsedManufacturer()), all[1]);

    Manufacturer withLogo = all[1].copyWith({.imageUrl = u"https://logo.example/n.png"_s});
    EXPECT_EQ(await(repository.updateManufacturer(withLogo)), withLogo);
    EXPECT_EQ(await(repository.checkAndGetManufacturerByName(u"Nordlicht"_s)), withLogo);
}

TEST_F(DeviceRepositoryTest, GroupsPagesAndSearch)
{
    AppwriteDeviceRepository repository(scope());
    for (const Device &d : {device("Tablet", "Fernwerk", "T1"), device("Handy", "Nordlicht", "N3"),
                            device("Laptop", "Fernwerk", "A1"), device("Handy", "Fernwerk", "F12")})
        await(repository.createDevice(d));
    // First the group of the device first by model, then the others by name.
    EXPECT_EQ(await(repository.listDeviceGroups()), (QStringList{u"Laptop"_s, u"Handy"_s, u"Tablet"_s}));
    // Sorted by model, A1 comes first, which puts its group Laptop ahead of Handy and Tablet. A
    // filter keeps this order: all three names contain an a, and only Handy drops out for t.
    EXPECT_EQ(await(repository.listDeviceGroups(u"a"_s)), (QStringList{u"Laptop"_s, u"Handy"_s, u"Tablet"_s}));
    EXPECT_EQ(await(repository.listDeviceGroups(u"t"_s)), (QStringList{u"Laptop"_s, u"Tablet"_s}));

    const auto page = await(repository.listDevices(0));
    EXPECT_EQ(page.first, 4);
    EXPECT_EQ(page.second.last().manufacturer, u"Nordlicht"_s);
    EXPECT_EQ(modelsOf(await(repository.queryDevices(u"fernwerk"_s)).second),
              (QStringList{u"A1"_s, u"F12"_s, u"T1"_s}));
    // Each word may match a different field, and part of a name is enough: handy fits F12 and N3,
    // and fern leaves the one made by Fernwerk.
    EXPECT_EQ(modelsOf(await(repository.queryDevices(u"handy  fern"_s)).second), QStringList{u"F12"_s});
    EXPECT_EQ(await(repository.queryDevices(u"  "_s)).first, 4);
    EXPECT_EQ(await(repository.listAllDevices()).size(), 4);
}

TEST_F(DeviceRepositoryTest, PriceExportTables)
{
    AppwriteErrorRepository errors(scope());
    // The faults must exist before the device, because its prices refer to the ids the server
    // gives them. Display and Akku then appear as columns in the order of their index.
    const Error display = await(errors.createError({.index = 1, .name = u"Display"_s}));
    const Error akku = await(errors.createError({.index = 2, .name = u"Akku"_s}));
    Device phone = device("Handy", "Fernwerk", "F12");
    phone.tags = {u"Pro"_s, u"5G"_s};
    phone.errorPrices = QList<ErrorPrice>{{display.id, 89.5, 75.0, true}, {akku.id, 40.0, std::nullopt, false}};
    AppwriteDeviceRepository repository(scope());
    const Device stored = await(repository.createDevice(phone));

    const auto [b2c, b2b] = await(repository.generateCsvRows());
    const CsvRow header = {u"gerät-Gruppe"_s, u"gerät-Hersteller"_s, u"gerät-Modell"_s, u"gerät-Untergruppen"_s,
                           u"gerät-ID"_s,     u"Display"_s,          u"Akku"_s};
    EXPECT_EQ(b2c.value(0), header);
    EXPECT_EQ(b2b.value(0), header);
    // Akku stays blank in both tables although it has a private price of 40, because that entry is
    // disabled. value() returns an empty row when one is absent, so the comparison fails instead
    // of reading past the end.
    EXPECT_EQ(b2c.value(1), (CsvRow{u"Handy"_s, u"Fernwerk"_s, u"F12"_s, u"Pro, 5G"_s, stored.id, u"89,50"_s, u""_s}));
    EXPECT_EQ(b2b.value(1), (CsvRow{u"Handy"_s, u"Fernwerk"_s, u"F12"_s, u"Pro, 5G"_s, stored.id, u"75,00"_s, u""_s}));
}

TEST_F(DeviceRepositoryTest, WholeCatalogueThroughTheBackOfficeFunction)
{
    AppwriteDeviceRepository repository(scope());
    await(repository.createDevice(device("Handy", "Nordlicht", "N3")));
    await(repository.createDevice(device("Handy", "Fernwerk", "F12")));
    const DeviceCatalogue catalogue = await(repository.listAllDevicesAndManufacturers());
    EXPECT_EQ(catalogue.devices.size(), 2);
    EXPECT_EQ(manufacturerNames(catalogue.manufacturers), (QStringList{u"Fernwerk"_s, u"Nordlicht"_s}));
    // The status meant for jobs created from outside.
    EXPECT_EQ(catalogue.kioskStatus.type, StatusType::createdExternally);

    // The answer file is gone once taken.
    appwrite::Storage storage(client());
    // Makes the request by hand, because the catalogue returned above does not tell the id of its
    // answer file. Taking the file returns its content once, and a download under the same id has
    // to fail afterwards.
    Json body = Json::object();
    body["storeID"] = shop().storeId.toStdString();
    body["action"] = "loadDevices";
    const QString fileId = doc::textForm(requireAnswerKey(await(runBackOffice(scope(), body)), "fileID"));
    EXPECT_FALSE(await(takeTemporaryFile(scope(), fileId)).isEmpty());
    EXPECT_ANY_THROW(await(storage.download(QString::fromLatin1(kTemporaryBucket), fileId)));
}

TEST_F(DeviceRepositoryTest, AnotherStoreIsRefused)
{
    // The action is the one that succeeds with the shop's own id in the test before, so the store
    // id alone accounts for the refusal.
    Json body = Json::object();
    body["storeID"] = "fremder-laden";
    body["action"] = "loadDevices";
    EXPECT_ANY_THROW(await(runBackOffice(scope(), body)));
}

} // namespace
} // namespace corvalind
