/*
 * Pins how parts, tax rates and individual pieces are read from stored JSON documents, written
 * back and exported as CSV rows. Small builder functions supply a valid document or record, and
 * each test changes just what it is about, so a failure points at one rule. Reading is strict
 * about required keys and lenient about optional ones. Writing normalises some fields, which is
 * why the round trips start from records that writing leaves unchanged. The ids are not written by
 * toJson, so those tests add "$id" before reading back.
 */
#include "repositories/common/document_reader.h"
#include "repositories/part_repository/entities/individual_part_entity.h"
#include "repositories/part_repository/entities/part_entity.h"
#include "support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

// The members are in the order warnAt, inStock, while availabilityFor takes the stock first. Both
// are qint64, so the compiler does not notice a swap.
struct AvailabilityCase
{
    qint64 warnAt;
    qint64 inStock;
    PartAvailabilityStatus expected;
};

TEST(PartAvailability, FollowsTheWarningLevel)
{
    using S = PartAvailabilityStatus;
    // Stock of zero or less is not available whatever the level. Above that, stock up to and
    // including warnAt is a warning: with warnAt 2, counts 1 and 2 warn and 3 is available. With
    // warnAt 0 there is no warning range, so 1 is already available.
    const AvailabilityCase cases[] = {
        {2, 0, S::notAvailable}, {2, 1, S::warning},   {2, 2, S::warning},       {2, 3, S::available},
        {0, 0, S::notAvailable}, {0, 1, S::available}, {1, -1, S::notAvailable}, {1, 1, S::warning},
    };
    for (const AvailabilityCase &c : cases)
        EXPECT_EQ(availabilityFor(c.inStock, c.warnAt), c.expected) << "warnAt " << c.warnAt << ", " << c.inStock;
}

// Holds just the five keys a part cannot be read without, as UnreadableDocumentsFail shows by
// removing them one at a time. The blanks around the part number are there to show that reading
// trims it.
Json minimalProduct()
{
    return Json{{"partNumber", "  DSP-11  "},
                {"name", "Display iPhone 11"},
                {"availableCount", 3},
                {"partStatus", 0},
                {"$id", "p1"}};
}

TEST(PartEntityTest, MissingKeysReadAsTheirDefaults)
{
    const Part part = PartEntity::fromJson(minimalProduct());
    EXPECT_EQ(part.partNumber, u"DSP-11"_s);
    // The defaults are not all zero or false: a part without these keys warns at 1 and uses
    // serials. Changing them changes the meaning of stored documents that lack the keys.
    EXPECT_EQ(part.warnAt, 1);
    EXPECT_TRUE(part.useSerial);
    EXPECT_FALSE(part.service);
    EXPECT_FALSE(part.hidden);
    EXPECT_EQ(part.priceNettoB2B, 0.0);
    EXPECT_EQ(part.priceBruttoB2C, 0.0);
    EXPECT_TRUE(part.devices.isEmpty());
    EXPECT_EQ(part.ekPrice, std::nullopt);
    EXPECT_EQ(part.tax, std::nullopt);
}

TEST(PartEntityTest, PricesReadFromAnyNumberAndThePriceFromItsText)
{
    struct Case
    {
        const char *what;
        Json ekPrice;
        Json price;
        std::optional<double> expectedEk;
        std::optional<double> expectedPrice;
    };
    // Text is accepted for price when it parses as a number. Text that does not parse reads as no
    // price instead of failing the whole document, unlike a bad partStatus.
    const Case cases[] = {
        {"whole numbers", 12, 30, 12.0, 30.0},
        {"decimals", 12.5, 30.25, 12.5, 30.25},
        {"price as text", nullptr, "19.90", std::nullopt, 19.9},
        {"price not a number", nullptr, "teuer", std::nullopt, std::nullopt},
        {"price null", nullptr, nullptr, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        Json json = minimalProduct();
        json["ekPrice"] = c.ekPrice;
        json["price"] = c.price;
        json["priceBruttoB2C"] = 25;
        // The double i belongs to the stored key, and toJson writes it the same way. Spelling it
        // differently on one side would make the net price read as its default of 0.0 without an
        // error.
        json["priiceNettoB2B"] = 21;
        const Part part = PartEntity::fromJson(json);
        EXPECT_EQ(part.ekPrice, c.expectedEk) << c.what;
        EXPECT_EQ(part.price, c.expectedPrice) << c.what;
        EXPECT_EQ(part.priceBruttoB2C, 25.0) << c.what;
        EXPECT_EQ(part.priceNettoB2B, 21.0) << c.what;
    }
}

TEST(PartEntityTest, UnreadableDocumentsFail)
{
    for (const char *key : {"name", "partNumber", "availableCount", "partStatus", "$id"}) {
        Json json = minimalProduct();
        json.erase(key);
        EXPECT_THROW(PartEntity::fromJson(json), DocumentError) << key;
    }
    // These are the values just outside the valid range of 0 to 2. They must throw rather than be
    // cast to a status that does not exist.
    for (const int status : {-1, 3}) {
        Json json = minimalProduct();
        json["partStatus"] = status;
        EXPECT_THROW(PartEntity::fromJson(json), DocumentError) << status;
    }
}

// A document stores only the id of its rate, and the number comes from the list passed in. Without
// a list, or with an id that is not in it, the part is still readable and merely has no tax.
TEST(PartEntityTest, TheTaxIdIsResolvedAgainstTheGivenRates)
{
    Json json = minimalProduct();
    json["tax"] = "t7";
    const QList<Tax> rates = {{19.0, u"t19"_s}, {7.0, u"t7"_s}};
    EXPECT_EQ(PartEntity::fromJson(json, rates).tax, (Tax{7.0, u"t7"_s}));
    EXPECT_EQ(PartEntity::fromJson(json).tax, std::nullopt);
    json["tax"] = "gelöscht";
    EXPECT_EQ(PartEntity::fromJson(json, rates).tax, std::nullopt);
}

Part sampleProduct()
{
    Part part;
    part.devices = {u"d1"_s, u"d2"_s};
    part.partNumber = u"AKKU-7"_s;
    part.name = u"Akku Galaxy S7"_s;
    part.description = u"Original"_s;
    part.storage = u"Fach 3"_s;
    part.ekPrice = 12.0;
    part.quality = u"A"_s;
    part.priceBruttoB2C = 49.9;
    part.priceNettoB2B = 35.5;
    part.tax = Tax{19.0, u"t19"_s};
    // Level, count and status agree with each other: 4 in stock is above 2, hence available. Tests
    // that change one of them rely on this starting point.
    part.warnAt = 2;
    part.availableCount = 4;
    part.partStatus = PartAvailabilityStatus::available;
    part.color = u"ff00ff00"_s;
    part.id = u"p9"_s;
    return part;
}

TEST(PartEntityTest, WritesTheNineteenKeysInOrderAndReadsBack)
{
    const Part part = sampleProduct();
    Json json = PartEntity::toJson(part);
    QStringList keys;
    for (const auto &entry : json.items())
        keys << QString::fromStdString(entry.key());
    // The order is compared as well, and it is not alphabetical, so this holds only while Json
    // keeps keys in the order they were inserted.
    EXPECT_EQ(
        keys,
        QStringList({u"devices"_s, u"partNumber"_s, u"name"_s, u"description"_s, u"storage"_s, u"ekPrice"_s, u"price"_s,
                     u"quality"_s, u"service"_s, u"enableTime"_s, u"priceBruttoB2C"_s, u"priiceNettoB2B"_s, u"tax"_s,
                     u"useSerial"_s, u"warnAt"_s, u"availableCount"_s, u"partStatus"_s, u"color"_s, u"hidden"_s}));
    EXPECT_EQ(json["tax"], "t19");
    json["$id"] = "p9";
    // The rates have to be passed again, since the document holds only "t19". Without them the tax
    // would be empty and the parts would differ.
    EXPECT_EQ(PartEntity::fromJson(json, {Tax{19.0, u"t19"_s}}), part);
}

TEST(PartEntityTest, WritingFixesServicesColourAndVisibility)
{
    struct Case
    {
        const char *what;
        bool service;
        PartAvailabilityStatus status;
        bool hidden;
        std::optional<QString> color;
        Json warnAt, count, partStatus, writtenHidden, writtenColor;
    };
    using S = PartAvailabilityStatus;
    // A service is written with level 0, count 1, status 0 and visible, whatever the record says.
    // For other parts hidden is kept only when the status is notAvailable. The status is written
    // as given and not worked out from the stock: the second case has 4 in stock at level 2 and
    // still writes 2. An empty colour becomes null, just like a missing one.
    const Case cases[] = {
        {"service", true, S::notAvailable, true, u"ff0000ff"_s, 0, 1, 0, false, "ff0000ff"},
        {"sold out and hidden", false, S::notAvailable, true, u""_s, 2, 4, 2, true, nullptr},
        {"warning and hidden", false, S::warning, true, std::nullopt, 2, 4, 1, false, nullptr},
        {"available and hidden", false, S::available, true, u"ff00ff00"_s, 2, 4, 0, false, "ff00ff00"},
    };
    for (const Case &c : cases) {
        Part part = sampleProduct();
        part.service = c.service;
        part.partStatus = c.status;
        part.hidden = c.hidden;
        part.color = c.color;
        const Json json = PartEntity::toJson(part);
        EXPECT_EQ(json["warnAt"], c.warnAt) << c.what;
        EXPECT_EQ(json["availableCount"], c.count) << c.what;
        EXPECT_EQ(json["partStatus"], c.partStatus) << c.what;
        EXPECT_EQ(json["hidden"], c.writtenHidden) << c.what;
        EXPECT_EQ(json["color"], c.writtenColor) << c.what;
        EXPECT_FALSE(json.contains("storeID")) << c.what;
    }
}

TEST(PartTest, TextFormAndCopies)
{
    const Part part = sampleProduct();
    EXPECT_EQ(part.toString(), u"AKKU-7   Akku Galaxy S7"_s);
    // withStock works out the status anew from the count: 1 is within the level of 2, so available
    // turns into warning. The other fields, such as the tax, carry over.
    const Part counted = part.withStock(1);
    EXPECT_EQ(counted.availableCount, 1);
    EXPECT_EQ(counted.partStatus, PartAvailabilityStatus::warning);
    EXPECT_EQ(counted.tax, part.tax);
    EXPECT_EQ(part.copyWith({.hidden = true}).hidden, true);
    EXPECT_EQ(part.copyWith({}), part);
}

TEST(TaxEntityTest, ReadsWholeRatesAndWritesTheStore)
{
    EXPECT_EQ(TaxEntity::fromJson(Json{{"tax", 7}, {"$id", "t7"}}), (Tax{7.0, u"t7"_s}));
    // The store is passed in separately because Tax does not hold it. The id stays out of the
    // written document.
    EXPECT_EQ(TaxEntity::toJson(Tax{19.0, u"t19"_s}, u"s1"_s), (Json{{"tax", 19.0}, {"storeID", "s1"}}));
}

// Covers the ways a value can be absent: deliveryNoteId is null, deliveredOn is empty text, and
// "short" is not there at all, so the short code has to be derived from "$id".
Json pieceDocument()
{
    return Json{{"supplier", "Teilehandel Nord"},
                {"deliveryNoteNumber", "LS-100"},
                {"deliveryNoteId", nullptr},
                {"orderedOn", "2024-03-01T09:00:00.000Z"},
                {"deliveredOn", ""},
                {"used", true},
                {"targetNumber", "4711"},
                {"targetId", "job1"},
                {"jobTarget", true},
                {"partInfoId", "p1"},
                {"$id", "abc"}};
}

TEST(IndividualPartEntityTest, ShortCodeIsTheStartOfTheIdsSha256)
{
    // SHA-256("abc") = ba7816bf8f01cfea…
    EXPECT_EQ(shortCodeOf(u"abc"_s), u"ba7816bf"_s);
    EXPECT_EQ(IndividualPartEntity::fromJson(pieceDocument()).shortCode, u"ba7816bf"_s);
    Json json = pieceDocument();
    json["short"] = "";
    EXPECT_EQ(IndividualPartEntity::fromJson(json).shortCode, u"ba7816bf"_s);
    // A stored code wins even though it does not match the hash of the id. Only a missing or empty
    // one is derived. isShortCode accepts eight characters, neither seven nor nine.
    json["short"] = "12345678";
    EXPECT_EQ(IndividualPartEntity::fromJson(json).shortCode, u"12345678"_s);
    EXPECT_TRUE(isShortCode(u"12345678"_s));
    EXPECT_FALSE(isShortCode(u"1234567"_s));
    EXPECT_FALSE(isShortCode(u"123456789"_s));
}

TEST(IndividualPartEntityTest, DatesMayBeEmptyButMustBeThere)
{
    const IndividualPart piece = IndividualPartEntity::fromJson(pieceDocument());
    EXPECT_EQ(piece.orderedOn, QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc()));
    EXPECT_EQ(piece.deliveredOn, std::nullopt);
    // orderedOn may hold no date but its key has to exist, so a missing date key counts as a
    // damaged document and not as an unknown date. Text that is not a date fails too.
    for (const char *key : {"orderedOn", "supplier", "deliveryNoteNumber", "used", "partInfoId", "$id"}) {
        Json json = pieceDocument();
        json.erase(key);
        EXPECT_THROW(IndividualPartEntity::fromJson(json), DocumentError) << key;
    }
    Json garbled = pieceDocument();
    garbled["deliveredOn"] = "gestern";
    EXPECT_THROW(IndividualPartEntity::fromJson(garbled), DocumentError);
}

TEST(IndividualPartEntityTest, WritesTheElevenKeysAndReadsBack)
{
    const IndividualPart piece = IndividualPartEntity::fromJson(pieceDocument());
    Json json = IndividualPartEntity::toJson(piece);
    QStringList keys;
    for (const auto &entry : json.items())
        keys << QString::fromStdString(entry.key());
    // The source document had no "short", yet it is written, so the derived code is stored from
    // then on. A missing delivery date goes out as empty text and a missing note id as null, the
    // same forms that reading accepts.
    EXPECT_EQ(
        keys,
        QStringList({u"supplier"_s, u"deliveryNoteNumber"_s, u"deliveryNoteId"_s, u"orderedOn"_s, u"deliveredOn"_s,
                     u"used"_s, u"targetNumber"_s, u"targetId"_s, u"jobTarget"_s, u"partInfoId"_s, u"short"_s}));
    EXPECT_EQ(json["deliveredOn"], "");
    EXPECT_EQ(json["deliveryNoteId"], nullptr);
    json["$id"] = "abc";
    EXPECT_EQ(IndividualPartEntity::fromJson(json), piece);
}

TEST(InventoryCsvTest, ProductTable)
{
    Part part = sampleProduct();
    part.enableTime = true;
    Part bare = sampleProduct();
    bare.tax.reset();
    bare.color.reset();
    bare.useSerial = false;
    bare.service = true;
    const CsvRows rows = Part::toCsvRows({part, bare});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].size(), 14);
    EXPECT_EQ(rows[0].first().toString(), u"warenwirtschaft-GeraeteIDs"_s);
    EXPECT_EQ(rows[0].last().toString(), u"warenwirtschaft-id"_s);
    // The row goes from device ids, name, number, colour and storage to net price, gross price,
    // quality and warning level, then three yes/no cells, tax and id. Prices keep a decimal point,
    // and the device ids share one cell.
    EXPECT_EQ(toCsv({rows[1]}), u"d1, d2;Akku Galaxy S7;AKKU-7;ff00ff00;Fach 3;35.5;49.9;A;2;nein;ja;ja;19;p9\r\n"_s);
    // Missing colour and tax leave empty cells, so later columns do not shift. The level is
    // exported as 2 although toJson would write 0 for a service.
    EXPECT_EQ(toCsv({rows[2]}), u"d1, d2;Akku Galaxy S7;AKKU-7;;Fach 3;35.5;49.9;A;2;ja;nein;nein;;p9\r\n"_s);
}

// The sheet shows the known stock of 4 under Bestand and leaves Vorhanden blank to be filled in,
// which is why the data row ends with a semicolon.
TEST(InventoryCsvTest, StockTakingSheetLeavesTheCountedCellEmpty)
{
    const CsvRows rows = Part::toInventoryCsvRows({sampleProduct()});
    EXPECT_EQ(toCsv(rows),
              u"Produktbezeichnung;Produktnummer;Lagerfach;Bestand;Vorhanden\r\n"
              u"Akku Galaxy S7;AKKU-7;Fach 3;4;\r\n"_s);
}

TEST(InventoryCsvTest, PieceTableLeavesOutServicePieces)
{
    Part service = sampleProduct();
    service.id = u"svc"_s;
    service.service = true;
    Part product = sampleProduct();
    product.id = u"p1"_s;

    IndividualPart used = IndividualPartEntity::fromJson(pieceDocument());
    // The copy takes over the short code that was already derived. Changing the id afterwards does
    // not refresh it, so all the rows below show ba7816bf.
    IndividualPart free = used;
    free.id = u"free"_s;
    free.used = false;
    free.targetNumber.reset();
    free.targetId.reset();
    free.jobTarget.reset();
    free.orderedOn.reset();
    free.deliveredOn = QDateTime(QDate(2024, 12, 24), QTime(12, 0), QTimeZone::utc());
    free.deliveryNoteId = u"file1"_s;
    IndividualPart orphan = free;
    orphan.id = u"orphan"_s;
    orphan.partInfoId = u"gelöscht"_s;
    // False and missing are different here: false is exported as "nein", while the reset value in
    // the free piece gives an empty cell.
    orphan.jobTarget = false;
    IndividualPart servicePiece = free;
    servicePiece.partInfoId = u"svc"_s;

    // Four pieces give a header and three rows. Whether a piece is a service is looked up through
    // partInfoId among the given parts, so servicePiece drops out. The orphan finds no part and is
    // still kept, with an empty part number and its partInfoId as stored.
    const CsvRows rows = IndividualPart::toCsvRows({used, free, servicePiece, orphan}, {product, service});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].size(), 13);
    EXPECT_EQ(rows[0][0].toString(), u"warenwirtschaft-einzelteile-lieferant"_s);
    EXPECT_EQ(toCsv({rows[1]}), u"Teilehandel Nord;LS-100;;01.03.2024;;ja;4711;job1;ja;AKKU-7;p1;ba7816bf;abc\r\n"_s);
    EXPECT_EQ(toCsv({rows[2]}), u"Teilehandel Nord;LS-100;file1;;24.12.2024;nein;;;;AKKU-7;p1;ba7816bf;free\r\n"_s);
    EXPECT_EQ(toCsv({rows[3]}),
              u"Teilehandel Nord;LS-100;file1;;24.12.2024;nein;;;nein;;gelöscht;ba7816bf;orphan\r\n"_s);
}

} // namespace
} // namespace corvalind
