#include "accounting_fixture.h"

#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/lexoffice/contact_json.h"
#include "repositories/lexoffice/invoice_json.h"
#include "repositories/lexoffice/lex_invoice_handler.h"
#include "repositories/lexoffice/lexoffice_invoice_service.h"
#include "support/qt_printers.h"

#include <QTimeZone>
#include <QUrlQuery>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lexoffice::LexInvoiceHandler;
using lexoffice::LexofficeInvoiceService;
using testing::AccountingStandIn;
using testing::AccountingTest;
using testing::await;
using testing::messageOf;

// A named zone instead of a fixed offset: the same clock time gets +01:00 in January and +02:00 in
// July, which the expected strings below depend on.
const QTimeZone kGermany(QByteArrayLiteral("Europe/Berlin"));

// Takes both prices for one unit, not for the whole line. Leaving out the rate keeps it unset, and
// invoiceJson is then expected to send 19 %.
InvoicePosition line(const char *name, double count, double net, double gross, std::optional<double> tax = {})
{
    InvoicePosition position;
    position.name = QString::fromUtf8(name);
    position.count = count;
    position.b2b = net;
    position.b2c = gross;
    position.tax = tax;
    return position;
}

// The sums follow from the two lines: gross 1 × 119 + 1.5 × 47.6 = 190.4, net 1 × 100 + 1.5 × 40 =
// 160, so the tax is 30.4. Tests further down expect these figures, so a changed price or count
// has to be carried over there.
Invoice sampleInvoice()
{
    Invoice invoice;
    invoice.date = QDateTime(QDate(2026, 1, 15), QTime(23, 30), kGermany);
    invoice.customer = Customer::empty();
    invoice.customer.firstName = u"Jördis"_s;
    invoice.customer.lastName = u"Kranich"_s;
    invoice.positions = {line("Display", 1, 100.0, 119.0), line("Arbeitszeit", 1.5, 40.0, 47.6)};
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    invoice.sumNetto = invoice.calculatedSumNetto();
    invoice.freeText = u"Vielen Dank"_s;
    invoice.header = u"Ihre Reparatur"_s;
    invoice.customerId = u"kunde-1"_s;
    return invoice;
}

// In 2026 German clocks go forward on 29 March at 02:00, so midnight of that day still has +01:00
// while 03:00 already has +02:00. The UTC case checks real conversion: 21:30 UTC in July is 23:30
// in Germany. The last case shows that milliseconds are kept.
TEST(AccountingInvoiceJson, DatesCarryTheOffsetOfTheirDay)
{
    struct Case
    {
        QDateTime date;
        const char *sent;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 15), QTime(23, 30), kGermany), "2026-01-15T23:30:00.000+01:00"},
        // Late on a summer evening: with a fixed winter offset the service would file it under the next day.
        {QDateTime(QDate(2026, 7, 15), QTime(23, 30), kGermany), "2026-07-15T23:30:00.000+02:00"},
        {QDateTime(QDate(2026, 7, 15), QTime(21, 30), QTimeZone::utc()), "2026-07-15T23:30:00.000+02:00"},
        {QDateTime(QDate(2026, 3, 29), QTime(0, 0), kGermany), "2026-03-29T00:00:00.000+01:00"},
        {QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0, 250), kGermany), "2026-03-29T03:00:00.250+02:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(lexoffice::serviceDate(c.date), QLatin1String(c.sent));
    }
}

TEST(AccountingInvoiceJson, LinesArePricedByTheirOwnRate)
{
    Invoice invoice = sampleInvoice();
    const Json gross = lexoffice::invoiceJson(invoice, false);
    EXPECT_EQ(gross["taxConditions"]["taxType"], "gross");
    EXPECT_EQ(gross["lineItems"][0]["unitName"], "Stück");
    EXPECT_EQ(gross["lineItems"][1]["unitName"], "Stunde");
    EXPECT_EQ(gross["lineItems"][0]["unitPrice"]["netAmount"], 100.0);
    EXPECT_EQ(gross["lineItems"][1]["unitPrice"]["grossAmount"], 47.6);
    EXPECT_EQ(gross["lineItems"][0]["unitPrice"]["taxRatePercentage"], 19.0);
    EXPECT_EQ(gross["address"]["contactId"], "");
    // Without a delivery date the object holds the type alone; comparing the whole object also
    // proves that no shippingDate is sent.
    EXPECT_EQ(gross["shippingConditions"], Json::object({{"shippingType", "none"}}));
    // This is 190.4 − 160. Plain subtraction of these doubles leaves a tail behind 30.4, which the
    // exact comparison would reject.
    EXPECT_EQ(gross["totalPrice"]["totalTaxAmount"], 30.4);

    // A business invoice with 7 and 19 %: each gross price from its own rate, to the cent.
    invoice.b2b = true;
    // The gross prices are passed as 0, so the expected ones can come from net price and rate
    // alone: 9.99 × 1.07 = 10.6893 becomes 10.69, and 3.33 × 1.19 = 3.9627 becomes 3.96.
    invoice.positions = {line("Buch", 2, 9.99, 0, 7.0), line("Kabel", 1, 3.33, 0, 19.0)};
    invoice.customer.lexContactId = u"6f1e2b8a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"_s;
    invoice.deliveryDate = QDateTime(QDate(2026, 6, 1), QTime(0, 0), kGermany);
    const Json business = lexoffice::invoiceJson(invoice, false);
    EXPECT_EQ(business["taxConditions"]["taxType"], "net");
    EXPECT_EQ(business["lineItems"][0]["unitPrice"]["grossAmount"], 10.69);
    EXPECT_EQ(business["lineItems"][1]["unitPrice"]["grossAmount"], 3.96);
    EXPECT_EQ(business["lineItems"][0]["unitPrice"]["taxRatePercentage"], 7.0);
    EXPECT_EQ(business["address"]["contactId"], "6f1e2b8a-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(business["shippingConditions"]["shippingDate"], "2026-06-01T00:00:00.000+02:00");
    EXPECT_EQ(business["shippingConditions"]["shippingType"], "delivery");

    // The same business invoice again: the tax-free request outranks b2b and sets the rates of 7
    // and 19 % to 0, while the net prices stay.
    const Json vatFree = lexoffice::invoiceJson(invoice, true);
    EXPECT_EQ(vatFree["taxConditions"]["taxType"], "vatfree");
    EXPECT_EQ(vatFree["totalPrice"]["totalTaxAmount"], 0.0);
    for (const Json &item : vatFree["lineItems"])
        EXPECT_EQ(item["unitPrice"]["taxRatePercentage"], 0.0);
    EXPECT_EQ(vatFree["lineItems"][0]["unitPrice"]["netAmount"], 9.99);
}

TEST(AccountingInvoiceJson, ReadsTheServiceInvoice)
{
    // The second line item has nothing but a name, to show what is filled in: its number comes
    // from its place in the list and its count becomes 0. The remark holds UTF-8 that was once
    // read as single-byte text, and the reader is expected to restore the German letters.
    const Json stored = parseJson(QByteArray(R"({"id":"i-1","voucherNumber":"RE0042","voucherStatus":"paid",
        "voucherDate":"2026-02-01T00:00:00.000+01:00","address":{"contactId":"c-1"},
        "lineItems":[{"name":"Akku","quantity":2,"unitPrice":{"netAmount":10.0,"grossAmount":11.9}},{"name":"X"}],
        "totalPrice":{"totalNetAmount":20.0,"totalGrossAmount":23.8,"totalDiscountPercentage":5},
        "taxConditions":{"taxType":"net"},"shippingConditions":{"shippingType":"none"},
        "remark":"GrÃ¼ÃŸe","claimedGrossAmount":23.8})"));
    const Invoice invoice = lexoffice::invoiceFromService(stored);
    EXPECT_EQ(invoice.invoiceNumber, u"RE0042"_s);
    EXPECT_EQ(invoice.date, QDateTime(QDate(2026, 2, 1), QTime(0, 0), kGermany));
    EXPECT_EQ(invoice.deliveryDate, std::nullopt);
    ASSERT_EQ(invoice.positions.size(), 2);
    // With tax type net both price fields take the net amount, 10.0; with gross, further down, b2b
    // takes 11.9. The tax type thus decides which of the service's two amounts is used.
    EXPECT_EQ(invoice.positions[0].b2b, 10.0);
    EXPECT_EQ(invoice.positions[0].b2c, 10.0);
    EXPECT_EQ(invoice.positions[1].number, 2);
    EXPECT_EQ(invoice.positions[1].count, 0.0);
    EXPECT_EQ(invoice.freeText, u"Grüße"_s);
    EXPECT_EQ(invoice.discount, 5.0);
    EXPECT_EQ(invoice.absolute, false);
    EXPECT_EQ(invoice.claimed, 23.8);
    EXPECT_EQ(invoice.lexContactId, u"c-1"_s);
    EXPECT_EQ(invoice.lexInvoiceId, u"i-1"_s);
    EXPECT_EQ(invoice.status, u"paid"_s);

    Json gross = stored;
    gross["taxConditions"]["taxType"] = "gross";
    // The percentage of 5 is still in the document, so this also shows that an absolute discount
    // wins when both are present.
    gross["totalPrice"]["totalDiscountAbsolute"] = 3.5;
    const Invoice grossInvoice = lexoffice::invoiceFromService(gross);
    EXPECT_EQ(grossInvoice.positions[0].b2b, 11.9);
    EXPECT_EQ(grossInvoice.discount, 3.5);
    EXPECT_EQ(grossInvoice.absolute, true);

    for (const char *required :
         {"voucherNumber", "voucherDate", "shippingConditions", "totalPrice", "address", "taxConditions"}) {
        SCOPED_TRACE(required);
        Json missing = stored;
        missing.erase(required);
        EXPECT_THROW(lexoffice::invoiceFromService(missing), DocumentError);
    }
}

// A voucher of the 1st is read as the 1st: the service's offset is honoured, not shifted by a day.
TEST(AccountingInvoiceJson, VoucherRowsKeepTheirDay)
{
    // Midnight on 1 March in Germany is 23:00 on 28 February in UTC, so a reader that kept UTC
    // would show the wrong day and even the wrong month.
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()), kGermany);
    const InvoiceOverview row = lexoffice::overviewFromVoucher(parseJson(QByteArray(
        R"({"id":"v1","voucherStatus":"open","voucherNumber":"RE7","voucherDate":"2026-03-01T00:00:00.000+01:00",
            "contactName":"MÃ¼ller","totalAmount":59.5,"archived":false})")));
    EXPECT_EQ(row.voucherDate.date(), QDate(2026, 3, 1));
    EXPECT_EQ(row.voucherDate, QDateTime(QDate(2026, 3, 1), QTime(0, 0), kGermany));
    // There is no openAmount in this row, so the total stands in for it; the list test below
    // covers a row that has both.
    EXPECT_EQ(row.openSum, 59.5);
    EXPECT_EQ(row.contactName, u"Müller"_s);
    EXPECT_EQ(row.contactId, std::nullopt);
    EXPECT_EQ(row.localId, std::nullopt);
}

// Signs in anew for each test. The two contacts differ in category alone: the customer can be
// invoiced, the supplier is refused.
class AccountingInvoicesTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        AccountingTest::SetUp();
        m_partners = std::shared_ptr<AppwritePartnerRepository>(partnerRepository());
        m_connection = connect(*m_partners);
        Customer customer = Customer::empty();
        customer.lastName = u"Kranich"_s;
        customer.category = u"Kunde"_s;
        m_contactId = service().addContact(lexoffice::contactJson(customer, false));
        customer.category = u"Lieferant"_s;
        m_supplierId = service().addContact(lexoffice::contactJson(customer, false));
    }

    // A connection without an id counts as not given and is replaced by the one from SetUp.
    // Addresses the service wants to open land in m_opened instead of a browser.
    std::shared_ptr<LexofficeInvoiceService> accounting(PartnerConnection connection = {})
    {
        return std::make_shared<LexofficeInvoiceService>(m_partners,
                                                         connection.id.isEmpty() ? m_connection : connection,
                                                         [this](const QUrl &url) { m_opened.append(url); });
    }

    Invoice invoiceFor(const QString &contactId)
    {
        Invoice invoice = sampleInvoice();
        invoice.customer.lexContactId = contactId;
        return invoice;
    }

    // Reads the collection directly and without queries, so it counts the one page the server
    // returns. That is enough for the 0 and 2 expected here.
    qsizetype storedInvoices()
    {
        appwrite::Databases databases(client());
        return qsizetype(await(databases.listDocuments(shop().databaseId,
                                                       QString::fromLatin1(backend_ids::collection::kInvoices), {}))
                             .documents.size());
    }

    std::shared_ptr<AppwritePartnerRepository> m_partners;
    PartnerConnection m_connection;
    QString m_contactId;
    QString m_supplierId;
};

// The repository renews the dying token, lets the service number the invoice and stores what it got back.
TEST_F(AccountingInvoicesTest, CreatesFinalAndDraftInvoicesAtTheService)
{
    // With 100 seconds left the token has not run out yet but counts as too short-lived, so a
    // renewal must come before the invoice is sent.
    const PartnerConnection dying = expiringIn(m_connection, 100);
    auto accountingService = accounting(dying);
    AppwriteInvoiceRepository invoices(scope(), accountingService);
    // Drops the requests of the sign-in and the contacts, so that index 0 below is the renewal.
    service().clearReceived();

    const Invoice final = await(invoices.createInvoice(invoiceFor(m_contactId), false, false));
    EXPECT_EQ(final.invoiceNumber, u"RE0001"_s);
    EXPECT_EQ(final.status, u"open"_s);
    EXPECT_EQ(final.lexContactId, m_contactId);
    EXPECT_EQ(final.customerId, u"kunde-1"_s);
    ASSERT_TRUE(final.lexInvoiceId.has_value());
    EXPECT_EQ(await(invoices.getInvoiceById(final.id)).invoiceNumber, u"RE0001"_s);
    EXPECT_NE(accountingService->connection().accessToken, m_connection.accessToken);
    const QList<AccountingStandIn::Received> sent = service().received();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0].path, u"/oauth2/token"_s);
    EXPECT_EQ(sent[1].path, u"/v1/invoices"_s);
    EXPECT_EQ(sent[1].query.queryItemValue(u"finalize"_s), u"true"_s);
    const Json atService = service().invoice(*final.lexInvoiceId);
    EXPECT_EQ(atService["voucherDate"], "2026-01-15T23:30:00.000+01:00");
    EXPECT_EQ(atService["totalPrice"]["totalGrossAmount"], 190.4);

    const Invoice draft = await(invoices.createInvoice(invoiceFor(m_contactId), true, false));
    EXPECT_EQ(draft.status, u"draft"_s);
    QStringList finalize;
    for (const AccountingStandIn::Received &one : service().receivedOn(u"/v1/invoices"_s)) {
        // A GET on the same path start has no finalize value and would add an empty entry to the
        // list.
        if (one.method == "POST")
            finalize << one.query.queryItemValue(u"finalize"_s);
    }
    EXPECT_EQ(finalize, (QStringList{u"true"_s, u"false"_s}));
    EXPECT_EQ(storedInvoices(), 2);
}

// What the service refuses reaches the user in German, and nothing is stored.
TEST_F(AccountingInvoicesTest, RefusalsAreNamedAndStoreNothing)
{
    AppwriteInvoiceRepository invoices(scope(), accounting());
    struct Case
    {
        const char *name;
        std::function<void()> script;
        QString contactId;
        QString message;
    } cases[] = {
        {"supplier", {}, m_supplierId, u"Kunde muss vom typ \"Kunde\" sein"_s},
        {"unknown contact", {}, u"00000000-0000-4000-8000-000000000000"_s, u"Kunde in Lexware Office nicht bekannt"_s},
        {"other 406",
         [&] {
             service().script("POST", u"/v1/invoices"_s, 406, Json::object({{"message", "Something else."}}));
         },
         m_contactId, u"Fehlercode: 406"_s},
        {"server failure", [&] { service().script("POST", u"/v1/invoices"_s, 500, Json::object()); }, m_contactId,
         u"Fehlercode: 500"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calling an empty std::function throws, so the cases without a script are skipped here.
        if (c.script)
            c.script();
        EXPECT_EQ(messageOf([&] { await(invoices.createInvoice(invoiceFor(c.contactId), false, false)); }), c.message);
    }
    EXPECT_EQ(storedInvoices(), 0);
}

TEST_F(AccountingInvoicesTest, PdfComesThroughTheDocumentFile)
{
    auto accountingService = accounting();
    // Goes straight to the service, past the shop's repository, because the test needs the
    // service's ids and no stored documents.
    const Invoice final = await(LexInvoiceHandler::createInvoice(m_connection, invoiceFor(m_contactId), false, false));
    const Invoice draft = await(LexInvoiceHandler::createInvoice(m_connection, invoiceFor(m_contactId), true, false));
    service().clearReceived();
    EXPECT_EQ(await(accountingService->getLexofficeInvoicePdf(*final.lexInvoiceId)),
              AccountingStandIn::pdfBytes(*final.lexInvoiceId));
    // The download takes two steps: first the invoice's document path, then the file itself under
    // /v1/files/. For the draft the call ends with 406.
    const QList<AccountingStandIn::Received> files = service().receivedOn(u"/v1/files/"_s);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().accept, "*/*");
    EXPECT_EQ(messageOf([&] { await(accountingService->getLexofficeInvoicePdf(*draft.lexInvoiceId)); }),
              u"Fehlercode: 406"_s);

    // An id never leaves its path segment.
    service().clearReceived();
    EXPECT_EQ(messageOf([&] { await(accountingService->getLexofficeInvoicePdf(u"x/../../v1/files?a=b"_s)); }),
              u"Fehlercode: 404"_s);
    ASSERT_EQ(service().received().size(), 1);
    // Slashes, the question mark and the equals sign arrive encoded, so the whole id is one
    // segment between invoices and document. A single request means that the 404 ended the call
    // before a file was asked for.
    EXPECT_EQ(service().received().first().path, u"/v1/invoices/x%2F..%2F..%2Fv1%2Ffiles%3Fa%3Db/document"_s);

    accountingService->openInvoiceInLexoffice(*final.lexInvoiceId);
    // The first address was opened by the sign-in in SetUp, the second by the call above.
    ASSERT_EQ(m_opened.size(), 2);
    EXPECT_EQ(m_opened.last().path(), u"/permalink/invoices/view/"_s + *final.lexInvoiceId);
}

TEST_F(AccountingInvoicesTest, VoucherListsArePagedWithAPauseAndSorted)
{
    service().pageSize = 2;
    for (const char *number : {"RE0003", "RE0010", "RE0001"})
        service().addVoucher(u"open"_s,
                             Json::object({{"voucherNumber", number},
                                           {"voucherDate", "2026-03-01T00:00:00.000+01:00"},
                                           {"contactName", "Kranich"},
                                           {"totalAmount", 10.0},
                                           {"openAmount", 4.0},
                                           {"archived", false}}));
    for (const char *number : {"RE0002", "RE0009"})
        service().addVoucher(u"paid"_s,
                             Json::object({{"voucherNumber", number},
                                           {"voucherDate", "2026-03-02T00:00:00.000+01:00"},
                                           {"contactName", "Kranich"},
                                           {"totalAmount", 20.0},
                                           {"archived", true}}));
    service().clearReceived();
    const QList<InvoiceOverview> rows = await(accounting()->listLexofficeInvoiceOverviews());
    QStringList numbers;
    for (const InvoiceOverview &row : rows)
        numbers << row.voucherNumber;
    // Sorted by number, highest first and across the statuses. RE0010 comes before RE0009 although
    // its date is a day earlier, so the date does not decide.
    EXPECT_EQ(numbers, (QStringList{u"RE0010"_s, u"RE0009"_s, u"RE0003"_s, u"RE0002"_s, u"RE0001"_s}));
    // RE0010 has an open amount of 4 besides its total of 10, and the open amount wins; RE0009 has
    // none and shows its total of 20.
    EXPECT_EQ(rows[0].openSum, 4.0);
    EXPECT_EQ(rows[1].openSum, 20.0);
    // open: two pages, one pause; paid: one page; voided: none, and no second request.
    EXPECT_EQ(pauses(), (QList<std::chrono::milliseconds>{1s}));
    QStringList asked;
    for (const AccountingStandIn::Received &one : service().receivedOn(u"/v1/voucherlist"_s))
        asked << one.query.queryItemValue(u"voucherStatus"_s) + u':' + one.query.queryItemValue(u"page"_s);
    // The first page is asked for without a page number and the second as 1, so pages count from
    // 0. The paid page is full with its two rows, yet nothing follows: the end is known from the
    // answer and not from a short page.
    EXPECT_EQ(asked, (QStringList{u"open:"_s, u"open:1"_s, u"paid:"_s, u"voided:"_s}));

    // A failing page fails the whole list.
    service().script("GET", u"/v1/voucherlist"_s, 502, Json::object());
    EXPECT_EQ(messageOf([&] { await(accounting()->listLexofficeInvoiceOverviews()); }), u"Fehlercode: 502"_s);
}

TEST_F(AccountingInvoicesTest, DetailsSkipInvoicesWithoutContactAndPauseAfterEachHit)
{
    const Invoice first = await(LexInvoiceHandler::createInvoice(m_connection, invoiceFor(m_contactId), false, false));
    const Invoice second = await(LexInvoiceHandler::createInvoice(m_connection, invoiceFor(m_contactId), false, false));
    Json orphan = service().invoice(*first.lexInvoiceId);
    orphan["address"] = Json::object({{"name", "Laufkunde"}});
    service().script("GET", u"/v1/invoices/orphan"_s, 200, orphan);

    const QList<Invoice> details = await(
        accounting()->listLexofficeInvoiceDetails({*first.lexInvoiceId, u"orphan"_s, *second.lexInvoiceId}));
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0].invoiceNumber, u"RE0001"_s);
    EXPECT_EQ(details[1].invoiceNumber, u"RE0002"_s);
    EXPECT_EQ(details[1].customer.lastName, u"Kranich"_s);
    // Two pauses for three reads: the skipped invoice causes none, while the last hit is followed
    // by one too.
    EXPECT_EQ(pauses(), (QList<std::chrono::milliseconds>{200ms, 200ms}));

    // A failure in the middle ends the whole read; nothing partial comes back.
    service().script("GET", u"/v1/invoices/"_s + *second.lexInvoiceId, 500, Json::object());
    EXPECT_EQ(messageOf([&] {
                  await(accounting()->listLexofficeInvoiceDetails({*first.lexInvoiceId, *second.lexInvoiceId}));
              }),
              u"Fehlercode: 500"_s);
}

} // namespace
} // namespace corvalind
