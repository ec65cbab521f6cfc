/*
 * Runs the invoice repository against a store's backend and checks that everything it touches
 * stays in step. Tests create invoices through the fixture or the repository, drive the coroutines
 * with await, and compare the returned or reloaded Invoice with the store's running figures and
 * with the documents counted in the collections. Numbers come from the store counter, or from a
 * fake accounting service when one is passed in. Two clients stand for two devices where a number
 * or a cancellation may be given out only once. Several tests plant cache entries or documents
 * directly, so that an answer can have come from one source alone.
 */
#include "invoice_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/user_message.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "support/qt_printers.h"

#include <QVariantMap>

#include <set>

namespace corvalind {
namespace {

using appwrite::Query;
using testing::await;
using testing::InvoiceTest;
using testing::kBerlin;
using namespace Qt::StringLiterals;

// The tests reach these collections directly, to plant or count documents without going through
// the repository's own methods.
QString payments() { return QString::fromLatin1(backend_ids::collection::kPayments); }
QString openMarkers() { return QString::fromLatin1(backend_ids::collection::kOpenMarkers); }
QString cancellations() { return QString::fromLatin1(backend_ids::collection::kCancellations); }

// The accounting service as the invoice repository sees it: it numbers the invoice and gives back its ids.
class ServiceNumbering : public InvoiceAccountingService
{
public:
    // The counter is raised before it is used, so the first invoice is RE0001 with lex-1.
    // Customer, positions and sums pass through untouched; only the number, the service's ids and
    // the status are filled in.
    QCoro::Task<Invoice> createInvoice(Invoice invoice, bool draft, bool) override
    {
        ++created;
        // Pads to four digits in base ten: 1 becomes RE0001. A longer number would widen the text
        // rather than be cut.
        invoice.invoiceNumber = QStringLiteral("RE%1").arg(created, 4, 10, QLatin1Char('0'));
        invoice.lexInvoiceId = QStringLiteral("lex-%1").arg(created);
        invoice.lexContactId = QStringLiteral("kontakt-1");
        invoice.status = draft ? QStringLiteral("draft") : QStringLiteral("open");
        co_return invoice;
    }
    // It always answers, so no creation is ever looked for.
    QCoro::Task<QStringList> findInvoices(Invoice, bool) override { co_return QStringList(); }
    QCoro::Task<Invoice> takeInvoice(Invoice invoice, QString) override { co_return invoice; }
    // Counted per instance, so every test that makes its own service starts at RE0001 again.
    int created = 0;
};

// ---- numbering ------------------------------------------------------------------------------------------------

TEST_F(InvoiceTest, LocalInvoicesAreNumberedFromTheStoreCounter)
{
    // The counter holds the last number given out, not the next one: 4711 stored means 4712 comes
    // next.
    writeStore({{"invoiceNumber", 4711}});
    AppwriteInvoiceRepository invoices(scope());
    EXPECT_EQ(await(invoices.getNextInvoiceNumber()), 4712);
    EXPECT_EQ(readStore()["invoiceNumber"], 4711) << "asking for the next number reserves nothing";

    const Invoice first = createInvoice(119.0);
    EXPECT_EQ(first.invoiceNumber, QStringLiteral("4712"));
    EXPECT_FALSE(first.id.isEmpty());
    EXPECT_EQ(readStore()["invoiceNumber"], 4712);

    // Two devices invoicing at the same moment get two numbers.
    std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    // Each repository works through its own signed-in client, so the number has to be settled in
    // the store and not within one connection.
    AppwriteInvoiceRepository here(scope());
    AppwriteInvoiceRepository there(scopeOf(*other));
    const Invoice draft = invoiceOf(customerNamed(QStringLiteral("Hans"), QStringLiteral("Beispiel")), 50.0,
                                    Clock::now());
    // A QCoro task starts running when it is called, so both creations are under way before the
    // first await. Awaiting a before calling b would turn this into two creations in a row.
    QCoro::Task<Invoice> a = here.createInvoice(draft, false, false);
    QCoro::Task<Invoice> b = there.createInvoice(draft, false, false);
    // Which device gets which number is open, so the numbers are compared as a set. Had both
    // received 4713, the set would hold one element and the comparison would fail.
    const std::set<QString> numbers = {await(std::move(a)).invoiceNumber, await(std::move(b)).invoiceNumber};
    EXPECT_EQ(numbers, (std::set<QString>{QStringLiteral("4713"), QStringLiteral("4714")}));
    EXPECT_EQ(readStore()["invoiceNumber"], 4714);

    // Sets the last number given, so 5000 itself is skipped and the next invoice gets 5001.
    await(invoices.updateInvoiceNumber(5000));
    EXPECT_EQ(await(invoices.getNextInvoiceNumber()), 5001);
    EXPECT_EQ(createInvoice(10.0).invoiceNumber, QStringLiteral("5001"));
}

TEST_F(InvoiceTest, AConnectedServiceNumbersTheInvoiceAndTheCounterStaysAlone)
{
    // A counter value that differs from anything the service gives out, so that a stray increment
    // shows up as 101.
    writeStore({{"invoiceNumber", 100}});
    auto service = std::make_shared<ServiceNumbering>();
    AppwriteInvoiceRepository invoices(scope(), service);
    const Invoice stored = await(invoices.createInvoice(
        invoiceOf(customerNamed(QStringLiteral("Erika"), QStringLiteral("Mustermann")), 59.5, Clock::now()), true,
        false));
    EXPECT_EQ(stored.invoiceNumber, QStringLiteral("RE0001"));
    EXPECT_EQ(stored.lexInvoiceId, QStringLiteral("lex-1"));
    EXPECT_EQ(stored.status, QStringLiteral("draft"));
    EXPECT_EQ(stored.lexContactId, QStringLiteral("kontakt-1"));
    EXPECT_EQ(readStore()["invoiceNumber"], 100);
    // A draft numbered by the service still enters the store's figures as one open invoice with
    // its full sum.
    EXPECT_EQ(statistics().openInvoices, 1);
    EXPECT_DOUBLE_EQ(statistics().openSum, 59.5);
}

// ---- stock ----------------------------------------------------------------------------------------------------

TEST_F(InvoiceTest, LinesBookTheirPiecesByIdAndByCount)
{
    AppwritePartRepository parts(scope());
    Part serial;
    serial.partNumber = QStringLiteral("D-1");
    serial.name = QStringLiteral("Display");
    Part bulk;
    bulk.partNumber = QStringLiteral("S-1");
    bulk.name = QStringLiteral("Schraube");
    // This part is sold by count, while the display keeps the default and is sold by naming its
    // pieces.
    bulk.useSerial = false;
    Delivery delivery;
    // Parts and counts belong together by position: three displays and five screws.
    delivery.parts = {serial, bulk};
    delivery.counts = {3, 5};
    delivery.supplier = QStringLiteral("Teilehandel");
    delivery.deliveryNoteNumber = QStringLiteral("LS-1");
    const DeliveryResult delivered = await(parts.createDelivery(delivery));
    // The test relies on the result keeping the delivery's order: the display first, the screw
    // second, and the first pieces being displays.
    const Part storedSerial = delivered.parts[0];
    const Part storedBulk = delivered.parts[1];

    Invoice invoice = invoiceOf(customerNamed(QStringLiteral("Erika"), QStringLiteral("Mustermann")), 10, Clock::now());
    InvoicePosition byPiece = invoice.positions.first();
    // One piece is named by its id and the other by its short code; both have to be found and
    // booked.
    byPiece.partId = {delivered.pieces[0].id, delivered.pieces[1].shortCode};
    byPiece.product = storedSerial;
    InvoicePosition byCount = invoice.positions.first();
    byCount.number = 20;
    byCount.count = 2.7; // a started piece is not sold
    byCount.product = storedBulk;
    InvoicePosition service = invoice.positions.first(); // no product: nothing to book
    service.number = 30;
    invoice.positions = {byPiece, byCount, service};
    const Invoice stored = await(AppwriteInvoiceRepository(scope()).createInvoice(invoice, false, false));

    // Three displays minus the two named leave one. Of the screws, 2.7 counts as 2, so five leave
    // three; rounding up would give three used and two left.
    for (const auto &[part, used, inStock] : {std::tuple{storedSerial, 2, 1}, std::tuple{storedBulk, 2, 3}}) {
        const IndividualPartPage booked = await(parts.listIndividualParts(part.id, {.used = true}));
        EXPECT_EQ(booked.total, used) << part.name.toStdString();
        for (const IndividualPart &piece : booked.pieces) {
            // A booked piece points back to the stored invoice, by id and by number, and is marked
            // as not belonging to a job.
            EXPECT_EQ(piece.targetId, std::optional(stored.id));
            EXPECT_EQ(piece.targetNumber, std::optional(stored.invoiceNumber));
            EXPECT_EQ(piece.jobTarget, false);
        }
        // Without a filter the listing is expected to count only pieces still in stock, so the
        // total is what is left and not what was delivered.
        EXPECT_EQ(await(parts.listIndividualParts(part.id)).total, inStock) << part.name.toStdString();
    }
}

// ---- payments -------------------------------------------------------------------------------------------------

TEST_F(InvoiceTest, AllPaymentsOfAnInvoiceAreReadPageByPage)
{
    const Invoice invoice = createInvoice(200.0);
    const QDateTime start = Clock::now().addDays(-1);
    // The payments lie a minute apart, which gives each one a moment of its own to be recognised
    // by.
    for (int i = 0; i < 150; ++i)
        addDocument(payments(), InvoiceEntity::paymentToJson({start.addSecs(60 * i), 1.0, invoice.id, std::nullopt}));
    // Belongs to a different invoice. If the query did not filter by invoice, 151 payments would
    // be read and the open sum would be off by 7.
    addDocument(payments(), InvoiceEntity::paymentToJson({start, 7.0, QStringLiteral("andere"), std::nullopt}));

    AppwriteInvoiceRepository invoices(scope());
    const QList<InvoicePayment> read = await(invoices.getInvoicePayments(invoice.id));
    // The count alone could hide an error: one page read twice and another skipped would still
    // give 150 payments, but fewer distinct moments.
    std::set<qint64> moments;
    for (const InvoicePayment &payment : read)
        moments.insert(payment.date.toMSecsSinceEpoch());
    EXPECT_EQ(read.size(), 150);
    EXPECT_EQ(moments.size(), 150u) << "each payment once";

    const Invoice loaded = await(invoices.getInvoiceById(invoice.id));
    // 200 minus 150 payments of 1 leaves 50, which comes out right only if every page goes into
    // the sum.
    EXPECT_EQ(loaded.openSum, 50.0);
    EXPECT_EQ(loaded.open, true);
    EXPECT_EQ(loaded.payments.value_or(QList<InvoicePayment>{}).size(), 150);
}

// One run of payments and the state expected after the last of them. The name becomes part of the
// test's name, so it has to be unique and may hold only letters, digits and underscores.
struct PaidCase
{
    const char *name;
    double gross;
    std::vector<double> paid;
    bool open;
    double openSum;
};

// TEST_P needs a fixture that also carries the parameter; InvoiceTest on its own has none.
class PaidInvoiceTest
    : public InvoiceTest
    , public ::testing::WithParamInterface<PaidCase>
{ };

// Payments without the close flag: the invoice stays open until it is paid beyond its total.
TEST_P(PaidInvoiceTest, TheOpenSumAndTheFiguresFollowThePayments)
{
    const PaidCase &c = GetParam();
    const Invoice invoice = createInvoice(c.gross);
    AppwriteInvoiceRepository invoices(scope());
    // Added up in whole cents, because the doubles drift: 0.1 three times gives slightly more than
    // 0.3, while 10 + 10 + 10 cents is exactly 30.
    qint64 paidCents = 0;
    for (double sum : c.paid) {
        await(invoices.addInvoicePayment({Clock::now(), sum, invoice.id, QStringLiteral("Bar")}, false));
        paidCents += toCents(sum);
    }
    const Invoice loaded = await(invoices.getInvoiceById(invoice.id));
    EXPECT_EQ(loaded.open, c.open);
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(loaded.openSum);
    EXPECT_EQ(toCents(*loaded.openSum), toCents(c.openSum));
    EXPECT_EQ(loaded.storno, std::nullopt);

    const StatisticDocument figures = statistics();
    EXPECT_EQ(figures.openInvoices, 1) << "only the close flag or a cancellation closes";
    // The figures keep the invoice as open even where the loaded invoice counts as closed. After
    // 110 paid on 100 the sum is -1000 cents with one invoice still open.
    EXPECT_EQ(toCents(figures.openSum), toCents(c.gross) - paidCents);
    // The sales list starts at index 0 for January, hence the month minus one.
    EXPECT_EQ(toCents(figures.sales[Clock::today().month() - 1]), paidCents);
}

// Paying exactly the total leaves the invoice open with 0; only 110 on 100 closes it, with -10
// left. The case of small amounts guards the border: in doubles, 0.3 less three times 0.1 falls
// just below zero and would pass for an overpayment.
INSTANTIATE_TEST_SUITE_P(, PaidInvoiceTest,
                         ::testing::Values(PaidCase{"partly", 100.0, {30.0}, true, 70.0},
                                           PaidCase{"inFull", 100.0, {60.0, 40.0}, true, 0.0},
                                           PaidCase{"inFullBySmallAmounts", 0.3, {0.1, 0.1, 0.1}, true, 0.0},
                                           PaidCase{"beyondTheTotal", 100.0, {60.0, 50.0}, false, -10.0}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(InvoiceTest, AnInvoiceIsClosedOnlyOnce)
{
    const Invoice invoice = createInvoice(100.0);
    AppwriteInvoiceRepository invoices(scope());
    // The flag closes the invoice although only 60 of 100 is paid. This call and the two after it
    // all ask for closing; if each were counted, openInvoices would go from 1 to -2.
    await(invoices.addInvoicePayment({Clock::now(), 60.0, invoice.id, std::nullopt}, true));
    await(invoices.addInvoicePayment({Clock::now(), 40.0, invoice.id, std::nullopt}, true));
    await(invoices.closeInvoice(invoice.id));

    EXPECT_EQ(statistics().openInvoices, 0);
    // The later calls must not add a second marker for the same invoice.
    EXPECT_EQ(countDocuments(openMarkers()), 1);
    // The closed state has to read the same through the single lookup and through the fully loaded
    // invoice.
    EXPECT_EQ(await(invoices.getInvoiceOpen(invoice.id)), false);
    EXPECT_EQ(await(invoices.getInvoiceById(invoice.id)).open, false);
}

TEST_F(InvoiceTest, APaymentOfAnotherYearLeavesThisYearsSalesAlone)
{
    const int year = QDate::currentDate().year();
    // Fixes the time in the middle of the year and the zone to Berlin, so the year borders below
    // do not depend on the day or the machine the test runs on.
    ScopedClock clock(berlin(year, 7, 1), kBerlin);
    const Invoice invoice = createInvoice(100.0);
    AppwriteInvoiceRepository invoices(scope());
    // Last December, and this year's first half hour, which is still last year in UTC.
    await(invoices.addInvoicePayment({berlin(year - 1, 12, 31, 23, 30), 10.0, invoice.id, std::nullopt}, false));
    await(invoices.addInvoicePayment({berlin(year, 1, 1, 0, 30), 20.0, invoice.id, std::nullopt}, false));
    await(invoices.addInvoicePayment({berlin(year, 12, 31, 23, 30), 30.0, invoice.id, std::nullopt}, false));
    // Ten past midnight in Berlin is 23:10 UTC on 31 December. Split by UTC, this payment would
    // fall into this December and make it 70 instead of 30.
    await(invoices.addInvoicePayment({berlin(year + 1, 1, 1, 0, 10), 40.0, invoice.id, std::nullopt}, false));

    const StatisticDocument figures = statistics();
    // Twelve months from January on. The 10 of last year and the 40 of next year must appear in
    // none of them.
    QList<double> expected(12, 0.0);
    expected[0] = 20.0;
    expected[11] = 30.0;
    EXPECT_EQ(figures.sales, expected);
    // The figure kept with each payment and the calculated one have to draw the year's borders in
    // the same place.
    EXPECT_EQ(await(invoices.calculateSalesPerMonth()), expected);
}

// ---- cancellation ---------------------------------------------------------------------------------------------

TEST_F(InvoiceTest, AnInvoiceIsCancelledOnceAndASecondCancellationIsRefused)
{
    const Invoice created = createInvoice(100.0);
    AppwriteInvoiceRepository invoices(scope());
    await(invoices.addInvoicePayment({Clock::now(), 30.0, created.id, std::nullopt}, false));
    const Invoice loaded = await(invoices.getInvoiceById(created.id));
    // 30 of 100 is paid, so 70 is what the cancellation has to take out for the store's open sum
    // to reach zero.
    ASSERT_EQ(loaded.openSum, 70.0);

    const QDateTime cancelledAt = await(invoices.stornoInvoice(loaded));
    // The moment is set while the call runs, so it is only compared to within a minute.
    EXPECT_LE(std::abs(cancelledAt.secsTo(Clock::now())), 60);
    EXPECT_EQ(statistics().openInvoices, 0);
    EXPECT_EQ(toCents(statistics().openSum), 0);

    try {
        // The invoice passed in was loaded before the first cancellation and does not know of it.
        // The refusal therefore has to come from what is stored, not from the argument.
        await(invoices.stornoInvoice(loaded));
        ADD_FAILURE() << "a second cancellation went through";
    } catch (const UserMessage &refused) {
        EXPECT_EQ(refused.message(), QStringLiteral("Rechnung ist bereits storniert"));
    }
    // The refused call must leave the figures alone; taken out twice, they would stand at -1
    // invoice and -70.
    EXPECT_EQ(statistics().openInvoices, 0);
    EXPECT_EQ(toCents(statistics().openSum), 0);
    EXPECT_EQ(countDocuments(cancellations()), 1);
    EXPECT_EQ(countDocuments(openMarkers()), 1);

    // Empties the cache so that the cancellation and its exact moment have to come back from the
    // stored documents.
    cache().clearForTests();
    const Invoice reloaded = await(invoices.getInvoiceById(created.id));
    EXPECT_EQ(reloaded.storno, cancelledAt);
    EXPECT_EQ(reloaded.open, false);
}

TEST_F(InvoiceTest, CancellingAClosedInvoiceDoesNotCloseItAgain)
{
    const Invoice created = createInvoice(100.0);
    AppwriteInvoiceRepository invoices(scope());
    // Paid in full and closed, so the invoice has already left the figures before it is cancelled.
    // Counting it out again would give -1.
    await(invoices.addInvoicePayment({Clock::now(), 100.0, created.id, std::nullopt}, true));
    ASSERT_EQ(statistics().openInvoices, 0);
    await(invoices.stornoInvoice(await(invoices.getInvoiceById(created.id))));
    EXPECT_EQ(statistics().openInvoices, 0);
    EXPECT_EQ(toCents(statistics().openSum), 0);
}

TEST_F(InvoiceTest, TwoDevicesCancellingAtOnceCancelOnce)
{
    const Invoice created = createInvoice(80.0);
    std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteInvoiceRepository here(scope());
    AppwriteInvoiceRepository there(scopeOf(*other));
    // Loaded once, before either call, so both devices hold an invoice that is not yet cancelled.
    const Invoice loaded = await(here.getInvoiceById(created.id));
    int refused = 0;
    // Both tasks run from the moment they are called, so the cancellations overlap before either
    // is awaited.
    QCoro::Task<QDateTime> a = here.stornoInvoice(loaded);
    QCoro::Task<QDateTime> b = there.stornoInvoice(loaded);
    // A task can be moved but not copied, so the loop goes over pointers. Each await has its own
    // try, so a refusal of the first does not keep the second from being finished.
    for (QCoro::Task<QDateTime> *task : {&a, &b}) {
        try {
            await(std::move(*task));
        } catch (const UserMessage &) {
            ++refused;
        }
    }
    // Either device may win; only the number of refusals is certain. A second cancellation getting
    // through would leave the open sum at -80.
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(statistics().openInvoices, 0);
    EXPECT_EQ(toCents(statistics().openSum), 0);
}

TEST_F(InvoiceTest, TheCancellationTakesWhatIsStillOpenOutOfTheOpenSum)
{
    auto service = std::make_shared<ServiceNumbering>();
    AppwriteInvoiceRepository connected(scope(), service);
    const Customer customer = customerNamed(QStringLiteral("Erika"), QStringLiteral("Mustermann"));
    Invoice claimed = await(connected.createInvoice(invoiceOf(customer, 100.0, Clock::now()), false, false));
    // Set on the local copy only, as is the voided status below. The repository has to work from
    // the invoice it is handed, since the stored documents know nothing of either change.
    claimed.claimed = 40.0;
    Invoice voided = await(connected.createInvoice(invoiceOf(customer, 50.0, Clock::now()), false, false));
    voided.status = QStringLiteral("voided");
    ASSERT_EQ(toCents(statistics().openSum), 15000);

    await(connected.stornoInvoice(voided));
    EXPECT_EQ(toCents(statistics().openSum), 15000) << "a voided invoice has nothing open";
    await(connected.stornoInvoice(claimed));
    // 15000 cents less the 6000 still open on the claimed invoice (100 minus 40) gives 9000. The
    // voided invoice has taken nothing out.
    EXPECT_EQ(toCents(statistics().openSum), 9000) << "the total minus what the service claimed";
}

// ---- status details -------------------------------------------------------------------------------------------

TEST_F(InvoiceTest, StatusDetailsTrustACachedCancellationButLookUpACachedOpenFlag)
{
    AppwriteInvoiceRepository invoices(scope());
    const QDateTime cachedCancellation = Clock::now().addDays(-3);
    const Invoice cancelledInCache = createInvoice(10.0);
    // No cancellation is stored for this invoice, so the moment expected below can only come from
    // the cache.
    cache().put(cancelledInCache.id,
                QVariantMap{{QStringLiteral("storno"), cachedCancellation}, {QStringLiteral("open"), false}});
    const Invoice closedSinceCached = createInvoice(20.0);
    // The cache says open while the marker stored next says closed, so the answer shows which of
    // the two was asked.
    cache().put(closedSinceCached.id,
                QVariantMap{{QStringLiteral("storno"), QVariant()}, {QStringLiteral("open"), true}});
    addDocument(openMarkers(), {{"invoiceID", closedSinceCached.id.toStdString()}, {"invoiceOpen", false}});
    const Invoice closedInCache = createInvoice(30.0);
    // The other way round: closed in the cache with no marker behind it. A lookup would find the
    // invoice open.
    cache().put(closedInCache.id, QVariantMap{{QStringLiteral("storno"), QVariant()}, {QStringLiteral("open"), false}});
    const Invoice uncached = createInvoice(40.0);

    const QList<Invoice> loaded = await(
        invoices.loadInvoiceStatusDetails({cancelledInCache, closedSinceCached, closedInCache, uncached}));
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].storno, cachedCancellation);
    EXPECT_EQ(loaded[0].open, false);
    EXPECT_EQ(loaded[1].open, false) << "a cached open flag is looked up again";
    EXPECT_EQ(loaded[2].open, false) << "a cached closed flag is trusted";
    // Missing payments show that nothing was loaded for an invoice the cache already knows to be
    // closed.
    EXPECT_EQ(loaded[2].payments, std::nullopt);
    EXPECT_EQ(loaded[3].open, true);
    EXPECT_EQ(loaded[3].openSum, 40.0);

    // Every load leaves the invoice's state in the cache.
    const auto entry = cache().get<QVariantMap>(uncached.id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value(QStringLiteral("open")), QVariant(true));
    // An entry without a cancellation yields an invalid variant here, whether the key is absent or
    // holds an empty value.
    EXPECT_FALSE(entry->value(QStringLiteral("storno")).isValid());
    // The lookup has replaced the planted open flag, so the next load can rely on the cache.
    EXPECT_EQ(cache().get<QVariantMap>(closedSinceCached.id)->value(QStringLiteral("open")), QVariant(false));

    // Only the cancellation is looked at for the period lists.
    const QList<Invoice> cancellationOnly = await(invoices.loadInvoiceStatusDetails({closedSinceCached}, true));
    // The marker and the cache both say closed by now, yet the invoice keeps the open flag it came
    // with, because that flag is not checked in this mode.
    EXPECT_EQ(cancellationOnly.first().open, true);
}

TEST_F(InvoiceTest, ServiceInvoicesTakeTheirStateFromTheServiceStatus)
{
    AppwriteInvoiceRepository invoices(scope());
    Invoice base = invoiceOf(customerNamed(QStringLiteral("Erika"), QStringLiteral("Mustermann")), 100.0, Clock::now());
    // No document exists under this id, so the state has to follow from the status and amounts on
    // the invoice itself.
    base.id = QStringLiteral("nie-gespeichert");
    base.lexInvoiceId = QStringLiteral("lex-9");
    base.claimed = 25.0;
    Invoice voided = base;
    voided.status = QStringLiteral("voided");
    Invoice paid = base;
    paid.status = QStringLiteral("paid");
    Invoice open = base;
    open.status = QStringLiteral("open");
    Invoice overclaimed = open;
    // 120 claimed on a total of 100 exceeds it, so the invoice counts as closed although its
    // status still says open.
    overclaimed.claimed = 120.0;

    const QList<Invoice> loaded = await(invoices.loadInvoiceStatusDetails({voided, paid, open, overclaimed}));
    EXPECT_TRUE(loaded[0].storno);
    EXPECT_EQ(loaded[0].open, false);
    EXPECT_EQ(loaded[0].openSum, 0.0);
    EXPECT_EQ(loaded[1].open, false);
    EXPECT_EQ(loaded[2].open, true);
    // The total of 100 less the 25 claimed.
    EXPECT_EQ(loaded[2].openSum, 75.0);
    EXPECT_EQ(loaded[2].payments, std::nullopt) << "the service's claimed amount stands for the payments";
    EXPECT_EQ(loaded[3].open, false);
}

// ---- lists ----------------------------------------------------------------------------------------------------

TEST_F(InvoiceTest, TheListIsSearchedByNumberAndCustomer)
{
    AppwriteInvoiceRepository invoices(scope());
    const Invoice erika = createInvoice(10.0);
    const Invoice hans = await(invoices.createInvoice(
        invoiceOf(customerNamed(QStringLiteral("Hans"), QStringLiteral("Beispiel"), QStringLiteral("Hamburg")), 20.0,
                  Clock::now()),
        false, false));

    // The numbers are expected in the order of the list, not just as a set.
    struct Search
    {
        QString text;
        QStringList numbers;
    };
    // Every word has to match, but each may match a different field: Hans by name and Hamburg by
    // city. A text of blanks counts as no search and lists everything, newest first.
    const QList<Search> searches = {
        {QStringLiteral("Mustermann"), {erika.invoiceNumber}},
        {QStringLiteral("Hans Hamburg"), {hans.invoiceNumber}},
        {QStringLiteral("Hans Berlin"), {}},
        {hans.invoiceNumber, {hans.invoiceNumber}},
        {QStringLiteral("   "), {hans.invoiceNumber, erika.invoiceNumber}},
    };
    for (const Search &search : searches) {
        const auto page = await(invoices.queryInvoices(search.text, 0));
        QStringList numbers;
        for (const Invoice &invoice : page.second)
            numbers << invoice.invoiceNumber;
        EXPECT_EQ(numbers, search.numbers) << search.text.toStdString();
        // The first value is the total of matches. It equals the page's length here because two
        // invoices fit on the first page.
        EXPECT_EQ(page.first, search.numbers.size()) << search.text.toStdString();
    }
}

TEST_F(InvoiceTest, ThePeriodListTakesLocalInvoicesOfTheInstantsAcrossTheYearBoundary)
{
    const int year = QDate::currentDate().year();
    ScopedClock clock(berlin(year, 2, 1), kBerlin);
    // Made out of date order, so the list's order by number shows.
    const Invoice midJanuary = createInvoice(30.0, berlin(year, 1, 15));
    // Half past midnight in Berlin is still 31 December in UTC; the invoice belongs to January
    // only if instants are compared.
    const Invoice newYearsNight = createInvoice(20.0, berlin(year, 1, 1, 0, 30));
    const Invoice oldYearsNight = createInvoice(10.0, berlin(year - 1, 12, 31, 23, 30));
    const Invoice cancelled = createInvoice(40.0, berlin(year, 1, 10));
    AppwriteInvoiceRepository invoices(scope());
    await(invoices.stornoInvoice(await(invoices.getInvoiceById(cancelled.id))));
    auto service = std::make_shared<ServiceNumbering>();
    // Dated inside the period but numbered by the service, so the list has to leave it out.
    await(AppwriteInvoiceRepository(scope(), service)
              .createInvoice(
                  invoiceOf(customerNamed(QStringLiteral("Hans"), QStringLiteral("Beispiel")), 5.0, berlin(year, 1, 5)),
                  false, false));

    const auto numbersOf = [](const QList<Invoice> &list) {
        QStringList numbers;
        for (const Invoice &invoice : list)
            numbers << invoice.invoiceNumber;
        return numbers;
    };
    const QDateTime from = berlin(year, 1, 1, 0, 0);
    const QDateTime to = berlin(year, 1, 31, 23, 59);
    // Sorted by number, the order of creation. By date, New Year's night would come before
    // mid-January.
    EXPECT_EQ(numbersOf(await(invoices.listInvoicesInDateRange(from, to, false))),
              (QStringList{midJanuary.invoiceNumber, newYearsNight.invoiceNumber}));
    // The last argument lets the cancelled invoice in as well.
    EXPECT_EQ(numbersOf(await(invoices.listInvoicesInDateRange(from, to, true))),
              (QStringList{midJanuary.invoiceNumber, newYearsNight.invoiceNumber, cancelled.invoiceNumber}));
    EXPECT_FALSE(numbersOf(await(invoices.listInvoicesInDateRange(from.addYears(-1), to, false)))
                     .contains(QStringLiteral("RE0001")));
    // Starting one day earlier takes in the invoice of 31 December, 23:30, so it was the period's
    // start that kept it out before.
    EXPECT_TRUE(numbersOf(await(invoices.listInvoicesInDateRange(from.addDays(-1), to, false)))
                    .contains(oldYearsNight.invoiceNumber));
}

TEST_F(InvoiceTest, JobInvoicesOpenInvoicesAndOverviewsAreListedWhole)
{
    AppwriteInvoiceRepository invoices(scope());
    Invoice forJob = invoiceOf(customerNamed(QStringLiteral("Erika"), QStringLiteral("Mustermann")), 10.0,
                               Clock::now().addDays(-2));
    // The job searched for below is the second of the two, so a match on the first id alone would
    // miss it.
    forJob.jobIds = QStringList{QStringLiteral("auftrag1"), QStringLiteral("auftrag2")};
    const Invoice jobInvoice = await(invoices.createInvoice(forJob, false, false));
    const Invoice closed = createInvoice(20.0, Clock::now().addDays(-1));
    await(invoices.closeInvoice(closed.id));
    const Invoice open = createInvoice(30.0);

    const QList<Invoice> ofJob = await(invoices.listAllJobInvoices(QStringLiteral("auftrag2")));
    ASSERT_EQ(ofJob.size(), 1);
    EXPECT_EQ(ofJob.first().id, jobInvoice.id);
    EXPECT_EQ(ofJob.first().open, true);

    QStringList openIds;
    for (const Invoice &invoice : await(invoices.listAllOpenInvoices()))
        openIds << invoice.id;
    // The closed invoice is gone and the rest are sorted by date, newest first: today before two
    // days ago.
    EXPECT_EQ(openIds, (QStringList{open.id, jobInvoice.id}));

    const QList<InvoiceOverview> overviews = await(invoices.listAllInvoiceOverviews());
    // The overviews keep the closed invoice, which the open list leaves out.
    ASSERT_EQ(overviews.size(), 3);
    EXPECT_EQ(overviews.first().localId, open.id) << "newest first";
    EXPECT_EQ(overviews.first().contactName, QStringLiteral("Mustermann, Erika"));
}

TEST_F(InvoiceTest, TheStreamReportsInvoicesAndReloadsOnPaymentsAndMarkers)
{
    AppwriteInvoiceRepository invoices(scope());
    InvoiceStream *stream = invoices.invoice();
    // Holds one entry per signal. An empty one means that something other than an invoice changed.
    std::vector<std::optional<Invoice>> seen;
    QObject::connect(stream, &RecordStreamBase::changed, stream, [&] { seen.push_back(stream->latest()); });

    // The subscription is up once a change of ours comes through.
    int probes = 0;
    // There is no signal for a running subscription, so payments are written until one of them is
    // reported. At most 20 are written, and the wait ends after ten seconds.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (!seen.empty())
                return true;
            if (probes++ < 20)
                addDocument(payments(), InvoiceEntity::paymentToJson({Clock::now(), 1.0, u"probe"_s, std::nullopt}));
            return false;
        },
        10000));
    const Invoice created = createInvoice(10.0);
    ASSERT_TRUE(testing::waitUntil([&] { return stream->latest() && stream->latest()->id == created.id; }));
    // Drops the probes and the new invoice, so the indexes below count only what the next payment
    // sets off.
    seen.clear();

    // The close flag makes this two writes, a payment and an open marker, and each has to be
    // reported.
    await(invoices.addInvoicePayment({Clock::now(), 1.0, created.id, std::nullopt}, true));
    ASSERT_TRUE(testing::waitUntil([&] { return seen.size() >= 2; }));
    EXPECT_FALSE(seen[0]) << "a payment is no invoice, only a reason to reload";
    EXPECT_FALSE(seen[1]) << "nor is an open marker";
    EXPECT_EQ(stream->channels().size(), 3);
}

} // namespace
} // namespace corvalind
