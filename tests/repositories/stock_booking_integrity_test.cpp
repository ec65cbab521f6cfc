// Stock pieces, places and loaners each on at most one job or invoice, against the local server: saves of
// several devices at once, two jobs after one place, and deleting a job whose records moved on.

#include "invoice_fixture.h"
#include "support/job_samples.h"

#include "app/forwarding_proxy.h"
#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/back_office.h"
#include "repositories/common/failures.h"
#include "repositories/common/kept_undos.h"
#include "repositories/common/user_message.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "server/functions/back_office/booking_support.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"
#include "server/storage/bulk_writer.h"
#include "server/storage/document_storage.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"

#include <QDate>
#include <QSemaphore>

#include <map>
#include <variant>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// What one save ended with: the stored record, or the text the user was shown.
template <class Record>
using Outcome = std::variant<Record, QString>;

// A device of the shop whose requests pass a link that the test sees each of before the server does.
struct LinkedDevice
{
    explicit LinkedDevice(TestServer &server)
        : link(server.port())
        , client([&] {
            appwrite::ClientSettings settings = server.clientSettings();
            settings.endpoint = link.endpoint();
            return settings;
        }())
    { }
    ForwardingProxy link;
    appwrite::Client client;
};

// Holds the writes of the shop's database as a running restore does, until released: every write meanwhile is
// refused at once with 503 "store busy". On SQLite the hold of the bulk writer's store, on PostgreSQL the lock a
// restore holds on the database.
QCoro::Task<> holdWrites(server::CorvalindServer *backend, std::string databaseId, std::shared_ptr<QSemaphore> held,
                         std::shared_ptr<QSemaphore> released)
{
    server::DocumentStorage *storage = &backend->storage();
    // Named: GCC 12 destroys a lambda made inside the awaited expression twice.
    auto holding = backend->bulkWriter().run([storage, databaseId, held, released] {
        const server::StoreConnection connection = storage->storeConnection();
        if (server::PgDatabase *const *pg = std::get_if<server::PgDatabase *>(&connection)) {
            const std::vector<server::SqlValue> key{server::PgDocumentStore::kWriteHoldClass,
                                                    QString::fromStdString(databaseId)};
            (*pg)->query("SELECT pg_advisory_lock($1::integer, hashtext($2))", key);
            held->release();
            released->acquire();
            (*pg)->query("SELECT pg_advisory_unlock($1::integer, hashtext($2))", key);
            return;
        }
        storage->holdWrites(databaseId, server::back_office::shopTurnKey(databaseId));
        held->release();
        released->acquire();
        storage->endHold(databaseId);
    });
    co_await holding;
}

class RestoreHold
{
public:
    RestoreHold(server::CorvalindServer &backend, const QString &databaseId)
        : m_holding(holdWrites(&backend, databaseId.toStdString(), m_held, m_released))
    {
        m_held->acquire();
    }
    ~RestoreHold() { release(); }
    RestoreHold(const RestoreHold &) = delete;
    RestoreHold &operator=(const RestoreHold &) = delete;

    void release()
    {
        if (!m_holding)
            return;
        m_released->release();
        await(std::move(*m_holding));
        m_holding.reset();
    }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_released = std::make_shared<QSemaphore>();
    std::optional<QCoro::Task<>> m_holding;
};

bool writesInto(const ProxiedRequest &request, const char *collection)
{
    return request.method != "GET" && request.target.contains(QByteArray("/collections/") + collection + "/documents");
}

template <class Record>
QCoro::Task<Outcome<Record>> outcomeOf(QCoro::Task<Record> save)
{
    QString refusal;
    try {
        co_return co_await std::move(save);
    } catch (const UserMessage &message) {
        refusal = message.message();
    } catch (const std::exception &error) {
        refusal = u"kein Hinweis für den Nutzer: "_s + QString::fromUtf8(error.what());
    }
    co_return refusal;
}

class StockBookingIntegrityTest : public InvoiceTest
{
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        writeStore(Json{{"jobNumber", 23000}});
        m_jobs = std::make_unique<AppwriteJobRepository>(scope());
        m_places = std::make_unique<AppwriteStoragePlaceRepository>(scope());
        m_loaners = std::make_unique<AppwriteLoanerRepository>(scope());
        m_parts = std::make_unique<AppwritePartRepository>(scope());
        m_inRepair = await(AppwriteStatusRepository(scope()).createStatus({.name = u"In Reparatur"_s, .index = 0}));
        m_place = createPlace(1, u"A1"_s);
        m_loaner = createLoaner(u"Leihhandy 1"_s);
    }

    // A delivery of one new product; its pieces' ids.
    QStringList deliver(const QString &name, qint64 count, bool serial)
    {
        Part product;
        product.name = name;
        product.warnAt = 0;
        product.useSerial = serial;
        Delivery delivery;
        delivery.parts = {product};
        delivery.counts = {count};
        delivery.supplier = u"Teilehandel"_s;
        delivery.deliveryNoteNumber = u"LS-"_s + name;
        const DeliveryResult result = await(m_parts->createDelivery(delivery));
        m_products << result.parts.first();
        QStringList ids;
        for (const IndividualPart &piece : result.pieces)
            ids << piece.id;
        return ids;
    }

    Job jobWith(const QStringList &pieces) const
    {
        Job job = iphoneJob(m_inRepair);
        job.usedParts = pieces;
        return job;
    }

    Job withPlaceAndLoaner(Job job) const
    {
        job.storagePlaceId = m_place.id;
        job.storage = m_place.name;
        job.loanerID = m_loaner.id;
        return job;
    }

    static Customer customer()
    {
        Customer customer = customerNamed(u"Erika"_s, u"Muster"_s);
        customer.id = u"kunde-1"_s;
        return customer;
    }

    QCoro::Task<Job> createJob(AppwriteJobRepository &jobs, Job job)
    {
        return jobs.createJob(std::move(job), customer(), std::nullopt, u"Lena"_s, m_store);
    }
    Job create(Job job) { return await(createJob(*m_jobs, std::move(job))); }

    // An invoice selling the pieces by id and, when `byCount` is given, that many pieces of the product.
    static Invoice invoiceSelling(const QStringList &pieces, const std::optional<std::pair<Part, double>> &byCount)
    {
        Invoice invoice = invoiceOf(customer(), 49.90, Clock::now());
        invoice.positions.first().partId = pieces;
        if (byCount) {
            InvoicePosition line = invoice.positions.first();
            line.partId.clear();
            line.product = byCount->first;
            line.count = byCount->second;
            invoice.positions << line;
        }
        return invoice;
    }

    QList<IndividualPart> allPieces() { return await(m_parts->listAllIndividualParts()); }
    QStringList piecesOn(const QString &target)
    {
        QStringList ids;
        for (const IndividualPart &piece : allPieces()) {
            if (piece.used && piece.targetId == target)
                ids << piece.id;
        }
        ids.sort();
        return ids;
    }
    std::unique_ptr<LinkedDevice> deviceOnLink()
    {
        auto device = std::make_unique<LinkedDevice>(server());
        await(appwrite::Account(device->client).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
        return device;
    }
    qint64 stockOf(const Part &product) { return await(m_parts->listPartsById({product.id})).first().availableCount; }
    static QList<KeptUndo> keptPieceReturns(const QString &storeId) { return unsavedInvoicePieces().kept(storeId); }
    Json piece(const QString &id)
    {
        return await(appwrite::Databases(client()).getDocument(
            shop().databaseId, QString::fromLatin1(backend_ids::collection::kPieces), id));
    }
    bool jobExists(const QString &id)
    {
        try {
            await(m_jobs->getJobById(id));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    qint64 newJobsThisMonth()
    {
        const StatisticDocument figures = await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
        return figures.newJobs.value(QDate::currentDate().month() - 1);
    }

    // The stock each product stores is the number of its pieces in stock.
    void expectTrueStock()
    {
        const QList<IndividualPart> pieces = allPieces();
        for (const Part &stored : await(m_parts->listPartsById(idsOf(m_products)))) {
            qint64 inStock = 0;
            for (const IndividualPart &piece : pieces)
                inStock += piece.partInfoId == stored.id && !piece.used ? 1 : 0;
            EXPECT_EQ(stored.availableCount, inStock) << stored.name.toStdString();
        }
    }
    static QStringList idsOf(const QList<Part> &parts)
    {
        QStringList ids;
        for (const Part &part : parts)
            ids << part.id;
        return ids;
    }

    Store m_store;
    std::unique_ptr<AppwriteJobRepository> m_jobs;
    std::unique_ptr<AppwriteStoragePlaceRepository> m_places;
    std::unique_ptr<AppwriteLoanerRepository> m_loaners;
    std::unique_ptr<AppwritePartRepository> m_parts;
    QList<Part> m_products;
    Status m_inRepair;
    StoragePlace m_place;
    Loaner m_loaner;
};

bool isRefusalOfPiece(const QString &text)
{
    return text.startsWith(u"Produkt mit der ID "_s) && text.endsWith(u" nicht verfügbar"_s);
}

TEST_F(StockBookingIntegrityTest, SixteenSavesAtOnceBookNoPieceTwice)
{
    // 40 pieces with serial numbers and 10 sold by count. Every save wants six serial pieces, each window
    // overlapping its neighbours'; every invoice also wants three of the pieces sold by count (24 for 10).
    const QStringList serial = deliver(u"Display"_s, 40, true);
    const QStringList cables = deliver(u"Kabel"_s, 10, false);
    const Part cable = m_products.last();
    const auto window = [&serial](int save) { return serial.mid((save * 5) % 36, 6); };

    auto otherDevice = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteJobRepository otherJobs(scopeOf(*otherDevice));
    AppwriteInvoiceRepository invoices(scope());
    AppwriteInvoiceRepository otherInvoices(scopeOf(*otherDevice));
    std::vector<QCoro::Task<Outcome<Job>>> jobSaves;
    std::vector<QCoro::Task<Outcome<Invoice>>> invoiceSaves;
    QList<QStringList> invoiceWindows;
    for (int save = 0; save < 16; ++save) {
        const bool here = save % 4 < 2;
        if (save % 2 == 0)
            jobSaves.push_back(outcomeOf(createJob(here ? *m_jobs : otherJobs, jobWith(window(save)))));
        else {
            invoiceWindows << window(save);
            invoiceSaves.push_back(
                outcomeOf((here ? invoices : otherInvoices)
                              .createInvoice(invoiceSelling(window(save), {{cable, 3.0}}), false, false)));
        }
    }

    // Who claims each piece: the saved jobs by their pieces, the saved invoices by the pieces of their lines.
    std::map<QString, QStringList> claims;
    int saved = 0;
    for (QCoro::Task<Outcome<Job>> &save : jobSaves) {
        const Outcome<Job> outcome = await(std::move(save));
        if (const QString *refusal = std::get_if<QString>(&outcome)) {
            EXPECT_TRUE(isRefusalOfPiece(*refusal)) << refusal->toStdString();
            continue;
        }
        const Job &job = std::get<Job>(outcome);
        ++saved;
        for (const QString &id : await(m_jobs->getJobById(job.id)).usedParts)
            claims[id] << job.id;
    }
    QStringList savedInvoices;
    for (std::size_t i = 0; i < invoiceSaves.size(); ++i) {
        const Outcome<Invoice> outcome = await(std::move(invoiceSaves[i]));
        if (const QString *refusal = std::get_if<QString>(&outcome)) {
            EXPECT_TRUE(isRefusalOfPiece(*refusal)) << refusal->toStdString();
            continue;
        }
        const Invoice &invoice = std::get<Invoice>(outcome);
        ++saved;
        savedInvoices << invoice.id;
        for (const QString &id : invoiceWindows.at(qsizetype(i)))
            claims[id] << invoice.id;
    }
    EXPECT_GE(saved, 4) << "the windows leave room for every fourth save at least";

    for (const auto &[id, claimants] : claims) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(claimants.size(), 1) << "claimed by " << claimants.join(u", "_s).toStdString();
        const Json stored = piece(id);
        EXPECT_EQ(stored.value("used", false), true);
        EXPECT_EQ(jsonString(stored, "targetId"), claimants.first());
    }
    // A piece is used only for a record that claims it; the ones sold by count belong to saved invoices, at
    // most three each, and the stock ran out before the wishes did.
    std::map<QString, int> byCount;
    for (const IndividualPart &piece : allPieces()) {
        if (!piece.used)
            continue;
        if (cables.contains(piece.id)) {
            EXPECT_TRUE(savedInvoices.contains(piece.targetId.value_or(QString()))) << piece.id.toStdString();
            ++byCount[piece.targetId.value_or(QString())];
        } else {
            EXPECT_TRUE(claims.contains(piece.id)) << piece.id.toStdString() << " is used for nothing that claims it";
        }
    }
    int cablesSold = 0;
    for (const auto &[invoice, count] : byCount) {
        EXPECT_LE(count, 3) << invoice.toStdString();
        cablesSold += count;
    }
    EXPECT_EQ(cablesSold, std::min<qsizetype>(10, 3 * savedInvoices.size()));
    expectTrueStock();
}

TEST_F(StockBookingIntegrityTest, TwoJobsRacingForOnePlaceAndLoanerLeaveItWithOne)
{
    auto otherDevice = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteJobRepository otherJobs(scopeOf(*otherDevice));
    QCoro::Task<Outcome<Job>> first = outcomeOf(createJob(*m_jobs, withPlaceAndLoaner(jobWith({}))));
    QCoro::Task<Outcome<Job>> second = outcomeOf(createJob(otherJobs, withPlaceAndLoaner(jobWith({}))));
    const Outcome<Job> outcomes[] = {await(std::move(first)), await(std::move(second))};

    std::optional<Job> holder;
    QStringList refusals;
    for (const Outcome<Job> &outcome : outcomes) {
        if (const Job *job = std::get_if<Job>(&outcome))
            holder = *job;
        else
            refusals << std::get<QString>(outcome);
    }
    ASSERT_TRUE(holder.has_value()) << "neither job was saved: " << refusals.join(u" | "_s).toStdString();
    ASSERT_EQ(refusals.size(), 1) << "both jobs were told they hold the place";
    EXPECT_EQ(refusals.first(), u"Das Lagerfach A1 ist bereits Auftrag "_s + holder->number + u" zugeordnet."_s);
    EXPECT_EQ(await(m_places->getStoragePlaceById(m_place.id)).jobID, holder->id);
    const Loaner loaner = await(m_loaners->getLoanerById(m_loaner.id));
    EXPECT_EQ(loaner.jobID, holder->id);
    EXPECT_TRUE(loaner.issued);
    EXPECT_EQ(await(m_jobs->queryJobs(QString(), true)).first, 1) << "the refused job is not left behind";

    // A loaner alone, handed out already: the new job is refused and the holder keeps it.
    Job wantsLoaner = jobWith({});
    wantsLoaner.loanerID = m_loaner.id;
    try {
        create(wantsLoaner);
        ADD_FAILURE() << "a second job took the loaner";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(),
                  u"Das Leihgerät Leihhandy 1 ist bereits Auftrag "_s + holder->number + u" zugeordnet."_s);
    }
    EXPECT_EQ(await(m_loaners->getLoanerById(m_loaner.id)).jobID, holder->id);
}

TEST_F(StockBookingIntegrityTest, DeletingAJobLeavesWhatAnotherJobNowHolds)
{
    const QStringList pieces = deliver(u"Akku"_s, 3, true);
    const Job stale = create(withPlaceAndLoaner(jobWith(pieces.mid(0, 2))));
    // The job gives up its second piece, its place and its loaner on another device; another job takes them.
    Job trimmed = stale;
    trimmed.usedParts = pieces.mid(0, 1);
    trimmed.storagePlaceId.reset();
    trimmed.storage.clear();
    trimmed.loanerID.clear();
    await(m_jobs->updateJob(
        trimmed, JobUpdate{.worker = u"Lena"_s, .previous = stale, .customer = customer(), .store = m_store}));
    const Job other = create(withPlaceAndLoaner(jobWith(pieces.mid(1, 1))));

    // This device still shows the job as it was, and deletes it.
    const qint64 jobsBefore = newJobsThisMonth();
    await(m_jobs->deleteJob(stale, u"Lena"_s));
    EXPECT_FALSE(jobExists(stale.id));
    EXPECT_EQ(piece(pieces[0]).value("used", true), false) << "its own piece goes back to stock";
    EXPECT_EQ(piece(pieces[1]).value("used", false), true);
    EXPECT_EQ(jsonString(piece(pieces[1]), "targetId"), other.id);
    EXPECT_EQ(await(m_places->getStoragePlaceById(m_place.id)).jobID, other.id);
    EXPECT_EQ(await(m_loaners->getLoanerById(m_loaner.id)).jobID, other.id);
    EXPECT_EQ(newJobsThisMonth(), jobsBefore - 1);
    expectTrueStock();
}

TEST_F(StockBookingIntegrityTest, ADeleteThatFailsOrLosesItsAnswerIsFinishedByItsRetry)
{
    const QStringList pieces = deliver(u"Akku"_s, 2, true);
    const Job job = create(withPlaceAndLoaner(jobWith(pieces)));
    const qint64 jobsBefore = newJobsThisMonth();

    // A write failing halfway: nothing is given back while the job still exists.
    server().backend().databases().failNextWrite(backend_ids::collection::kPieces);
    EXPECT_ANY_THROW(await(m_jobs->deleteJob(job, u"Lena"_s)));
    EXPECT_TRUE(jobExists(job.id));
    for (const QString &id : pieces)
        EXPECT_EQ(piece(id).value("used", false), true);
    EXPECT_EQ(await(m_places->getStoragePlaceById(m_place.id)).jobID, job.id);
    EXPECT_EQ(newJobsThisMonth(), jobsBefore);

    // On a link that breaks after the back office deleted the job, the answer never arrives: the user sees a
    // failure and presses delete again, which finishes the figures the first attempt never reached.
    const std::unique_ptr<LinkedDevice> device = deviceOnLink();
    AppwriteJobRepository jobs(scopeOf(device->client));
    device->link.loseAnswersOf([](const ProxiedRequest &request) { return request.target.contains("/executions"); });
    EXPECT_ANY_THROW(await(jobs.deleteJob(job, u"Lena"_s)));
    EXPECT_FALSE(jobExists(job.id));
    EXPECT_EQ(newJobsThisMonth(), jobsBefore);
    device->link.loseAnswersOf({});
    await(jobs.deleteJob(job, u"Lena"_s));
    for (const QString &id : pieces)
        EXPECT_EQ(piece(id).value("used", true), false);
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_place.id)).isFree());
    EXPECT_FALSE(await(m_loaners->getLoanerById(m_loaner.id)).isLinked());
    EXPECT_EQ(newJobsThisMonth(), jobsBefore - 1);
    expectTrueStock();

    // Another device still showing the job is told its delete did not happen, and counts nothing.
    EXPECT_THROW(await(m_jobs->deleteJob(job, u"Lena"_s)), NotFoundError);
    EXPECT_EQ(newJobsThisMonth(), jobsBefore - 1) << "counted once";
}

TEST_F(StockBookingIntegrityTest, AnInvoiceBookingIsWholeAndARepeatBooksNothingAgain)
{
    const QStringList serial = deliver(u"Display"_s, 3, true);
    const QStringList cables = deliver(u"Kabel"_s, 5, false);
    const Part cable = m_products.last();
    const Job job = create(jobWith(serial.mid(2, 1)));

    // One piece is on a job: the whole invoice booking is refused, in German, and books nothing.
    const InvoicePieces refused{
        .invoiceId = u"rechnung-1"_s, .invoiceNumber = u"1001"_s, .pieces = serial, .counts = {{cable.id, 2}}};
    try {
        await(m_parts->bookForInvoice(refused));
        ADD_FAILURE() << "a piece on a job was sold";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), u"Produkt mit der ID "_s + serial[2] + u" nicht verfügbar"_s);
    }
    for (const QString &id : serial.mid(0, 2) + cables)
        EXPECT_EQ(piece(id).value("used", true), false);
    EXPECT_EQ(jsonString(piece(serial[2]), "targetId"), job.id);

    // Booked, then booked again after a lost answer: the same pieces, nothing more. Two lines of one product
    // add up.
    const InvoicePieces booking{.invoiceId = u"rechnung-1"_s,
                                .invoiceNumber = u"1001"_s,
                                .pieces = serial.mid(0, 2),
                                .counts = {{cable.id, 2}, {cable.id, 1}}};
    const QStringList booked = await(m_parts->bookForInvoice(booking));
    EXPECT_EQ(booked.size(), 5);
    const QStringList again = await(m_parts->bookForInvoice(booking));
    EXPECT_EQ(QSet<QString>(again.cbegin(), again.cend()), QSet<QString>(booked.cbegin(), booked.cend()));
    int cablesSold = 0;
    for (const QString &id : cables)
        cablesSold += piece(id).value("used", false) ? 1 : 0;
    EXPECT_EQ(cablesSold, 3);
    const Json sold = piece(serial[0]);
    EXPECT_EQ(jsonString(sold, "targetId"), u"rechnung-1"_s);
    EXPECT_EQ(jsonString(sold, "targetNumber"), u"1001"_s);
    EXPECT_EQ(sold.value("jobTarget", true), false);
    expectTrueStock();
}

TEST_F(StockBookingIntegrityTest, MalformedInvoiceBookingsAreRefusedBeforeAnythingIsWritten)
{
    const QStringList serial = deliver(u"Display"_s, 1, true);
    deliver(u"Kabel"_s, 1, false);
    const QString cable = m_products.last().id;
    QStringList many = serial;
    for (int i = 0; i < 5000; ++i)
        many << u"teil-%1"_s.arg(i);
    const Json valid{{"storeID", shop().storeId.toStdString()},
                     {"action", "bookForInvoice"},
                     {"invoiceID", "rechnung-1"},
                     {"invoiceNumber", "1001"},
                     {"pieces", toJson(serial)},
                     {"products", Json::array({Json{{"id", cable.toStdString()}, {"count", 1}}})}};
    const auto counted = [&cable](const Json &count) {
        return Json::array({Json{{"id", cable.toStdString()}, {"count", count}}});
    };
    const struct
    {
        const char *what;
        const char *key;
        Json value;
    } cases[] = {
        {"no invoice", "invoiceID", Json()},
        {"an invoice id that is no id", "invoiceID", "../rechnung"},
        {"a number too long", "invoiceNumber", std::string(65, '9')},
        {"too many pieces", "pieces", toJson(many)},
        {"a piece that is no text", "pieces", Json::array({42})},
        {"products that are no list", "products", Json::object()},
        {"a count below zero", "products", counted(-1)},
        {"a count with a fraction", "products", counted(1.5)},
        {"more than 5000 by count", "products", counted(5001)},
        {"a product without id", "products", Json::array({Json{{"count", 1}}})},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        Json body = valid;
        body[entry.key] = entry.value;
        expectBookingRefused(body);
        for (const IndividualPart &piece : allPieces())
            EXPECT_FALSE(piece.used);
    }
    EXPECT_EQ(await(runBackOffice(scope(), valid)).at("pieces").at("booked").size(), 2u) << "the valid body books";
}

// The invoice's document is refused while a restore starts on the shop, and so is giving back its pieces: the
// user is told the save failed, the pieces stay booked only while the restore runs, and are in stock again once
// the server takes writes.
TEST_F(StockBookingIntegrityTest, PiecesARestoreKeptOnAnUnsavedInvoiceAreGivenBackWhenItEnds)
{
    const QStringList displays = deliver(u"Display"_s, 3, true);
    unsavedInvoicePieces().setBackoff({.first = 20ms, .firstWhenFull = 20ms, .cap = 200ms});
    const std::unique_ptr<LinkedDevice> device = deviceOnLink();
    std::optional<RestoreHold> restore;
    device->link.setGate([&](const ProxiedRequest &request, ForwardingProxy::Release release) {
        if (!restore && writesInto(request, backend_ids::collection::kInvoices))
            restore.emplace(server().backend(), shop().databaseId);
        release();
    });
    AppwriteInvoiceRepository invoices(scopeOf(device->client));
    Invoice invoice = invoiceSelling(displays.mid(0, 2), std::nullopt);
    invoice.id = u"rechnung-1"_s; // named when the editor opens

    EXPECT_THROW(await(invoices.createInvoice(invoice, false, false)), ServerBusy) << "told as today";
    ASSERT_TRUE(restore) << "the restore began at the invoice's document";
    EXPECT_EQ(keptPieceReturns(shop().storeId).size(), 1) << "the refused return is kept";
    for (const QString &id : displays.mid(0, 2))
        EXPECT_EQ(jsonString(piece(id), "targetId"), invoice.id) << "booked while the restore runs";

    restore->release();
    EXPECT_TRUE(waitUntil([&] { return keptPieceReturns(shop().storeId).isEmpty(); })) << "never given back";
    EXPECT_EQ(countDocuments(QString::fromLatin1(backend_ids::collection::kInvoices)), 0);
    EXPECT_TRUE(piecesOn(invoice.id).isEmpty()) << "no piece on an invoice that does not exist";
    EXPECT_EQ(stockOf(m_products.first()), 3) << "the stock as before the save";
    expectTrueStock();
    unsavedInvoicePieces().setBackoff({});
}

// Giving back lands on the server but its answer is lost, and another device sells a piece that came back before the
// kept return runs again: running again frees only what the unsaved invoice still holds, never the other sale.
TEST_F(StockBookingIntegrityTest, AKeptReturnWhoseAnswerWasLostFreesNothingTwice)
{
    const QStringList displays = deliver(u"Display"_s, 3, true);
    unsavedInvoicePieces().setBackoff({.first = 20ms, .firstWhenFull = 20ms, .cap = 200ms});
    const std::unique_ptr<LinkedDevice> device = deviceOnLink();
    bool linkBreaks = false;
    device->link.setGate([&](const ProxiedRequest &request, ForwardingProxy::Release release) {
        if (!linkBreaks && writesInto(request, backend_ids::collection::kInvoices)) {
            server().backend().databases().failNextWrite(backend_ids::collection::kInvoices);
            linkBreaks = true;
        }
        release();
    });
    device->link.loseAnswersOf([&](const ProxiedRequest &request) {
        return linkBreaks && writesInto(request, backend_ids::collection::kPieces);
    });
    AppwriteInvoiceRepository invoices(scopeOf(device->client));
    Invoice unsaved = invoiceSelling(displays.mid(0, 2), std::nullopt);
    unsaved.id = u"rechnung-1"_s;

    {
        // No retry runs until the other device has sold the piece the lost write gave back.
        const KeptUndos::Hold meanwhile = unsavedInvoicePieces().hold(shop().storeId, unsaved.id);
        EXPECT_ANY_THROW(await(invoices.createInvoice(unsaved, false, false)));
        ASSERT_EQ(keptPieceReturns(shop().storeId).size(), 1);
        ASSERT_EQ(piece(displays[0]).value("used", true), false) << "the lost write landed";
        Invoice sale = invoiceSelling(displays.mid(0, 1), std::nullopt);
        sale.id = u"rechnung-2"_s;
        await(AppwriteInvoiceRepository(scope()).createInvoice(sale, false, false));
        linkBreaks = false;
    }

    EXPECT_TRUE(waitUntil([&] { return keptPieceReturns(shop().storeId).isEmpty(); })) << "never given back";
    EXPECT_TRUE(piecesOn(unsaved.id).isEmpty()) << "no piece on an invoice that does not exist";
    EXPECT_EQ(piecesOn(u"rechnung-2"_s), displays.mid(0, 1)) << "the other sale keeps its piece";
    EXPECT_EQ(stockOf(m_products.first()), 2);
    expectTrueStock();
    unsavedInvoicePieces().setBackoff({});
}

} // namespace
} // namespace corvalind::testing
