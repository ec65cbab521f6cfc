// Saves that fail half-way on a link whose chosen writes the server refuses, where even the undo cannot reach the
// server, and are then saved again: the statistics end where the records put them, however often a step ran.

#include "invoice_fixture.h"
#include "support/job_samples.h"

#include "app/forwarding_proxy.h"
#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

#include <ostream>
#include <vector>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::ForwardingProxy;
using testing::InvoiceTest;
using testing::iphoneJob;
using testing::ProxiedRequest;

namespace c = backend_ids::collection;

// The `occurrence`-th write of the device into a collection (into the statistics: the write of that figure's key;
// the back office's booking: its execution) is refused: the server answers 500 and writes nothing.
struct Injection
{
    const char *collection; // nullptr: the back office's execution
    const char *figure = nullptr;
    int occurrence = 1;
};

struct FailureCase
{
    const char *name;
    std::vector<Injection> injections;
};

void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }

bool isWrite(const ProxiedRequest &request)
{
    return request.method == "POST" || request.method == "PATCH" || request.method == "PUT" ||
        request.method == "DELETE";
}

bool concerns(const ProxiedRequest &request, const Injection &injection)
{
    if (!injection.collection)
        return request.target.contains("/executions");
    if (!request.target.contains(QByteArray("/collections/") + injection.collection + "/documents"))
        return false;
    return !injection.figure || request.body.contains(QByteArray("\"") + injection.figure + "\"");
}

// A device of the shop on a link of its own, which meets the planned faults once each. The link sees each request
// before the server does, and arms the server's refusal of the next write for the planned ones.
class FaultyLink
{
public:
    FaultyLink(testing::TestServer &server, const testing::TestShop &shop)
        : m_proxy(server.port())
    {
        appwrite::ClientSettings settings = server.clientSettings();
        settings.endpoint = m_proxy.endpoint();
        m_client = std::make_shared<appwrite::Client>(settings);
        await(appwrite::Account(*m_client).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
        m_scope = std::make_shared<StoreScope>(m_client, shop.databaseId, shop.storeId);
        m_proxy.setGate([this, &server](const ProxiedRequest &request, ForwardingProxy::Release release) {
            meet(request, server);
            release();
        });
    }

    const std::shared_ptr<StoreScope> &scope() const { return m_scope; }
    void plan(std::vector<Injection> injections)
    {
        m_planned = std::move(injections);
        m_seen.assign(m_planned.size(), 0);
    }
    // Whether every planned fault was met: a case whose faults never happened shows nothing.
    bool allMet() const
    {
        for (std::size_t i = 0; i < m_planned.size(); ++i) {
            if (m_seen[i] < m_planned[i].occurrence)
                return false;
        }
        return true;
    }

private:
    void meet(const ProxiedRequest &request, testing::TestServer &server)
    {
        if (!isWrite(request))
            return;
        for (std::size_t i = 0; i < m_planned.size(); ++i) {
            const Injection &injection = m_planned[i];
            if (concerns(request, injection) && ++m_seen[i] == injection.occurrence)
                server.backend().databases().failNextWrite(injection.collection ? injection.collection : c::kPieces);
        }
    }

    ForwardingProxy m_proxy;
    std::shared_ptr<appwrite::Client> m_client;
    std::shared_ptr<StoreScope> m_scope;
    std::vector<Injection> m_planned;
    std::vector<int> m_seen;
};

class FigureRecountTest : public InvoiceTest
{
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        m_link = std::make_unique<FaultyLink>(server(), shop());
        // The year's document exists, so the device only changes it.
        await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
    }
    void TearDown() override
    {
        m_link.reset();
        InvoiceTest::TearDown();
    }

    // The figures as stored, read without the recount a load runs first.
    StatisticDocument storedFigures()
    {
        const Json document = await(appwrite::Databases(client()).getDocument(
            shop().databaseId, QString::fromLatin1(c::kStatistics), statisticsDocumentId(Clock::today().year())));
        return StatisticDocument::fromEntity(StatisticDocumentEntity::fromJson(document));
    }

    // A product counted by pieces, three in stock.
    Part screws()
    {
        Part product;
        product.name = u"Schraube"_s;
        product.warnAt = 0;
        product.useSerial = false;
        Delivery delivery;
        delivery.parts = {product};
        delivery.counts = {3};
        delivery.supplier = u"Teilehandel"_s;
        delivery.deliveryNoteNumber = u"LS-1"_s;
        return await(AppwritePartRepository(scope()).createDelivery(delivery)).parts.first();
    }

    // Runs the save with the case's faults; it must fail and meet them all.
    template <class Save>
    void failOnce(const FailureCase &c, Save save)
    {
        m_link->plan(c.injections);
        EXPECT_ANY_THROW(save()) << "the save failed";
        EXPECT_TRUE(m_link->allMet()) << "every planned fault happened";
        m_link->plan({});
    }

    std::unique_ptr<FaultyLink> m_link;
};

class InvoiceSaveRecountTest
    : public FigureRecountTest
    , public ::testing::WithParamInterface<FailureCase>
{ };

// An invoice of 59.50 and two screws: open invoices +1, open sum +59.50, the screws booked, then the document.
TEST_P(InvoiceSaveRecountTest, TheRetryLeavesTheFiguresOfTheRecords)
{
    InvoicePosition twoScrews;
    twoScrews.name = u"Schraube"_s;
    twoScrews.number = 20;
    twoScrews.count = 2;
    twoScrews.product = screws();
    Invoice invoice = invoiceOf(customerNamed(u"Erika"_s, u"Mustermann"_s), 59.5, Clock::now());
    invoice.id = u"rechnung-1"_s;
    invoice.positions << twoScrews;
    AppwriteInvoiceRepository invoices(m_link->scope());

    failOnce(GetParam(), [&] { await(invoices.createInvoice(invoice, false, false)); });
    const Invoice stored = await(invoices.createInvoice(invoice, false, false));

    EXPECT_EQ(countDocuments(QString::fromLatin1(c::kInvoices)), 1);
    const StatisticDocument figures = storedFigures();
    EXPECT_EQ(figures.openInvoices, 1) << "one invoice, open";
    EXPECT_NEAR(figures.openSum, 59.5, 0.001) << "its whole sum open";
    EXPECT_TRUE(owedRecounts(shop().storeId).isEmpty());
    EXPECT_EQ(stored.id, invoice.id);
}

INSTANTIATE_TEST_SUITE_P(
    , InvoiceSaveRecountTest,
    ::testing::Values(
        FailureCase{"openSumRefusedItsUndoToo", {{c::kStatistics, "openSum", 1}, {c::kStatistics, "openInvoices", 2}}},
        FailureCase{"piecesRefusedEveryUndoToo",
                    {{nullptr}, {c::kStatistics, "openSum", 2}, {c::kStatistics, "openInvoices", 2}}},
        FailureCase{"documentRefusedOpenSumUndoToo", {{c::kInvoices}, {c::kStatistics, "openSum", 2}}},
        FailureCase{"documentRefusedEveryUndoToo",
                    {{c::kInvoices}, {c::kStatistics, "openSum", 2}, {c::kStatistics, "openInvoices", 2}}}),
    [](const auto &param) { return std::string(param.param.name); });

class PaymentRecountTest
    : public FigureRecountTest
    , public ::testing::WithParamInterface<FailureCase>
{ };

// The whole 100 of an open invoice paid, closing it: open sum −100, sales +100, the payment, then open invoices −1
// and the open marker (given back when the marker fails).
TEST_P(PaymentRecountTest, TheRetryLeavesTheFiguresOfTheRecords)
{
    const Invoice invoice = createInvoice(100.0);
    ASSERT_EQ(storedFigures().openInvoices, 1);
    const InvoicePayment cash{
        .date = Clock::now(), .sum = 100.0, .invoiceID = invoice.id, .paymentType = u"Bar"_s, .id = u"zahlung-1"_s};
    AppwriteInvoiceRepository invoices(m_link->scope());

    failOnce(GetParam(), [&] { await(invoices.addInvoicePayment(cash, true)); });
    await(invoices.addInvoicePayment(cash, true));

    EXPECT_EQ(countDocuments(QString::fromLatin1(c::kPayments)), 1);
    const StatisticDocument figures = storedFigures();
    EXPECT_EQ(figures.openInvoices, 0) << "the invoice is paid";
    EXPECT_NEAR(figures.openSum, 0.0, 0.001);
    EXPECT_NEAR(figures.sales.value(Clock::today().month() - 1), 100.0, 0.001) << "paid once";
    EXPECT_TRUE(owedRecounts(shop().storeId).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , PaymentRecountTest,
    ::testing::Values(
        FailureCase{"salesRefusedItsUndoToo", {{c::kStatistics, "sales", 1}, {c::kStatistics, "openSum", 2}}},
        FailureCase{"paymentRefusedEveryUndoToo",
                    {{c::kPayments}, {c::kStatistics, "sales", 2}, {c::kStatistics, "openSum", 2}}},
        FailureCase{"closeRefusedItsGiveBackToo", {{c::kOpenMarkers}, {c::kStatistics, "openInvoices", 2}}}),
    [](const auto &param) { return std::string(param.param.name); });

// A stored job whose figures could not be counted: no save of it counts them again. The save's own recount
// after it fails too, so the next load of the statistics counts them anew, and keeps owing them while that
// recount cannot reach the server either.
TEST_F(FigureRecountTest, AJobsLostFigureIsCountedAnewWhenTheStatisticsAreLoaded)
{
    writeStore(Json{{"jobNumber", 23000}});
    const Status accepted = await(AppwriteStatusRepository(scope()).createStatus({.name = u"Angenommen"_s}));
    const qint64 month = Clock::today().month() - 1;
    AppwriteJobRepository jobs(m_link->scope());
    Customer customer = customerNamed(u"Erika"_s, u"Muster"_s);
    customer.id = u"kunde-1"_s;
    m_link->plan({{c::kStatistics, "newJobs", 1}, {c::kStatistics, "newJobs", 2}});
    await(jobs.createJob(iphoneJob(accepted), customer, std::nullopt, u"Lena"_s, Store()));
    ASSERT_TRUE(m_link->allMet());
    EXPECT_EQ(storedFigures().newJobs.value(month), 0) << "the change and its recount were refused";

    AppwriteStatisticsRepository statistics(m_link->scope());
    m_link->plan({{c::kStatistics, "newJobs"}});
    await(statistics.loadStatisticDocument());
    ASSERT_TRUE(m_link->allMet());
    EXPECT_EQ(owedRecounts(shop().storeId), QList{StatisticsCategory::newJobs}) << "owed while its recount fails";

    m_link->plan({});
    EXPECT_EQ(await(statistics.loadStatisticDocument()).newJobs.value(month), 1);
    EXPECT_EQ(storedFigures().newJobs.value(month), 1);
    EXPECT_TRUE(owedRecounts(shop().storeId).isEmpty());
}

} // namespace
} // namespace corvalind
