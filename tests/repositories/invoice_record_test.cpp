/*
 * Checks the invoice model and its stored JSON form without a shop or a database. Small builders
 * supply a customer, an invoice and a minimal document, and each test changes just what it is
 * about. The tests cover reading and writing documents, the choice of tax rate, copying, matching
 * overviews, the CSV export and the comparison of money in cents.
 */
#include "core/utils/clock.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

Customer erika()
{
    Customer customer = Customer::empty();
    customer.number = QStringLiteral("23007");
    customer.firstName = QStringLiteral("Erika");
    customer.lastName = QStringLiteral("Mustermann");
    customer.street = QStringLiteral("Hauptstraße 1");
    customer.plz = QStringLiteral("10115");
    customer.city = QStringLiteral("Berlin");
    customer.category = QStringLiteral("Kunde");
    return customer;
}

Invoice sampleInvoice()
{
    // The sums are set by hand with no positions behind them. Tests about positions or rates add
    // their own line.
    Invoice invoice;
    invoice.invoiceNumber = QStringLiteral("1200005");
    invoice.date = QDateTime(QDate(2026, 3, 4), QTime(9, 30), QTimeZone::utc());
    invoice.customer = erika();
    invoice.sumBrutto = 119.0;
    invoice.sumNetto = 100.0;
    invoice.id = QStringLiteral("rechnung1");
    return invoice;
}

// The smallest stored invoice document: only the keys a reader must have.
Json minimalDocument()
{
    // The customer is a JSON text inside the document, not a nested object, hence the dumpJson.
    // sumNetto is left out on purpose of the defaults checked below.
    return Json{{"number", "7"},
                {"date", "2026-03-04T09:30:00.000Z"},
                {"customer",
                 dumpJson(Json{{"firstName", "Erika"},
                               {"lastName", "Mustermann"},
                               {"street", ""},
                               {"plz", ""},
                               {"city", ""},
                               {"number", "1"}})
                     .toStdString()},
                {"positions", Json::array()},
                {"sumBrutto", 10},
                {"tax", 19},
                {"b2b", false},
                {"$id", "r7"}};
}

TEST(InvoiceRecord, AStoredDocumentReadsWithTheDefaultsOfMissingKeys)
{
    const Invoice invoice = InvoiceEntity::fromJson(minimalDocument());
    EXPECT_EQ(invoice.sumNetto, 0.0);
    EXPECT_EQ(invoice.freeText, QString());
    EXPECT_EQ(invoice.taxID, QString());
    EXPECT_EQ(invoice.discount, 0.0);
    EXPECT_EQ(invoice.absolute, false);
    EXPECT_EQ(invoice.claimed, std::nullopt) << "an amount never claimed stays absent";
    EXPECT_EQ(invoice.deliveryDate, std::nullopt);
    EXPECT_EQ(invoice.customer.lastName, QStringLiteral("Mustermann"));

    Json emptyDelivery = minimalDocument();
    // An empty text counts as no delivery date, just like a missing key, and not as an invalid
    // date.
    emptyDelivery["deliveryDate"] = "";
    EXPECT_EQ(InvoiceEntity::fromJson(emptyDelivery).deliveryDate, std::nullopt);

    Json withoutId = minimalDocument();
    // The id has no default: reading fails rather than giving an invoice that cannot be found
    // again.
    withoutId.erase("$id");
    EXPECT_ANY_THROW(InvoiceEntity::fromJson(withoutId));
}

TEST(InvoiceRecord, TheDocumentCarriesTheCustomerSummaryAndSurvivesARoundTrip)
{
    Invoice invoice = sampleInvoice();
    invoice.deliveryDate = invoice.date.addDays(-1);
    invoice.header = QStringLiteral("Vielen Dank");
    invoice.freeText = QStringLiteral("Zahlbar in 14 Tagen");
    invoice.jobIds = QStringList{QStringLiteral("a1"), QStringLiteral("a2")};
    invoice.customerId = QStringLiteral("kunde1");
    invoice.claimed = 20.0;
    invoice.discount = 5.0;
    invoice.absolute = true;
    InvoicePosition line;
    line.name = QStringLiteral("Display");
    line.partId = {QStringLiteral("stueck1")};
    line.number = 10;
    line.count = 2;
    line.b2b = 50;
    line.b2c = 59.5;
    line.tax = 19;
    invoice.positions = {line};

    const Json json = InvoiceEntity::toJson(invoice, QStringLiteral("laden1"));
    EXPECT_EQ(json["customerSummary"], erika().toString().toStdString());
    EXPECT_EQ(json["storeID"], "laden1");
    // The default options are for uploading, where the id is not part of the data.
    EXPECT_FALSE(json.contains("$id"));
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    // Comparing the lists checks the order as well as the names, so a key added, dropped or moved
    // in toJson fails here.
    const std::vector<std::string> expected = {
        "number",   "date",       "deliveryDate", "customer",       "positions",    "sumBrutto",
        "sumNetto", "tax",        "header",       "freeText",       "b2b",          "taxID",
        "jobIds",   "customerID", "lexContactId", "storeID",        "lexInvoiceId", "status",
        "claimed",  "discount",   "absolute",     "customerSummary"};
    EXPECT_EQ(keys, expected);

    Json stored = json;
    // fromJson throws without an id, so the one left out on writing is put back as a stored
    // document would have it.
    stored["$id"] = "rechnung1";
    Invoice read = InvoiceEntity::fromJson(stored);
    // The embedded customer is written without its document keys.
    read.customer = invoice.customer;
    EXPECT_EQ(read, invoice);

    // With uploadJson off the id stays in the document, so it can be read back without adding it.
    const Json withId = InvoiceEntity::toJson(invoice, QStringLiteral("laden1"), {.uploadJson = false});
    EXPECT_EQ(withId["$id"], "rechnung1");
    // With updateFromLexoffice the customerID comes from the embedded customer's id, here
    // \"eingebettet\", and not from customerId, which is still \"kunde1\".
    invoice.customer.id = QStringLiteral("eingebettet");
    const Json fromService = InvoiceEntity::toJson(invoice, QStringLiteral("laden1"), {.updateFromLexoffice = true});
    EXPECT_EQ(fromService["customerID"], "eingebettet");
}

struct TaxCase
{
    const char *name;
    // Absent and 0.0 differ: absent passes the choice on to the next source, while 0.0 is a rate
    // of its own.
    std::optional<double> own;
    std::optional<double> product;
    double rate;
};

class PositionTaxRate : public ::testing::TestWithParam<TaxCase>
{ };

// One rule for the sums and for the stored line: the line's own rate, then its product's, then 19 %.
TEST_P(PositionTaxRate, TheStoredLineAndTheSumsUseTheSameRate)
{
    InvoicePosition line;
    line.number = 10;
    line.count = 1;
    line.b2c = 107;
    line.b2b = 100;
    line.tax = GetParam().own;
    // A case without a product rate gets a line with no product at all, not a product lacking a
    // tax.
    if (GetParam().product) {
        Part product;
        product.id = QStringLiteral("teil1");
        product.tax = Tax{*GetParam().product, QStringLiteral("satz1")};
        line.product = product;
    }
    EXPECT_EQ(line.taxRate(), GetParam().rate);
    // The stored tax is the rate that applies, so a line without its own rate is still written
    // with 7 or 19.
    EXPECT_EQ(InvoiceEntity::positionToJson(line)["tax"].get<double>(), GetParam().rate);

    Invoice invoice = sampleInvoice();
    invoice.positions = {line};
    // For b2b the gross sum is built up from the net price: 100 becomes 107 at 7 %, 100 at 0 % and
    // 119 at 19 %. The line's b2c of 107 would be wrong in the last two.
    invoice.b2b = true;
    EXPECT_DOUBLE_EQ(invoice.calculatedSumBrutto(), 100 * (1 + GetParam().rate / 100));
}

INSTANTIATE_TEST_SUITE_P(, PositionTaxRate,
                         ::testing::Values(TaxCase{"ownRateBeforeTheProducts", 7.0, 19.0, 7.0},
                                           TaxCase{"productRateWithoutOwn", std::nullopt, 7.0, 7.0},
                                           TaxCase{"zeroOwnRateKept", 0.0, 19.0, 0.0},
                                           TaxCase{"neitherGivesTheStandardRate", std::nullopt, std::nullopt, 19.0}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(InvoiceRecord, AStoredLineReadsMissingPricesAndRateAsZero)
{
    // The rate read is a real 0, so taxRate() then gives 0 and no longer falls back to the
    // product's rate or to 19 %. Only the position number is shown to be required: without it
    // reading throws.
    const InvoicePosition line = InvoiceEntity::positionFromJson(Json{{"number", 10}, {"count", 1}});
    EXPECT_EQ(line.tax, 0.0) << "a line without a rate reads as 0 %, not as absent";
    EXPECT_EQ(line.b2b, 0.0);
    EXPECT_EQ(line.b2c, 0.0);
    EXPECT_TRUE(line.partId.isEmpty());
    EXPECT_EQ(line.product, std::nullopt);
    EXPECT_ANY_THROW(InvoiceEntity::positionFromJson(Json{{"count", 1}}));

    // Like the customer of an invoice, the product is stored as JSON text within its line.
    const Json product = {{"partNumber", "A-1"}, {"name", "Akku"},     {"availableCount", 3},
                          {"partStatus", 0},     {"useSerial", false}, {"$id", "teil9"}};
    const InvoicePosition withProduct = InvoiceEntity::positionFromJson(
        Json{{"number", 10}, {"count", 1}, {"product", dumpJson(product).toStdString()}});
    // Stops the test here if the product is missing, because the next lines dereference it.
    ASSERT_TRUE(withProduct.product);
    EXPECT_EQ(withProduct.product->id, QStringLiteral("teil9"));
    EXPECT_FALSE(withProduct.product->useSerial);
    EXPECT_FALSE(InvoiceEntity::positionToJson(withProduct).contains("product")) << "the product is never written";
}

TEST(InvoiceRecord, OnlyTheCancellationCanBeClearedByACopy)
{
    Invoice invoice = sampleInvoice();
    invoice.storno = invoice.date;
    invoice.status = QStringLiteral("open");
    EXPECT_EQ(invoice.copyWith({.open = true}).storno, invoice.date) << "a copy not naming it keeps the cancellation";
    // An empty optional date given for storno counts as a value and clears it. For status, nullopt
    // means not given, so \"open\" stays.
    EXPECT_EQ(invoice.copyWith({.storno = std::optional<QDateTime>()}).storno, std::nullopt);
    EXPECT_EQ(invoice.copyWith({.status = std::nullopt}).status, QStringLiteral("open"));
}

TEST(InvoiceRecord, OverviewsMatchOnNumberSumContactAndServiceIdToTheCent)
{
    Invoice invoice = sampleInvoice();
    invoice.lexInvoiceId = QStringLiteral("lex-1");
    invoice.sumBrutto = 10.1 + 25.6; // 35.699999…, as a sum of lines comes out
    // The overview's id is the service's invoice id, while the document's own id moves to localId.
    // With no payments passed in, the whole gross sum is open.
    const InvoiceOverview local = invoice.toOverview();
    EXPECT_EQ(local.contactName, QStringLiteral("Mustermann, Erika"));
    EXPECT_EQ(local.openSum, local.sumBrutto);
    EXPECT_EQ(local.localId, QStringLiteral("rechnung1"));
    EXPECT_EQ(local.id, QStringLiteral("lex-1"));
    EXPECT_FALSE(local.archived);

    // Differs from the local overview in status and in the last digits of the sum. equals()
    // ignores both, since 35.699999… and 35.7 are each 3570 cents, but == does not. At 35.71 the
    // cents are 3571 and the match is lost.
    InvoiceOverview service = local;
    service.sumBrutto = 35.7;
    service.voucherStatus = QStringLiteral("paid");
    EXPECT_TRUE(local.equals(service)) << "the same amount in cents is the same invoice";
    EXPECT_FALSE(local == service);
    EXPECT_FALSE(local.equals(std::nullopt));
    service.sumBrutto = 35.71;
    EXPECT_FALSE(local.equals(service));
}

TEST(InvoiceRecord, TheCsvExportJoinsThePaymentsOfEachInvoice)
{
    // Sets the zone the export uses for its dates. 23:30 UTC on 4 March is 00:30 on the 5th in
    // Berlin, which is the day expected in the row.
    ScopedClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), kBerlin), kBerlin);
    Invoice paid = sampleInvoice();
    paid.date = QDateTime(QDate(2026, 3, 4), QTime(23, 30), QTimeZone::utc()); // the 5th in Berlin
    paid.b2b = true;
    paid.storno = QDateTime(QDate(2026, 4, 1), QTime(8, 0), kBerlin);
    Invoice unpaid = sampleInvoice();
    unpaid.id = QStringLiteral("rechnung2");
    unpaid.invoiceNumber = QStringLiteral("1200006");
    unpaid.sumBrutto = 35.7;
    unpaid.sumNetto = 30.0;
    // Payments are joined by invoice id: the first two belong to the paid invoice, and the 999
    // names an invoice that is not exported, so it must change no row.
    const QList<InvoicePayment> payments = {
        {paid.date, 100.0, paid.id, QStringLiteral("Bar")},
        {paid.date, 0.1, paid.id, std::nullopt},
        {paid.date, 999.0, QStringLiteral("fremd"), QStringLiteral("Karte")},
    };

    const CsvRows rows = Invoice::toCsvRows({paid, unpaid}, payments);
    // One header row and one row per invoice. The assertion guards the indexing below.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].first(), QStringLiteral("Rechnung-Nummer"));
    EXPECT_EQ(rows[0].last(), QStringLiteral("Rechnung-Zahlungsmittel"));
    // Still open is 119 - 100 - 0.10 = 18.90, shown although the invoice is cancelled. A payment
    // without a means still adds its separator, which gives the trailing comma after \"Bar\".
    const CsvRow expectedPaid = {QStringLiteral("1200005"), QStringLiteral("05.03.2026"), QStringLiteral("23007"),
                                 QStringLiteral("Ja"),      QStringLiteral("119,00"),     QStringLiteral("100,00"),
                                 QStringLiteral("18,90"),   QStringLiteral("01.04.2026"), QStringLiteral("Bar, ,")};
    EXPECT_EQ(rows[1], expectedPaid);
    // Without payments the open amount equals the gross sum, and the cancellation date and the
    // means of payment stay empty.
    const CsvRow expectedUnpaid = {QStringLiteral("1200006"),
                                   QStringLiteral("04.03.2026"),
                                   QStringLiteral("23007"),
                                   QStringLiteral("Nein"),
                                   QStringLiteral("35,70"),
                                   QStringLiteral("30,00"),
                                   QStringLiteral("35,70"),
                                   QString(),
                                   QString()};
    EXPECT_EQ(rows[2], expectedUnpaid);
}

TEST(InvoiceRecord, MoneyIsComparedInWholeCents)
{
    // In doubles 0.1 + 0.1 + 0.1 is slightly above 0.3, so a plain == would call them different.
    EXPECT_TRUE(sameMoney(0.1 + 0.1 + 0.1, 0.3));
    EXPECT_FALSE(sameMoney(0.3, 0.31));
    EXPECT_EQ(moneyDifference(0.3, 0.1 + 0.1 + 0.1), 0.0);
    // The difference comes back rounded to cents, which is why it can be compared exactly.
    EXPECT_EQ(moneyDifference(100, 30.55), 69.45);
    // toCents rounds to the nearest cent and does not cut off: 1999.9 becomes 2000, and -0.4
    // becomes 0.
    EXPECT_EQ(toCents(19.999), 2000);
    EXPECT_EQ(toCents(-0.004), 0);
}

} // namespace
} // namespace corvalind
