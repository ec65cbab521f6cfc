// An invoice or a payment whose save fails after one of its steps and is then saved again from the same
// editor: the second save finishes the first instead of repeating it. One invoice, one number, one invoice at
// the accounting service, every piece and figure counted once.

#include "invoice_state_fixture.h"

#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

#include <QTimeZone>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::AccountingStandIn;
using testing::await;
using testing::InvoiceStateTest;
using Status = AddInvoiceStatus;

const char *const kInvoices = backend_ids::collection::kInvoices;
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));
const char *const kPayments = backend_ids::collection::kPayments;

struct RetryCase
{
    const char *name;
    const char *refused; // the collection whose next write fails
    bool connected = false; // numbered by the accounting service's stand-in
};

void PrintTo(const RetryCase &c, std::ostream *out) { *out << c.name; }

class RetryTest : public InvoiceStateTest
{
protected:
    struct Stock
    {
        Part display; // by serial number
        QString displayPiece;
        Part screw; // by count
    };

    Stock deliver()
    {
        Part display;
        display.partNumber = u"D-1"_s;
        display.name = u"Display"_s;
        Part screw;
        screw.partNumber = u"S-1"_s;
        screw.name = u"Schraube"_s;
        screw.useSerial = false;
        Delivery delivery;
        delivery.parts = {display, screw};
        delivery.counts = {2, 3};
        delivery.supplier = u"Teilehandel"_s;
        delivery.deliveryNoteNumber = u"LS-1"_s;
        const DeliveryResult delivered = await(AppwritePartRepository(scope()).createDelivery(delivery));
        return {delivered.parts[0], delivered.pieces[0].id, delivered.parts[1]};
    }

    qint64 pieces(const Part &part, bool used)
    {
        return await(AppwritePartRepository(scope()).listIndividualParts(part.id, {.used = used})).total;
    }

    qsizetype invoicesAtService()
    {
        qsizetype created = 0;
        for (const AccountingStandIn::Received &request : service().receivedOn(u"/v1/invoices"_s))
            created += request.method == "POST" ? 1 : 0;
        return created;
    }

    void refuseNextWrite(const char *collection) { server().backend().databases().failNextWrite(collection); }

    // An editor of the shop connected to the service, composing a repair for the customer on that date.
    std::shared_ptr<AddInvoiceBloc> composingAtService(const Customer &customer, const QDateTime &date)
    {
        auto bloc = editor(false, true);
        bloc->add(add_invoice::LoadTaxes{});
        bloc->add(add_invoice::LoadInvoiceById{.customer = customer,
                                               .invoicePositions = QList{position(10, u"Reparatur"_s, 1, 50.0, 59.5)}});
        bloc->add(add_invoice::ChangeData{.date = date});
        settle(bloc);
        return bloc;
    }
};

class SaveRetryTest
    : public RetryTest
    , public ::testing::WithParamInterface<RetryCase>
{ };

// Everything a save makes, fails after each step in turn and is saved again from the same editor.
TEST_P(SaveRetryTest, AnInvoiceSavedAgainAfterAFailureIsStoredOnce)
{
    const RetryCase &c = GetParam();
    writeStore({{"invoiceNumber", 100}});
    const Stock stock = deliver();
    InvoicePosition display = position(10, u"Display"_s, 1, 100.0, 119.0);
    display.partId = {stock.displayPiece};
    display.product = stock.display;
    InvoicePosition screws = position(20, u"Schraube"_s, 2, 1.0, 1.19);
    screws.product = stock.screw;
    Customer customer = c.connected ? serviceCustomer() : customerWithMail();
    customer.email.reset(); // no mail: the save alone is looked at
    auto bloc = editor(false, c.connected);
    bloc->add(add_invoice::LoadTaxes{});
    bloc->add(add_invoice::LoadInvoiceById{.customer = customer, .invoicePositions = QList{display, screws}});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::loaded);

    refuseNextWrite(c.refused);
    bloc->add(add_invoice::AddInvoice{.store = store(), .draft = false});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::error);
    ASSERT_FALSE(bloc->state().invoice);

    bloc->add(add_invoice::AddInvoice{.store = store(), .draft = false});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::saved);
    ASSERT_TRUE(bloc->state().invoice);
    const Invoice stored = *bloc->state().invoice;

    EXPECT_EQ(countDocuments(kInvoices), 1);
    if (c.connected) {
        EXPECT_EQ(invoicesAtService(), 1);
        EXPECT_EQ(stored.invoiceNumber, u"RE0001"_s);
        EXPECT_EQ(readStore()["invoiceNumber"], 100) << "the service numbers, the counter stays";
    } else {
        EXPECT_EQ(stored.invoiceNumber, u"101"_s) << "the number of the failed save was given back";
        EXPECT_EQ(readStore()["invoiceNumber"], 101);
    }
    EXPECT_EQ(pieces(stock.display, true), 1);
    EXPECT_EQ(pieces(stock.screw, true), 2);
    EXPECT_EQ(pieces(stock.screw, false), 1) << "the counted pieces were booked once";
    const IndividualPartPage displays = await(
        AppwritePartRepository(scope()).listIndividualParts(stock.display.id, {.used = true}));
    ASSERT_EQ(displays.pieces.size(), 1);
    EXPECT_EQ(displays.pieces.first().targetId, std::optional(stored.id));
    EXPECT_EQ(statistics().openInvoices, 1);
    EXPECT_DOUBLE_EQ(statistics().openSum, 119.0 + 2.38);
}

INSTANTIATE_TEST_SUITE_P(, SaveRetryTest,
                         ::testing::Values(RetryCase{"figuresRefused", backend_ids::collection::kStatistics},
                                           RetryCase{"documentRefused", kInvoices},
                                           RetryCase{"figuresRefusedAtTheService", backend_ids::collection::kStatistics,
                                                     true},
                                           RetryCase{"documentRefusedAtTheService", kInvoices, true}),
                         [](const auto &param) { return std::string(param.param.name); });

class PaymentRetryTest : public SaveRetryTest
{ };

// The service stored the invoice but its answer never arrived. Saving again takes that invoice instead of
// making another, and never one that an earlier stored invoice of the same customer, date and sum names.
TEST_F(RetryTest, AnInvoiceTheServiceStoredWithoutAnAnswerIsTakenOnTheRetry)
{
    Customer customer = serviceCustomer();
    customer.email.reset();
    const QDateTime date(QDate(2026, 3, 2), QTime(10, 15), kBerlin);
    auto earlier = composingAtService(customer, date);
    earlier->add(add_invoice::AddInvoice{.store = store(), .draft = false});
    settle(earlier);
    ASSERT_EQ(earlier->state().status, Status::saved);
    const QString earlierAtService = earlier->state().invoice->lexInvoiceId.value_or(QString());

    auto bloc = composingAtService(customer, date);
    // The service creates the invoice, but reading it back fails: what it made stays unknown.
    service().script("GET", u"/v1/invoices/"_s, 503, Json::object());
    bloc->add(add_invoice::AddInvoice{.store = store(), .draft = false});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::error);
    ASSERT_EQ(invoicesAtService(), 2);

    bloc->add(add_invoice::AddInvoice{.store = store(), .draft = false});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::saved);
    EXPECT_EQ(invoicesAtService(), 2) << "the retry made no third invoice";
    EXPECT_EQ(countDocuments(kInvoices), 2);
    const Invoice stored = *bloc->state().invoice;
    ASSERT_TRUE(stored.lexInvoiceId);
    EXPECT_NE(*stored.lexInvoiceId, earlierAtService);
    EXPECT_EQ(stored.invoiceNumber, u"RE0002"_s);
}

// A payment of the whole open sum fails after each of its steps and is paid again from the same editor.
TEST_P(PaymentRetryTest, APaymentMadeAgainAfterAFailureIsRecordedOnce)
{
    const RetryCase &c = GetParam();
    Invoice invoice;
    invoice.date = Clock::now();
    invoice.customer = customerWithMail();
    invoice.customerId = invoice.customer.id;
    invoice.positions = {position(10, u"Reparatur"_s, 1, 84.03, 100.0)};
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    invoice.sumNetto = invoice.calculatedSumNetto();
    const Invoice stored = await(AppwriteInvoiceRepository(scope()).createInvoice(invoice, false, false));
    auto bloc = editor();
    bloc->add(add_invoice::LoadTaxes{});
    bloc->add(add_invoice::LoadInvoiceById{.invoiceId = stored.id});
    settle(bloc);
    ASSERT_TRUE(bloc->state().canPay());

    const InvoicePayment cash{.date = Clock::now(), .sum = 100.0, .invoiceID = {}, .paymentType = u"Bar"_s};
    refuseNextWrite(c.refused);
    bloc->add(add_invoice::AddInvoicePayment{.payment = cash, .close = false});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::error);

    bloc->add(add_invoice::AddInvoicePayment{.payment = cash, .close = false});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, Status::saved);

    EXPECT_EQ(countDocuments(kPayments), 1);
    EXPECT_EQ(bloc->state().invoice->payments.value_or(QList<InvoicePayment>()).size(), 1);
    EXPECT_EQ(bloc->state().invoice->open, false);
    EXPECT_EQ(countDocuments(backend_ids::collection::kOpenMarkers), 1);
    const StatisticDocument figures = statistics();
    EXPECT_DOUBLE_EQ(figures.sales[Clock::today().month() - 1], 100.0);
    EXPECT_NEAR(figures.openSum, 0.0, 0.001);
    EXPECT_EQ(figures.openInvoices, 0);
}

INSTANTIATE_TEST_SUITE_P(, PaymentRetryTest,
                         ::testing::Values(RetryCase{"figuresRefused", backend_ids::collection::kStatistics},
                                           RetryCase{"paymentRefused", kPayments},
                                           RetryCase{"closeRefusedAfterThePaymentWasStored",
                                                     backend_ids::collection::kOpenMarkers}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
} // namespace corvalind
