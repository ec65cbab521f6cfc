/*
 * These tests run the part repository against a live local Appwrite server and check both the
 * records it returns and the documents it leaves behind. A typical test brings products in through
 * deliver(), books, edits or deletes through the repository, then reads the stored documents with
 * a separate Databases call, so a wrong write cannot hide behind a matching wrong read. Three
 * figures have to agree throughout: the unused pieces in the pieces collection, the availableCount
 * stored on the product, and the warning count in the statistics document. Two concurrency tests
 * add a second signed-in client, one of them behind a delaying relay, to check that the stored
 * count still ends up equal to the real stock.
 */
#include "store_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "repositories/common/user_message.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/part_repository/entities/individual_part_entity.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include <set>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using appwrite::Query;
using testing::await;
using testing::StoreTest;

// The ids are constants of the code under test, converted because the backend calls here take
// QString.
QString products() { return QString::fromLatin1(PartRecords::collectionId); }
QString pieces() { return QString::fromLatin1(AppwritePartRepository::kPiecesCollectionId); }
QString taxRates() { return QString::fromLatin1(AppwritePartRepository::kTaxRatesCollectionId); }

// The product has no id, which is what makes a delivery create a document for it. warnAt decides
// the status the tests expect: 0 pieces is notAvailable, 1 up to and including warnAt is warning,
// more is available. With warnAt 3, 2 pieces warn and 4 do not.
Part newProduct(const QString &number, qint64 warnAt = 1, bool service = false)
{
    Part part;
    part.partNumber = number;
    part.name = u"Teil "_s + number;
    part.warnAt = warnAt;
    part.service = service;
    part.priceBruttoB2C = 59.9;
    part.priceNettoB2B = 42.0;
    return part;
}

// Keeps the order of the list, so a comparison also checks the sequence of the pieces.
QStringList idsOf(const QList<IndividualPart> &list)
{
    QStringList ids;
    for (const IndividualPart &piece : list)
        ids << piece.id;
    return ids;
}

// A relay to the local server that holds each request of its clients back for a while: a device on a slow
// line. It tells which request it is passing on, so a test can act at a chosen step of that device's work.
class SlowLink : public QObject
{
    Q_OBJECT
public:
    // Listening starts in the constructor, so endpoint() can be used as soon as the object exists.
    // The delay applies to what clients send; answers go back at once.
    SlowLink(quint16 target, int delayMs)
        : m_target(target)
        , m_delayMs(delayMs)
    {
        // Without a port argument the system picks a free one, which keeps parallel test runs from
        // colliding. endpoint() reads that port back.
        m_listener.listen(QHostAddress::LocalHost);
        connect(&m_listener, &QTcpServer::newConnection, this, &SlowLink::accept);
    }
    QString endpoint() const { return u"http://127.0.0.1:%1/v1"_s.arg(m_listener.serverPort()); }

Q_SIGNALS:
    // Emitted after the delay and directly before the bytes go to the server, so a directly
    // connected slot runs while the server has not yet seen the request. The argument is a chunk
    // as it was read from the socket, not a parsed request. The signal is also why this source
    // includes its own moc output at the end.
    void passing(const QByteArray &request);

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *inbound = m_listener.nextPendingConnection()) {
            // As a child of the inbound socket, the outbound one is destroyed with it and needs no
            // cleanup of its own.
            auto *outbound = new QTcpSocket(inbound);
            outbound->connectToHost(QHostAddress::LocalHost, m_target);
            connect(inbound, &QTcpSocket::readyRead, outbound, [this, inbound, outbound] {
                const QByteArray data = inbound->readAll();
                // The outbound socket is the timer's context: if the connection goes away during
                // the delay, the callback is dropped instead of writing to a deleted socket.
                QTimer::singleShot(m_delayMs, outbound, [this, outbound, data] {
                    Q_EMIT passing(data);
                    outbound->write(data);
                });
            });
            // Answers are passed on without delay, so only the sending half of the line is slow.
            connect(outbound, &QTcpSocket::readyRead, inbound,
                    [inbound, outbound] { inbound->write(outbound->readAll()); });
            // Closing travels from the server to the client: the outbound end closes the inbound
            // one, whose own disconnect then deletes the pair.
            connect(outbound, &QTcpSocket::disconnected, inbound, &QTcpSocket::disconnectFromHost);
            connect(inbound, &QTcpSocket::disconnected, inbound, &QObject::deleteLater);
        }
    }

    QTcpServer m_listener;
    quint16 m_target;
    // Milliseconds added to every chunk a client sends.
    int m_delayMs;
};

// The aliases further down (DeliveryTest, BookingTest and so on) all name this one fixture. They
// give the tests separate suite names while sharing its setup and helpers.
class PartRepositoryTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // scope() comes from the base fixture, so the repository is built after the base setup has
        // run.
        m_repository = std::make_unique<AppwritePartRepository>(scope());
    }
    void TearDown() override
    {
        // The repository goes first, since it was built on the scope that the base fixture is
        // about to tear down.
        m_repository.reset();
        StoreTest::TearDown();
    }

    // Brings `count` new pieces of each product in (a new product first gets its document).
    DeliveryResult deliver(QList<Part> parts, QList<qint64> counts, const QString &note = u"LS-1"_s)
    {
        // parts and counts belong together by position. The dates are fixed and in UTC because
        // tests compare their stored and exported text exactly, for instance
        // 2024-03-01T09:00:00.000Z and 04.03.2024.
        return await(
            m_repository->createDelivery({.parts = std::move(parts),
                                          .counts = std::move(counts),
                                          .supplier = u"Teilehandel Nord"_s,
                                          .deliveryNoteNumber = note,
                                          .orderedOn = QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc()),
                                          .deliveredOn = QDateTime(QDate(2024, 3, 4), QTime(9, 0), QTimeZone::utc())}));
    }
    Json productDocument(const QString &id)
    {
        return await(appwrite::Databases(client()).getDocument(shop().databaseId, products(), id));
    }
    Json pieceDocument(const QString &id)
    {
        return await(appwrite::Databases(client()).getDocument(shop().databaseId, pieces(), id));
    }
    // Counted straight in the backend, not through the repository.
    qint64 inStock(const QString &partId)
    {
        // The answer is the list's total, so one returned row is enough. Such a total stops at
        // 5,000, which makes this helper fit for smaller stocks only.
        const QStringList queries = {Query::equal(u"partInfoId"_s, partId), Query::equal(u"used"_s, false),
                                     Query::limit(1)};
        return await(appwrite::Databases(client()).listDocuments(shop().databaseId, pieces(), queries)).total;
    }
    // The number written on the product, as opposed to inStock(), which counts the pieces
    // themselves. Comparing the two reveals a stale count.
    qint64 storedCount(const QString &partId) { return productDocument(partId)["availableCount"].get<qint64>(); }
    int storedStatus(const QString &partId) { return productDocument(partId)["partStatus"].get<int>(); }
    qint64 warningStatistic()
    {
        // Loads the stored document with a new repository, so the value is what was last written
        // to the backend.
        return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument()).warningParts;
    }
    void spoilWarningStatistic()
    {
        // 99 is a value that none of these tests would produce. If the right number is read later,
        // the statistic must have been recomputed in between.
        await(AppwriteStatisticsRepository(scope()).setStatisticsValue(StatisticsCategory::warningParts, Json(99)));
    }

    // Rebuilt for every test and signed in as the fixture's own client; the concurrency tests
    // create a second repository beside it.
    std::unique_ptr<AppwritePartRepository> m_repository;
};

using DeliveryTest = PartRepositoryTest;

TEST_F(DeliveryTest, PhysicalProductGetsItsPiecesAndAServiceOne)
{
    // Both products ask for 5 pieces, but the service gets a single one, so 5 + 1 = 6 pieces are
    // expected.
    const DeliveryResult result = deliver({newProduct(u"DSP-1"_s, 2), newProduct(u"REP-1"_s, 1, true)}, {5, 5});

    ASSERT_EQ(result.parts.size(), 2);
    const Part &display = result.parts[0];
    const Part &repair = result.parts[1];
    ASSERT_FALSE(display.id.isEmpty());
    ASSERT_FALSE(repair.id.isEmpty());
    ASSERT_EQ(result.pieces.size(), 6);
    // Pieces come back grouped in the order of the products: indexes 0 to 4 belong to the display,
    // index 5 to the repair. Later tests rely on this order when they pick pieces by index.
    for (qsizetype i = 0; i < result.pieces.size(); ++i)
        EXPECT_EQ(result.pieces[i].partInfoId, i < 5 ? display.id : repair.id) << i;

    EXPECT_EQ(display.availableCount, 5);
    // 5 pieces against a warning level of 2.
    EXPECT_EQ(display.partStatus, PartAvailabilityStatus::available);
    EXPECT_EQ(storedCount(display.id), 5);
    EXPECT_EQ(storedCount(repair.id), 1);
    // The product's own count and the number of unused piece documents are checked separately,
    // because they are stored in different collections.
    EXPECT_EQ(inStock(display.id), 5);
    EXPECT_EQ(inStock(repair.id), 1);

    // Each piece keeps the code its label prints; without a PDF there is no note file.
    for (const IndividualPart &piece : result.pieces) {
        const Json stored = pieceDocument(piece.id);
        // The short code is derived from the piece's id, so it can be recomputed here for
        // comparison.
        EXPECT_EQ(stored["short"], shortCodeOf(piece.id).toStdString());
        EXPECT_EQ(stored["deliveryNoteId"], nullptr);
        EXPECT_EQ(stored["supplier"], "Teilehandel Nord");
        EXPECT_EQ(stored["used"], false);
        EXPECT_EQ(stored["orderedOn"], "2024-03-01T09:00:00.000Z");
    }
}

TEST_F(DeliveryTest, ASecondDeliveryCountsTheStockFromThePieces)
{
    // 2 pieces with a warning level of 3 put the product into the warning state, and the statistic
    // counts it.
    const Part part = deliver({newProduct(u"AKKU-2"_s, 3)}, {2}).parts.first();
    EXPECT_EQ(part.partStatus, PartAvailabilityStatus::warning);
    EXPECT_EQ(warningStatistic(), 1);

    // A count on the product that no longer matches its pieces is corrected, not added to.
    await(appwrite::Databases(client()).updateDocument(shop().databaseId, products(), part.id,
                                                       Json{{"availableCount", 40}}));
    // The part passed here already has an id, so the delivery adds pieces to the existing product
    // instead of creating another one.
    const DeliveryResult second = deliver({part}, {2}, u"LS-2"_s);
    // 2 + 2 pieces make 4. Adding to the altered count would have given 42.
    EXPECT_EQ(second.parts.first().availableCount, 4);
    EXPECT_EQ(second.parts.first().partStatus, PartAvailabilityStatus::available);
    EXPECT_EQ(storedCount(part.id), 4);
    // 4 is above the warning level of 3, so the product leaves the statistic again.
    EXPECT_EQ(warningStatistic(), 0);
}

TEST_F(DeliveryTest, DeliveryNoteTravelsWithItsPieces)
{
    const QByteArray pdf = testing::pdfBytes(u"Lieferschein LS-77"_s);
    // The file has to be uploaded first, because the delivery stores its id on the pieces.
    const QString fileId = await(m_repository->uploadDeliveryNote(pdf, u"LS-77"_s));
    ASSERT_FALSE(fileId.isEmpty());
    EXPECT_EQ(await(m_repository->downloadDeliveryNote(fileId)), pdf);

    // 30 pieces are more than one page of 25. No dates are given, which the check on orderedOn
    // below depends on.
    DeliveryResult result = await(m_repository->createDelivery({.parts = {newProduct(u"CAM-1"_s)},
                                                                .counts = {30},
                                                                .supplier = u"Kamera AG"_s,
                                                                .deliveryNoteNumber = u"LS-77"_s,
                                                                .deliveryNoteId = fileId}));
    // A second note makes sure the listing filters by number: its piece must not raise the total
    // of 30.
    deliver({newProduct(u"CAM-2"_s)}, {1}, u"LS-78"_s);

    // The last argument is the offset. Offset 0 yields 25 pieces and offset 25 the remaining 5,
    // while the total stays 30 regardless of the page.
    const RecordPage<IndividualPart> first = await(m_repository->listIndividualPartsFromDeliveryNote(u"LS-77"_s, 0));
    const RecordPage<IndividualPart> second = await(m_repository->listIndividualPartsFromDeliveryNote(u"LS-77"_s, 25));
    EXPECT_EQ(first.first, 30);
    EXPECT_EQ(first.second.size(), 25);
    EXPECT_EQ(second.second.size(), 5);
    for (const IndividualPart &piece : first.second + second.second) {
        EXPECT_EQ(piece.deliveryNoteId, fileId);
        // A date left out of the delivery reads back as absent, not as some default date.
        EXPECT_EQ(piece.orderedOn, std::nullopt);
    }
    EXPECT_EQ(await(m_repository->getDeliveryNoteNumberFromIndividualPartId(result.pieces.first().id)), u"LS-77"_s);
}

TEST_F(DeliveryTest, CountsMustMatchTheProducts)
{
    // One product with no count at all has to be refused with an exception.
    EXPECT_THROW(await(m_repository->createDelivery({.parts = {newProduct(u"X"_s)}, .counts = {}})),
                 std::invalid_argument);
    // The refusal comes before anything is written: no product document is left behind.
    EXPECT_EQ(await(m_repository->listAllParts()).size(), 0);
}

using BookingTest = PartRepositoryTest;

TEST_F(BookingTest, BooksByIdAndByShortCodeAndFreesAgain)
{
    // Warning level 1 with 3 pieces lets the booking of two reach the warning state and the
    // freeing of one leave it.
    const DeliveryResult delivery = deliver({newProduct(u"DSP-3"_s, 1)}, {3});
    const Part &part = delivery.parts.first();
    const IndividualPart &byId = delivery.pieces[0];
    const IndividualPart &byCode = delivery.pieces[1];

    // Ids and short codes may be mixed in one call. The result holds piece ids in the order of the
    // request, so the short code is resolved to its id.
    const QStringList booked = await(m_repository->useParts(
        {byId.id, byCode.shortCode}, {.jobTarget = true, .targetId = u"job-1"_s, .targetNumber = u"1042"_s}));
    EXPECT_EQ(booked, QStringList({byId.id, byCode.id}));
    const Json stored = pieceDocument(byCode.id);
    EXPECT_EQ(stored["used"], true);
    EXPECT_EQ(stored["targetId"], "job-1");
    EXPECT_EQ(stored["targetNumber"], "1042");
    EXPECT_EQ(stored["jobTarget"], true);
    EXPECT_EQ(storedCount(part.id), 1);
    // 3 - 2 = 1 piece left, which is not above the level of 1.
    EXPECT_EQ(storedStatus(part.id), int(PartAvailabilityStatus::warning));
    EXPECT_EQ(warningStatistic(), 1);

    // Freeing goes through the same call with the free flag set, and again reports the piece by
    // its id.
    EXPECT_EQ(await(m_repository->useParts({byCode.shortCode}, {.free = true})), QStringList{byCode.id});
    const Json freed = pieceDocument(byCode.id);
    EXPECT_EQ(freed["used"], false);
    // Freeing also clears the target fields to null; otherwise a piece in stock would still point
    // to a job.
    EXPECT_EQ(freed["targetId"], nullptr);
    EXPECT_EQ(freed["targetNumber"], nullptr);
    EXPECT_EQ(freed["jobTarget"], nullptr);
    EXPECT_EQ(storedCount(part.id), 2);
    // The freed piece brings the stock back to 2, above the level of 1, so the status and the
    // statistic follow.
    EXPECT_EQ(storedStatus(part.id), int(PartAvailabilityStatus::available));
    EXPECT_EQ(warningStatistic(), 0);
}

TEST_F(BookingTest, ServicePieceStaysAndUnknownIdsAreSkipped)
{
    // Pieces follow the product order, so index 0 is the service piece and the two after it are
    // the glass.
    const DeliveryResult delivery = deliver({newProduct(u"REP-2"_s, 1, true), newProduct(u"GLAS"_s, 5)}, {1, 2});
    const IndividualPart &service = delivery.pieces[0];
    spoilWarningStatistic();

    // The unknown entries come in both shapes, a long id and an eight-character code. Neither
    // makes the call fail.
    const QStringList booked = await(m_repository->useParts({u"gibt-es-nicht-1"_s, service.id, u"00000000"_s},
                                                            {.jobTarget = true, .targetId = u"job-2"_s}));
    // The service piece is reported as booked although its document stays unused and its count
    // stays 1. A caller cannot conclude from the returned list that stock went down.
    EXPECT_EQ(booked, QStringList{service.id});
    EXPECT_EQ(pieceDocument(service.id)["used"], false);
    EXPECT_EQ(storedCount(delivery.parts[0].id), 1);
    // Recomputed although nothing was booked: only the glass (2 pieces, warning at 5) warns.
    EXPECT_EQ(warningStatistic(), 1);
}

TEST_F(BookingTest, TheSamePieceTwiceIsBookedOnce)
{
    // A warning level of 0 means the product does not warn while a piece is left.
    const DeliveryResult delivery = deliver({newProduct(u"KBL"_s, 0)}, {2});
    const IndividualPart &piece = delivery.pieces.first();
    // Onto an invoice, as an invoice books: by its id.
    EXPECT_EQ(
        await(m_repository->useParts({piece.id, piece.shortCode}, {.jobTarget = false, .targetId = u"rechnung-1"_s})),
        QStringList{piece.id});
    // 2 - 1 = 1: the piece is taken off the stock once.
    EXPECT_EQ(storedCount(delivery.parts.first().id), 1);
}

TEST_F(BookingTest, BulkBookingReadsPagesOfAHundredAndStopsAtTheCount)
{
    // 260 pieces against a request for 250 leave 10, which shows that the booking ends exactly at
    // the requested number and not at the end of a page.
    const Part many = deliver({newProduct(u"SCHRAUBE"_s, 5)}, {260}).parts.first();
    const Part few = deliver({newProduct(u"DICHTUNG"_s, 5)}, {3}, u"LS-2"_s).parts.first();

    const QStringList booked = await(
        m_repository->useMultipleNonSerializedParts(many.id, 250, u"inv-1"_s, u"RE-2024-1"_s));
    EXPECT_EQ(booked.size(), 250);
    // As many distinct ids as entries: no piece is reported twice across the pages.
    EXPECT_EQ(std::set<QString>(booked.cbegin(), booked.cend()).size(), size_t(250));
    EXPECT_EQ(inStock(many.id), 10);
    EXPECT_EQ(storedCount(many.id), 10);
    const Json sample = pieceDocument(booked.last());
    // Bulk booking targets an invoice, so jobTarget is stored as false rather than left null.
    EXPECT_EQ(sample["jobTarget"], false);
    EXPECT_EQ(sample["targetId"], "inv-1");
    EXPECT_EQ(sample["targetNumber"], "RE-2024-1");

    // Asking for more than there is books the 3 existing pieces and returns normally. The caller
    // has to compare the size of the result with what it asked for.
    EXPECT_EQ(await(m_repository->useMultipleNonSerializedParts(few.id, 250, u"inv-2"_s, u"RE-2024-2"_s)).size(), 3);
    EXPECT_EQ(storedCount(few.id), 0);
    // An empty stock is its own state: 0 gives notAvailable, not warning, even though 0 is below
    // the level of 5.
    EXPECT_EQ(storedStatus(few.id), int(PartAvailabilityStatus::notAvailable));
}

TEST_F(BookingTest, TwoDevicesBookingAtOnceLeaveTheTrueCount)
{
    constexpr int kRounds = 8;
    // 3 pieces go in each of the 8 rounds, plus one left over: 25 delivered, 24 booked, 1
    // remaining.
    const DeliveryResult delivery = deliver({newProduct(u"AKKU-X"_s, 2)}, {3 * kRounds + 1});
    const Part part = delivery.parts.first();
    // The second device is the same owner with a client and session of its own. The client is
    // declared before the repository built on it, so it is also destroyed after it.
    std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwritePartRepository there(scopeOf(*other));

    for (int round = 0; round < kRounds; ++round) {
        // One device books two pieces, the other one; both calls are under way before either is awaited.
        const qsizetype base = qsizetype(round) * 3;
        // A QCoro task starts running when it is called, not when it is awaited, and this is what
        // makes the two bookings overlap.
        QCoro::Task<QStringList> first = m_repository->useParts(
            {delivery.pieces[base].id, delivery.pieces[base + 1].id}, {.jobTarget = true, .targetId = u"a"_s});
        QCoro::Task<QStringList> second = there.useParts({delivery.pieces[base + 2].shortCode},
                                                         {.jobTarget = true, .targetId = u"b"_s});
        EXPECT_EQ(await(std::move(first)).size(), 2);
        EXPECT_EQ(await(std::move(second)).size(), 1);
        // Checked after each round, since a later recount could otherwise cover up a wrong count
        // from an earlier one.
        EXPECT_EQ(storedCount(part.id), inStock(part.id)) << "round " << round;
    }
    EXPECT_EQ(inStock(part.id), 1);
    // The one remaining piece is below the warning level of 2.
    EXPECT_EQ(storedStatus(part.id), int(PartAvailabilityStatus::warning));
}

TEST_F(BookingTest, ADeviceWritingItsCountLateStillLeavesTheTrueCount)
{
    // 4 pieces, of which each device books one, leave 2, above the warning level of 1.
    const DeliveryResult delivery = deliver({newProduct(u"AKKU-Y"_s, 1)}, {4});
    const Part part = delivery.parts.first();

    // The slow device counts the pieces in stock, and while its write is still on the line, this device books
    // another piece and writes its own count: the slow device's write arrives with a count that is too high.
    SlowLink line(server().port(), 150);
    appwrite::ClientSettings settings = server().clientSettings();
    // Everything but the address is the same as for the direct client; this alone sends the
    // traffic through the relay.
    settings.endpoint = line.endpoint();
    appwrite::Client slowClient(settings);
    // The new client has no session yet, so it signs in, already over the slow line.
    await(appwrite::Account(slowClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
    AppwritePartRepository slow(scopeOf(slowClient));

    // Matches requests on piece documents while leaving out those on products or on the sign-in.
    const QByteArray piecesPath = pieces().toLatin1() + "/documents";
    bool pieceWritten = false;
    // Empty until the relay sees the chosen step. Filling it starts the other device's booking,
    // and the task is kept here to be awaited later.
    std::optional<QCoro::Task<QStringList>> fast;
    // Two steps of the slow device are recognised in order. A PATCH on a piece means its booking
    // is being written; the first GET on pieces after that is its recount. At that moment the fast
    // booking starts, and the check on `fast` keeps it from starting again on later reads.
    QObject::connect(&line, &SlowLink::passing, &line, [&](const QByteArray &request) {
        if (request.startsWith("PATCH ") && request.contains(piecesPath))
            pieceWritten = true;
        else if (pieceWritten && !fast && request.startsWith("GET ") && request.contains(piecesPath))
            fast.emplace(m_repository->useParts({delivery.pieces[1].id}, {.jobTarget = true}));
    });
    // Awaiting the slow booking also runs the event loop in which the relay and the slot above
    // work, so `fast` is filled during this call.
    EXPECT_EQ(await(slow.useParts({delivery.pieces[0].id}, {.jobTarget = true})).size(), 1);
    // Without this stop the next line would dereference an empty optional if the slow device never
    // sent such a read.
    ASSERT_TRUE(fast.has_value()) << "the slow device never counted";
    EXPECT_EQ(await(std::move(*fast)).size(), 1);

    // Stock, stored count and status must all reflect both bookings, whichever device wrote last:
    // 4 - 2 = 2.
    EXPECT_EQ(inStock(part.id), 2);
    EXPECT_EQ(storedCount(part.id), 2);
    EXPECT_EQ(storedStatus(part.id), int(PartAvailabilityStatus::available));
}

using LookupTest = PartRepositoryTest;

TEST_F(LookupTest, OnlyAvailableRefusesUsedPiecesOfProductsThatAreNoService)
{
    // Indexes 0 and 1 are the two DSP-4 pieces, index 2 is the single service piece.
    const DeliveryResult delivery = deliver({newProduct(u"DSP-4"_s), newProduct(u"REP-4"_s, 1, true)}, {2, 1});
    const IndividualPart &used = delivery.pieces[0];
    const IndividualPart &free = delivery.pieces[1];
    const IndividualPart &service = delivery.pieces[2];
    // A service piece is booked by writing it directly: the repository never uses it up.
    const Json usedWrite = {{"used", true}};
    await(appwrite::Databases(client()).updateDocument(shop().databaseId, pieces(), service.id, usedWrite));
    await(m_repository->useParts({used.id}, {.jobTarget = true}));

    // The last argument is the availability check. The service piece passes it despite being
    // marked used, because the check applies to products that are no service.
    const PieceLookup lookup = await(
        m_repository->mapIndividualPartsToPartsById({free.shortCode, service.id, u"fehlt-123"_s}, true));
    // The unknown id is counted as failed, while the pieces found keep the order of the request.
    EXPECT_EQ(lookup.failed, 1);
    ASSERT_EQ(lookup.pieces.size(), 2);
    EXPECT_EQ(lookup.pieces[0].piece.id, free.id);
    EXPECT_EQ(lookup.pieces[0].part.id, delivery.parts[0].id);
    // The lookup is given no tax rates, so the product comes back without one.
    EXPECT_EQ(lookup.pieces[0].part.tax, std::nullopt);
    EXPECT_EQ(lookup.pieces[1].part.id, delivery.parts[1].id);

    try {
        // One used piece makes the whole call throw, even though the first entry is available.
        await(m_repository->mapIndividualPartsToPartsById({free.id, used.shortCode}, true));
        FAIL() << "a used piece was accepted";
    } catch (const UserMessage &refusal) {
        // The message repeats the text the user entered, here the short code, and not the piece's
        // full id.
        EXPECT_EQ(refusal.message(), u"Produkt mit der ID "_s + used.shortCode + u" nicht verfügbar"_s);
    }
    // Without the second argument used pieces are accepted as well.
    EXPECT_EQ(await(m_repository->mapIndividualPartsToPartsById({used.id})).pieces.size(), 1);

    // A piece left behind by a product deleted elsewhere is skipped like a missing one.
    await(appwrite::Databases(client()).deleteDocument(shop().databaseId, products(), delivery.parts[0].id));
    // The piece of the deleted product still exists but can no longer be paired with a product, so
    // it counts as failed.
    const PieceLookup orphaned = await(m_repository->mapIndividualPartsToPartsById({free.id, service.id}));
    EXPECT_EQ(orphaned.failed, 1);
    ASSERT_EQ(orphaned.pieces.size(), 1);
    EXPECT_EQ(orphaned.pieces[0].piece.id, service.id);
}

TEST_F(LookupTest, OnePieceInStockPerProduct)
{
    // Piece 0 is the only one of A; pieces 1 and 2 belong to B.
    const DeliveryResult delivery = deliver({newProduct(u"A"_s), newProduct(u"B"_s)}, {1, 2});
    await(m_repository->useParts({delivery.pieces[0].id}, {.jobTarget = true}));

    const PieceLookup lookup = await(m_repository->mapPartsToIndividualPartsByPart(delivery.parts));
    // A has no piece left after the booking. It is counted as failed instead of failing the whole
    // lookup.
    EXPECT_EQ(lookup.failed, 1);
    ASSERT_EQ(lookup.pieces.size(), 1);
    EXPECT_EQ(lookup.pieces[0].part.id, delivery.parts[1].id);
    EXPECT_FALSE(lookup.pieces[0].piece.used);
    EXPECT_EQ(lookup.pieces[0].piece.partInfoId, delivery.parts[1].id);
}

TEST_F(LookupTest, ValidatingAPieceForAProduct)
{
    // Indexes 0 and 1 belong to A, index 2 to B.
    const DeliveryResult delivery = deliver({newProduct(u"A"_s), newProduct(u"B"_s)}, {2, 1});
    const QString a = delivery.parts[0].id;
    // This name hides the fixture's inStock() for the rest of the test.
    const IndividualPart &inStock = delivery.pieces[0];
    const IndividualPart &used = delivery.pieces[1];
    const IndividualPart &other = delivery.pieces[2];
    await(m_repository->useParts({used.id}, {.jobTarget = true}));

    struct Case
    {
        const char *what;
        QString text;
        bool expected;
    };
    // Valid means known, unused and belonging to the given product, by id or by code alike. All
    // other inputs have to give false rather than throw, including texts that match no piece.
    const Case cases[] = {
        {"code in stock", inStock.shortCode, true},
        {"id in stock", inStock.id, true},
        {"code used", used.shortCode, false},
        {"id used", used.id, false},
        {"code of another product", other.shortCode, false},
        {"id of another product", other.id, false},
        {"unknown code", u"ffffffff"_s, false},
        {"unknown id", u"nicht-da"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(await(m_repository->validateIndividualPartId(a, c.text)), c.expected) << c.what;
}

TEST_F(LookupTest, PageOfPiecesInOneStateWithBothTotals)
{
    // Two deliveries, 4 + 2 pieces of one product, of which one is then used: 5 in stock, 1 used,
    // 6 in both states.
    const DeliveryResult delivery = deliver({newProduct(u"A"_s)}, {4});
    deliver({delivery.parts.first()}, {2}, u"ZZ-9"_s);
    await(m_repository->useParts({delivery.pieces[0].id}, {.jobTarget = true}));
    const QString id = delivery.parts.first().id;

    // The page holds 2 pieces because of the count, but total still covers all 5 in the requested
    // state.
    const IndividualPartPage stock = await(m_repository->listIndividualParts(id, {.count = 2}));
    EXPECT_EQ(stock.total, 5);
    EXPECT_EQ(stock.pieces.size(), 2);
    EXPECT_EQ(stock.totalBothStates, 6);
    const IndividualPartPage used = await(m_repository->listIndividualParts(id, {.used = true}));
    EXPECT_EQ(idsOf(used.pieces), QStringList{delivery.pieces[0].id});
    EXPECT_EQ(used.totalBothStates, 6);
    // The text matches the delivery note number. It narrows totalBothStates too, to 2 instead of
    // 6, so that figure is not the product's overall number of pieces once a search is active.
    const IndividualPartPage found = await(m_repository->listIndividualParts(id, {.query = u"ZZ-9"_s}));
    EXPECT_EQ(found.total, 2);
    EXPECT_EQ(found.totalBothStates, 2);
    // The same search field also finds a single piece by its short code.
    const IndividualPartPage byCode = await(
        m_repository->listIndividualParts(id, {.query = delivery.pieces[2].shortCode}));
    EXPECT_EQ(idsOf(byCode.pieces), QStringList{delivery.pieces[2].id});
}

using ProductTest = PartRepositoryTest;

TEST_F(ProductTest, RecountFollowsTheWarningLevelAndVisibility)
{
    // With a level of 0 the single piece counts as available, not as a warning.
    Part part = deliver({newProduct(u"W0"_s, 0)}, {1}).parts.first();
    EXPECT_EQ(part.partStatus, PartAvailabilityStatus::available);
    await(m_repository->useParts({(await(m_repository->listIndividualParts(part.id))).pieces.first().id},
                                 {.jobTarget = true}));
    // `part` still carries the count 1 from the delivery. The edit recounts the pieces and returns
    // 0, so callers should go on with the returned record.
    part = *await(m_repository->editPart(part.copyWith({.hidden = true})));
    EXPECT_EQ(part.availableCount, 0);
    EXPECT_EQ(part.partStatus, PartAvailabilityStatus::notAvailable);
    EXPECT_TRUE(part.hidden); // a sold-out product may stay hidden

    // The record handed in is hidden; the delivery itself turns that off, both in the result and
    // in the stored document.
    part = deliver({part}, {1}, u"LS-2"_s).parts.first();
    EXPECT_EQ(part.partStatus, PartAvailabilityStatus::available);
    EXPECT_FALSE(part.hidden); // stock makes it visible again
    EXPECT_EQ(productDocument(part.id)["hidden"], false);

    // With returnNewPart off the result is empty, so it must not be dereferenced as in the edit
    // above.
    EXPECT_EQ(await(m_repository->editPart(part, {.reloadStatistics = false, .returnNewPart = false})), std::nullopt);
}

TEST_F(ProductTest, ARecordReadWithoutTaxesKeepsTheStoredTax)
{
    // The rate has no id yet; it gets one when stored, which is why it is read back before use.
    await(m_repository->updateTaxRates({}, {Tax{19.0, {}}}, {}));
    const Tax rate = await(m_repository->listTaxRates()).second.first();
    Part withTax = newProduct(u"T1"_s);
    withTax.tax = rate;
    const Part stored = deliver({withTax}, {2}).parts.first();
    EXPECT_EQ(stored.tax, rate);
    // The product stores the id of the rate, not its percentage.
    EXPECT_EQ(productDocument(stored.id)["tax"], rate.id.toStdString());

    // The bookings and the whole-product list read products without rates.
    const Part bare = await(m_repository->listPartsById({stored.id})).first();
    EXPECT_EQ(bare.tax, std::nullopt);
    // The edited record has no tax because none was resolved when it was read. Saving it must
    // leave the stored reference alone, or a mere change of number would erase the tax.
    await(m_repository->editPart(bare.copyWith({.partNumber = u"T1-neu"_s})));
    await(m_repository->useParts({(await(m_repository->listIndividualParts(stored.id))).pieces.first().id},
                                 {.jobTarget = true}));
    const Json document = productDocument(stored.id);
    EXPECT_EQ(document["tax"], rate.id.toStdString());
    EXPECT_EQ(document["partNumber"], "T1-neu");
    // One of 2 pieces was booked. The recount changed the count without undoing the new number or
    // the tax.
    EXPECT_EQ(document["availableCount"], 1);
}

// A delivery of more than 5,000 pieces is counted whole, past where a list's total stops, and a booking from it
// counts down from there.
TEST_F(ProductTest, StockBeyondFiveThousandIsCountedWhole)
{
    const Part stored = deliver({newProduct(u"K1"_s)}, {5003}).parts.first();
    EXPECT_EQ(stored.availableCount, 5003);
    // Read from the product and not through inStock(), whose list total would stop short of this
    // number.
    EXPECT_EQ(productDocument(stored.id)["availableCount"], 5003);
    await(m_repository->useParts({(await(m_repository->listIndividualParts(stored.id))).pieces.first().id},
                                 {.jobTarget = true}));
    EXPECT_EQ(productDocument(stored.id)["availableCount"], 5002);
}

TEST_F(ProductTest, WholeNumberPurchasePriceDoesNotBreakTheList)
{
    // Written directly to the backend, so that the price arrives as the JSON integer 12 and not as
    // 12.0.
    Json document = PartEntity::toJson(newProduct(u"EK"_s));
    document["ekPrice"] = 12;
    await(appwrite::Databases(client()).createDocument(shop().databaseId, products(), u"unique()"_s, document));
    const RecordPage<Part> page = await(m_repository->queryParts({}));
    ASSERT_EQ(page.second.size(), 1);
    // The integer has to be read as a floating-point price; a strict type check would have failed
    // the whole page.
    EXPECT_EQ(page.second.first().ekPrice, 12.0);
}

TEST_F(ProductTest, SearchOrdersBySoldOutFirstAndFilters)
{
    // Counts and levels give one product per state: B-VOLL has 5 over 1, A-WARN 2 under 3, C-LEER
    // is emptied below, D-DIENST is a service. Pieces 0-4 are B, 5-6 A, 7 C and 8 D.
    const DeliveryResult delivery = deliver({newProduct(u"B-VOLL"_s, 1), newProduct(u"A-WARN"_s, 3),
                                             newProduct(u"C-LEER"_s, 1), newProduct(u"D-DIENST"_s, 1, true)},
                                            {5, 2, 1, 1});
    await(m_repository->useParts({delivery.pieces[7].id}, {.jobTarget = true})); // the last C-LEER piece
    // Read again after the booking, because the copy in `delivery` still has the old count.
    const Part empty = await(m_repository->listPartsById({delivery.parts[2].id})).first();
    await(m_repository->editPart(empty.copyWith({.hidden = true})));

    const auto numbers = [](const RecordPage<Part> &page) {
        QStringList list;
        for (const Part &part : page.second)
            list << part.partNumber;
        return list;
    };
    struct Case
    {
        const char *what;
        QString text;
        PartQueryOptions options;
        QStringList expected;
    };
    // The numbers do not sort into the expected order by name, so the order shows the grouping by
    // state. The searches ignore case, and "Teil  leer" has two blanks to show that empty words do
    // no harm: both words are found in "Teil C-LEER".
    const Case cases[] = {
        {"all", {}, {}, {u"C-LEER"_s, u"A-WARN"_s, u"B-VOLL"_s, u"D-DIENST"_s}},
        {"only available", {}, {.onlyAvailable = true}, {u"A-WARN"_s, u"B-VOLL"_s, u"D-DIENST"_s}},
        {"hidden left out", {}, {.showHidden = false}, {u"A-WARN"_s, u"B-VOLL"_s, u"D-DIENST"_s}},
        {"no service", {}, {.noService = true}, {u"C-LEER"_s, u"A-WARN"_s, u"B-VOLL"_s}},
        {"search", u"voll"_s, {}, {u"B-VOLL"_s}},
        {"two words", u"Teil  leer"_s, {}, {u"C-LEER"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numbers(await(m_repository->queryParts(c.text, c.options))), c.expected) << c.what;
    // Skipping 3 of the 4 products leaves one.
    EXPECT_EQ(await(m_repository->queryParts({}, {.start = 3})).second.size(), 1);
}

TEST_F(ProductTest, TaxesAreResolvedWhenGiven)
{
    const QList<Tax> rates = {Tax{7.0, {}}};
    await(m_repository->updateTaxRates({}, rates, {}));
    const Tax rate = await(m_repository->listTaxRates()).second.first();
    Part part = newProduct(u"BUCH"_s);
    part.tax = rate;
    deliver({part}, {1});
    // Rates passed with the query are matched to the id stored on the product; without them the
    // tax stays empty, as the next check shows.
    EXPECT_EQ(await(m_repository->queryParts({}, {.taxes = {rate}})).second.first().tax, rate);
    EXPECT_EQ(await(m_repository->queryParts({})).second.first().tax, std::nullopt);
}

TEST_F(ProductTest, DeletingAProductDeletesAllItsPieces)
{
    // High warning levels put both products into the statistic: 105 is under 200 and 1 is under 5.
    const DeliveryResult delivery = deliver({newProduct(u"WEG"_s, 200), newProduct(u"BLEIBT"_s, 5)}, {105, 1});
    EXPECT_EQ(warningStatistic(), 2);
    EXPECT_EQ(await(m_repository->listAllIndividualParts()).size(), 106);
    await(m_repository->deletePart(delivery.parts[0]));
    // All 105 pieces have to go with the product. The single remaining piece and the statistic of
    // 1 show that the other product was left alone.
    EXPECT_EQ(inStock(delivery.parts[0].id), 0);
    EXPECT_EQ(await(m_repository->listAllIndividualParts()).size(), 1);
    EXPECT_EQ(await(m_repository->listAllParts()).size(), 1);
    EXPECT_EQ(warningStatistic(), 1);
}

TEST_F(ProductTest, WholeListsGoPageByPageAndLookupsKeepTheirOrder)
{
    appwrite::Databases databases(client());
    QStringList ids;
    for (int i = 0; i < 130; ++i) {
        // Numbers are padded to three digits, N-000 to N-129, and the documents are created
        // directly because no pieces are needed.
        const Json document = PartEntity::toJson(newProduct(u"N-%1"_s.arg(i, 3, 10, QLatin1Char('0'))));
        ids << jsonString(await(databases.createDocument(shop().databaseId, products(), u"unique()"_s, document)),
                          "$id");
    }
    const QList<Part> all = await(m_repository->listAllParts());
    std::set<QString> listed;
    for (const Part &part : all)
        listed.insert(part.id);
    // Compared as sets, since the order of the whole list is not part of what is checked.
    EXPECT_EQ(listed, std::set<QString>(ids.cbegin(), ids.cend()));

    // Asked for in descending order on purpose: the result has to follow the request, not the
    // storage.
    const QList<Part> picked = await(m_repository->listPartsById({ids[120], ids[3]}));
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0].partNumber, u"N-120"_s);
    EXPECT_EQ(picked[1].partNumber, u"N-003"_s);
    // Unlike booking and piece lookup, which skip unknown ids, this call fails as a whole when one
    // product is missing.
    EXPECT_ANY_THROW(await(m_repository->listPartsById({ids[0], u"fehlt"_s})));
}

TEST_F(ProductTest, DeletingAPieceRecountsTheProduct)
{
    const DeliveryResult delivery = deliver({newProduct(u"DEL"_s, 1)}, {3});
    const Part part = delivery.parts.first();
    await(m_repository->useParts({delivery.pieces[0].id}, {.jobTarget = true}));

    // The deleted piece was already used, so the stock remains 2 of the original 3.
    const Part afterUsed = await(m_repository->deleteIndividualPart(part, delivery.pieces[0]));
    EXPECT_EQ(afterUsed.availableCount, 2);
    // This piece was in stock, so the count drops to 1, which reaches the warning level.
    const Part afterFree = await(m_repository->deleteIndividualPart(afterUsed, delivery.pieces[1]));
    EXPECT_EQ(afterFree.availableCount, 1);
    EXPECT_EQ(afterFree.partStatus, PartAvailabilityStatus::warning);
    EXPECT_EQ(storedCount(part.id), 1);
    EXPECT_EQ(warningStatistic(), 1);
}

TEST_F(ProductTest, StreamCarriesProductsWithTheirTaxes)
{
    const Tax rate{19.0, u"r19"_s};
    PartStream *stream = m_repository->part({rate});
    // The spy is attached before the first write, so no signal can slip past it.
    QSignalSpy changes(stream, &RecordStreamBase::changed);
    // The subscription is up once a change of ours comes through.
    int probes = 0;
    // A change written before the subscription is up would be missed. The condition is evaluated
    // repeatedly and delivers another probe until a signal arrives, at most 20 of them within 10
    // seconds.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (!changes.isEmpty())
                return true;
            if (probes++ < 20)
                deliver({newProduct(u"PROBE"_s)}, {1});
            return false;
        },
        10000));
    // Messages come in order: once the last write of this delivery is seen, nothing earlier is on its way.
    Part part = newProduct(u"LIVE"_s);
    part.tax = rate;
    deliver({part}, {1});
    // The count is part of the condition because a message about the product may arrive before its
    // stock of 1 is on it.
    ASSERT_TRUE(testing::waitUntil([&] {
        return stream->latest() && stream->latest()->partNumber == u"LIVE"_s && stream->latest()->availableCount == 1;
    }));
    // This rate was never stored; the stream resolves it from the list it was given at the start.
    EXPECT_EQ(stream->latest()->tax, rate);

    // A product without its stock (another device's older version, say) still signals, without a record.
    changes.clear();
    // Cleared above, the spy now reacts to this document alone.
    Json countless = PartEntity::toJson(newProduct(u"ALT"_s));
    countless.erase("availableCount");
    await(appwrite::Databases(client()).createDocument(shop().databaseId, products(), u"unique()"_s, countless));
    ASSERT_TRUE(testing::waitUntil([&] { return !changes.isEmpty(); }));
    // The earlier LIVE record must be gone, so listeners have to expect a signal with no record
    // attached.
    EXPECT_FALSE(stream->latest().has_value());
}

using TaxRateTest = PartRepositoryTest;

TEST_F(TaxRateTest, EditorSaveWritesOnlyChanges)
{
    await(m_repository->updateTaxRates({}, {Tax{19.0, {}}, Tax{7.0, {}}, Tax{0.0, {}}}, {}));
    RecordPage<Tax> stored = await(m_repository->listTaxRates());
    ASSERT_EQ(stored.first, 3);
    // Captures the list by reference, so after `stored` is reloaded below it searches the new
    // rates. The value has to be in the list, since the result of the search is dereferenced
    // directly.
    const auto rateOf = [&stored](double value) {
        return *std::find_if(stored.second.cbegin(), stored.second.cend(),
                             [value](const Tax &tax) { return tax.tax == value; });
    };
    const Tax full = rateOf(19.0);
    const Tax reduced = rateOf(7.0);
    const Tax zero = rateOf(0.0);
    appwrite::Databases databases(client());
    const Json before = await(databases.getDocument(shop().databaseId, taxRates(), full.id));
    EXPECT_EQ(before["storeID"], shop().storeId.toStdString());

    // Same id with a new value: this is what marks a change to an existing rate.
    const Tax changed{5.5, reduced.id};
    // The arguments are the rates as stored, the rates as edited, and those removed. One call thus
    // covers all four cases: 19.0 unchanged, 7.0 changed to 5.5, 10.0 new, 0.0 deleted.
    await(m_repository->updateTaxRates(stored.second, {full, changed, Tax{10.0, u"neu"_s}}, {zero}));

    const Json after = await(databases.getDocument(shop().databaseId, taxRates(), full.id));
    EXPECT_EQ(after["$updatedAt"], before["$updatedAt"]); // unchanged: not written
    stored = await(m_repository->listTaxRates());
    std::set<double> values;
    for (const Tax &tax : stored.second)
        values.insert(tax.tax);
    EXPECT_EQ(values, (std::set<double>{19.0, 5.5, 10.0}));
    // The change kept the document, so products that refer to the rate by id still find it.
    EXPECT_EQ(rateOf(5.5).id, reduced.id);
    EXPECT_NE(rateOf(10.0).id, u"neu"_s); // a new rate gets a server-made id
}

using InventoryExportTest = PartRepositoryTest;

TEST_F(InventoryExportTest, TablesOfTheWholeInventory)
{
    // 3 pieces of a normal product and one service piece; one of the three is used next.
    const DeliveryResult delivery = deliver({newProduct(u"DSP-9"_s), newProduct(u"REP-9"_s, 1, true)}, {3, 1});
    await(m_repository->useParts({delivery.pieces[0].id},
                                 {.jobTarget = true, .targetId = u"j"_s, .targetNumber = u"77"_s}));

    const InventoryCsvTables tables = await(m_repository->generateCsvRows());
    // The first table has a header and one row per product, 1 + 2. The second has a header and one
    // row per piece, 1 + 3.
    ASSERT_EQ(tables.first.size(), 3);
    ASSERT_EQ(tables.second.size(), 4); // the service piece is left out
    std::set<QString> pieceIds;
    // Starts at 1 to step over the header.
    for (qsizetype row = 1; row < tables.second.size(); ++row) {
        EXPECT_EQ(tables.second[row][9].toString(), u"DSP-9"_s);
        EXPECT_EQ(tables.second[row][4].toString(), u"04.03.2024"_s);
        pieceIds.insert(tables.second[row][12].toString());
    }
    // The used piece is listed as well, so this table covers more than the current stock.
    EXPECT_EQ(pieceIds, (std::set<QString>{delivery.pieces[0].id, delivery.pieces[1].id, delivery.pieces[2].id}));

    const CsvRows sheet = await(m_repository->generateInventoryCsvRows());
    ASSERT_EQ(sheet.size(), 3);
    for (qsizetype row = 1; row < sheet.size(); ++row) {
        const bool service = sheet[row][1].toString() == u"REP-9"_s;
        // The stock sheet counts unused pieces: 3 - 1 = 2 for the product, while the service stays
        // at 1.
        EXPECT_EQ(sheet[row][3].toLongLong(), service ? 1 : 2) << sheet[row][1].toString().toStdString();
    }
}

} // namespace
} // namespace corvalind

#include "part_repository_test.moc"
