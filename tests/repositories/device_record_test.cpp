/*
 * Checks the device records and their helpers without a server: reading documents, writing them
 * back, and building the price tables for export. One sample document with old and damaged price
 * entries feeds the reading, export and kiosk tests, so editing it affects all three. The
 * remaining tests cover which prices are stored, how the search for device groups proceeds, and
 * how a manufacturer's usage count changes.
 */
#include "repositories/common/document_reader.h"
#include "repositories/device_repository/entities/device_entity.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Each price is a JSON text inside the JSON document, and its error field comes in three forms: a
// plain id, a whole fault document as nested text, and text that cannot be parsed. The raw string
// literal hands the backslashes to the parser unchanged, which the nesting depends on.
Json deviceDocument()
{
    return parseJson(QByteArrayView(R"J({
        "group": "Handy", "manufacturer": "Fernwerk", "modell": "F12",
        "errorPrices": ["{\"error\":\"e1\",\"repairPrice\":89,\"repairPriceB2B\":75.5,\"enabled\":true}",
                        "{\"error\":\"{\\\"index\\\":2,\\\"name\\\":\\\"Akku\\\",\\\"$id\\\":\\\"e2\\\"}\",\"repairPrice\":null,\"enabled\":false}",
                        "{\"error\":\"{kaputt\",\"enabled\":true,\"repairPrice\":10}"],
        "tags": ["Premium", "  ", "5G"], "storeID": "s1", "$id": "d1",
        "$updatedAt": "2024-10-01T09:00:00.000+00:00", "$createdAt": "2024-09-01T09:00:00.000+00:00"
    })J"));
}

// The values are given by position, so they must follow the order of the fields in Error.
Error fault(const char *id, const char *name)
{
    return Error{0, QString::fromUtf8(name), 0, QString::fromUtf8(id), {}, {}};
}

} // namespace

TEST(DeviceRecord, ReadingKeepsLegacyFaultReferences)
{
    const Device device = DeviceEntity::fromJson(deviceDocument());
    ASSERT_TRUE(device.errorPrices.has_value());
    const QList<ErrorPrice> &prices = *device.errorPrices;
    ASSERT_EQ(prices.size(), 3);
    EXPECT_EQ(prices[0], (ErrorPrice{u"e1"_s, 89.0, 75.5, true}));
    // The id comes from the $id inside the nested document. A price that is null and one whose key
    // is absent both read as no value.
    EXPECT_EQ(prices[1], (ErrorPrice{u"e2"_s, std::nullopt, std::nullopt, false})) << "whole fault document stored";
    EXPECT_EQ(prices[2].error, u"{kaputt"_s) << "an unreadable text counts as the id";
    EXPECT_EQ(device.tags, (QStringList{u"Premium"_s, u"5G"_s}));
    EXPECT_EQ(device.toString(), u"Handy   Fernwerk F12"_s);
    EXPECT_EQ(device.tagsAsCommaList(), u"Premium, 5G"_s);

    Json noPrices = deviceDocument();
    noPrices.erase("errorPrices");
    EXPECT_FALSE(DeviceEntity::fromJson(noPrices).errorPrices.has_value());
    // Each round removes one key from a fresh document, so the exception can only come from that
    // key. Unlike the prices, these four are required.
    for (const char *key : {"group", "tags", "$id", "$createdAt"}) {
        Json broken = deviceDocument();
        broken.erase(key);
        EXPECT_THROW(DeviceEntity::fromJson(broken), DocumentError) << key;
    }
}

TEST(DeviceRecord, WriteFilter)
{
    struct Case
    {
        const char *name;
        ErrorPrice price;
        bool stored;
    };
    // An enabled price is stored only if at least one amount is above zero, so 0 with 60 stays
    // while 0 with 0 is dropped. A disabled one is stored even without an amount, since being
    // switched off is information in itself.
    const std::vector<Case> cases = {
        {"enabled with private price", {u"e1"_s, 89.0, std::nullopt, true}, true},
        {"enabled without any price", {u"e2"_s, std::nullopt, std::nullopt, true}, false},
        {"enabled with zero prices", {u"e3"_s, 0.0, 0.0, true}, false},
        {"enabled with business price only", {u"e4"_s, std::nullopt, 60.0, true}, true},
        {"enabled with private price 0 and business price", {u"e5"_s, 0.0, 60.0, true}, true},
        {"disabled with a price", {u"e6"_s, 50.0, std::nullopt, false}, true},
        {"disabled without a price", {u"e7"_s, std::nullopt, std::nullopt, false}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        device.group = u"  Handy "_s;
        device.errorPrices = QList<ErrorPrice>{c.price};
        device.tags = {u"A"_s, u""_s, u" "_s};
        const Json json = DeviceEntity::toJson(device, u"s1"_s);
        EXPECT_EQ(json["errorPrices"].size(), c.stored ? 1u : 0u);
        EXPECT_EQ(json["group"], "Handy");
        EXPECT_EQ(json["tags"], Json::array({"A"}));
    }
    Device unpriced;
    const Json json = DeviceEntity::toJson(unpriced, u"s1"_s);
    EXPECT_TRUE(json["errorPrices"].is_null());
    EXPECT_EQ(json["storeID"], "s1");
    // Compared as text, so the order of the keys and the form 89.0 for a whole amount are part of
    // what is checked.
    EXPECT_EQ(DeviceEntity::toJson(DeviceEntity::fromJson(deviceDocument()), u"s1"_s)["errorPrices"][0],
              R"({"error":"e1","repairPrice":89.0,"repairPriceB2B":75.5,"enabled":true})");
}

TEST(DeviceRecord, PriceExportTables)
{
    Device first = DeviceEntity::fromJson(deviceDocument());
    first.errorPrices->append(ErrorPrice{u"e1"_s, 1.0, 1.0, true}); // only the first entry of a fault counts
    Device second;
    second.group = u"Tablet"_s;
    second.manufacturer = u"Nordlicht"_s;
    second.modell = u"T1"_s;
    second.id = u"d2"_s;
    second.errorPrices = QList<ErrorPrice>{{u"e3"_s, 12.5, std::nullopt, true}};
    const QList<Error> faults = {fault("e1", "Display"), fault("e2", "Akku"), fault("e3", "Kamera")};

    struct Case
    {
        bool b2c;
        QStringList firstRow, secondRow;
    };
    // A blank cell and 0,00 mean different things: Akku is blank for the phone because its entry
    // is disabled, and Kamera shows 0,00 because the phone has no entry for it. The tablet's 12,50
    // is a private price only, so its B2B cell falls to 0,00.
    const std::vector<Case> cases = {
        {true,
         {u"Handy"_s, u"Fernwerk"_s, u"F12"_s, u"Premium, 5G"_s, u"d1"_s, u"89,00"_s, u""_s, u"0,00"_s},
         {u"Tablet"_s, u"Nordlicht"_s, u"T1"_s, u""_s, u"d2"_s, u"0,00"_s, u"0,00"_s, u"12,50"_s}},
        {false,
         {u"Handy"_s, u"Fernwerk"_s, u"F12"_s, u"Premium, 5G"_s, u"d1"_s, u"75,50"_s, u""_s, u"0,00"_s},
         {u"Tablet"_s, u"Nordlicht"_s, u"T1"_s, u""_s, u"d2"_s, u"0,00"_s, u"0,00"_s, u"0,00"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.b2c ? "B2C" : "B2B");
        const CsvRows rows = Device::toCsvRows({first, second}, faults, c.b2c);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(QVariant(rows[0]).toStringList(),
                  (QStringList{u"gerät-Gruppe"_s, u"gerät-Hersteller"_s, u"gerät-Modell"_s, u"gerät-Untergruppen"_s,
                               u"gerät-ID"_s, u"Display"_s, u"Akku"_s, u"Kamera"_s}));
        EXPECT_EQ(QVariant(rows[1]).toStringList(), c.firstRow);
        EXPECT_EQ(QVariant(rows[2]).toStringList(), c.secondRow);
    }
    const QList<CsvImportAttribute> plain = Device::csvFields();
    const QList<CsvImportAttribute> b2b = Device::csvFieldsB2B();
    ASSERT_EQ(plain.size(), 6);
    // Columns count from 0, so 5 is the sixth, where the fault columns start after the five fixed
    // ones; in the header above that is Display.
    EXPECT_EQ(plain[5].dataColumn, 5);
    EXPECT_TRUE(plain[5].hint->endsWith(u"\nWählen Sie dann hier die erste dieser Spalten aus"_s));
    EXPECT_FALSE(plain[5].secondaryAttribute.has_value());
    EXPECT_EQ(b2b[5].secondaryAttribute, CsvSecondaryImportAttribute::b2b);
}

TEST(DeviceRecord, GroupScanExcludesFoundGroups)
{
    const std::vector<std::tuple<QStringList, std::optional<QString>, DeviceGroupRequest>> cases = {
        {{}, std::nullopt, {std::nullopt, true, {}}},
        {{u"Handy"_s}, std::nullopt, {std::nullopt, false, {u"Handy"_s}}},
        {{u"Handy"_s, u"Tablet"_s}, u"an"_s, {u"an"_s, false, {u"Handy"_s, u"Tablet"_s}}},
    };
    for (const auto &[found, query, expected] : cases) {
        // While no group is known, the request sorts by model and excludes nothing. Once groups
        // are found, the sorting is dropped and each of them is excluded, so the next answer has
        // to bring a new one.
        const DeviceGroupRequest request = nextDeviceGroupRequest(found, query);
        EXPECT_EQ(request.groupContains, expected.groupContains);
        EXPECT_EQ(request.orderByModellFirst, expected.orderByModellFirst);
        EXPECT_EQ(request.excludedGroups, expected.excludedGroups);
    }
}

TEST(DeviceRecord, ManufacturerCount)
{
    const Manufacturer maker = Manufacturer::fromJson({{"manufacturer", "Fernwerk"}, {"$id", "m1"}});
    EXPECT_EQ(maker.timesUsed, 0);
    EXPECT_FALSE(maker.imageUrl.has_value());
    // From 0 a step of -1 gives no value instead of a negative count, so a caller must check the
    // result before using it.
    EXPECT_FALSE(maker.withCountChangedBy(-1).has_value());
    EXPECT_EQ(maker.withCountChangedBy(2)->timesUsed, 2);
    EXPECT_EQ(maker.withCountChangedBy(2)->withCountChangedBy(-1)->timesUsed, 1);
    EXPECT_EQ(dumpJsonString(maker.copyWith({.imageUrl = u""_s}).toJson()),
              u"{\"manufacturer\":\"Fernwerk\",\"imageUrl\":null,\"timesUsed\":0}"_s);
}

TEST(DeviceRecord, KioskCatalogueFile)
{
    Json file = {{"devices", Json::array({deviceDocument()})},
                 {"manufacturers", Json::array({{{"manufacturer", "Fernwerk"}, {"timesUsed", 4}, {"$id", "m1"}}})},
                 {"kioskStatus",
                  {{"name", "Extern angelegt"},
                   {"index", 0},
                   {"type", 6},
                   {"$id", "st1"},
                   {"$updatedAt", "2024-10-01T09:00:00Z"},
                   {"$createdAt", "2024-10-01T09:00:00Z"}}}};
    const DeviceCatalogue catalogue = readDeviceCatalogue(dumpJson(file));
    EXPECT_EQ(catalogue.devices.size(), 1);
    EXPECT_EQ(catalogue.manufacturers.front().timesUsed, 4);
    EXPECT_EQ(catalogue.kioskStatus.type, StatusType::createdExternally);
    // The sample status has no repeat time, so 3 is the default used on reading.
    EXPECT_EQ(catalogue.kioskStatus.repeatTime, 3);
    file.erase("kioskStatus");
    EXPECT_THROW(readDeviceCatalogue(dumpJson(file)), DocumentError);
    EXPECT_THROW(readDeviceCatalogue("kein json"), DocumentError);
}
