// The back office's booking of a job's place, loaner and pieces against the local server: who may book, what
// refuses a booking, and that a booking happens whole or not at all.

#include "store_fixture.h"

#include "corvalind/backend_ids.h"
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Gives every test a shop with one free place, one loaner at hand and four pieces of a single
// product. Bookings go through bookForJob, while their effect is read back through the separate
// repositories, so a test sees what was stored and not just what the booking answered.
class JobBookingTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // Has to come first, because the repositories below are built on the scope of the shop.
        StoreTest::SetUp();
        m_places = std::make_unique<AppwriteStoragePlaceRepository>(scope());
        m_loaners = std::make_unique<AppwriteLoanerRepository>(scope());
        m_parts = std::make_unique<AppwritePartRepository>(scope());
        m_place = createPlace(1, u"A1"_s);
        m_loaner = createLoaner(u"Leihhandy 1"_s);
        Part product;
        product.name = u"Akku"_s;
        // Chosen to fit the booking used throughout: four pieces less two is exactly the warning
        // level.
        product.warnAt = 2;
        Delivery delivery;
        delivery.parts = {product};
        delivery.counts = {4};
        delivery.supplier = u"Teilehandel"_s;
        delivery.deliveryNoteNumber = u"LS-7"_s;
        const DeliveryResult delivered = await(m_parts->createDelivery(delivery));
        m_product = delivered.parts.first().id;
        for (const IndividualPart &piece : delivered.pieces)
            m_pieces << piece.id;
    }

    // Place, loaner and the first two pieces onto the job.
    JobBookingRequest everything(const QString &jobId, const QString &number) const
    {
        // The two remaining pieces stay free, so the stock goes from 4 to 2 when the whole request
        // succeeds.
        return {.jobId = jobId,
                .jobNumber = number,
                .worker = u"Lena"_s,
                .placesToTake = {m_place.id},
                .loanersToTake = {m_loaner.id},
                .piecesToBook = m_pieces.mid(0, 2)};
    }

    // A refusal comes out of the await as an exception, so callers that expect one wrap this in a
    // try.
    JobBookingResult book(const JobBookingRequest &request) { return await(bookForJob(scope(), request)); }

    // Reads all pieces anew on each call. They come in the order of the listing, so tests with
    // more than one used piece compare only the number.
    QStringList usedPieces()
    {
        QStringList used;
        for (const IndividualPart &piece : await(m_parts->listAllIndividualParts()))
            if (piece.used)
                used << piece.id;
        return used;
    }
    // The count kept on the product, read apart from the pieces. A booking that marks pieces but
    // forgets the product shows up as a difference between the two.
    qint64 inStock() { return await(m_parts->listPartsById({m_product})).first().availableCount; }
    StoragePlace place() { return await(m_places->getStoragePlaceById(m_place.id)); }
    Loaner loaner() { return await(m_loaners->getLoanerById(m_loaner.id)); }

    // Nothing of the shop's place, loaner and pieces is booked, and the stock says so.
    void expectNothingBooked()
    {
        EXPECT_TRUE(place().isFree());
        EXPECT_FALSE(loaner().issued);
        // A missing job id and an empty one both count as no job.
        EXPECT_TRUE(loaner().jobID.value_or(QString()).isEmpty());
        EXPECT_TRUE(usedPieces().isEmpty());
        EXPECT_EQ(inStock(), 4);
    }

    std::unique_ptr<AppwriteStoragePlaceRepository> m_places;
    std::unique_ptr<AppwriteLoanerRepository> m_loaners;
    std::unique_ptr<AppwritePartRepository> m_parts;
    // The place and the loaner as they were created. Bookings do not update these copies, so only
    // their ids are used later; the current state comes from place() and loaner().
    StoragePlace m_place;
    Loaner m_loaner;
    QString m_product;
    // In the order of the delivery, which lets tests pick a certain piece by index.
    QStringList m_pieces;
};

TEST_F(JobBookingTest, BooksPlaceLoanerAndPiecesAndAnswersWhatMoved)
{
    const JobBookingResult result = book(everything(u"job-1"_s, u"101"_s));
    // The answer lists the ids that actually moved, which is what the inverse booking further down
    // is built from.
    EXPECT_EQ(result.placesTaken, QStringList{m_place.id});
    EXPECT_EQ(result.loanersTaken, QStringList{m_loaner.id});
    EXPECT_EQ(result.piecesBooked, m_pieces.mid(0, 2));
    EXPECT_EQ(place().jobID, u"job-1"_s);
    EXPECT_EQ(place().connectedJob, u"101"_s);
    EXPECT_TRUE(loaner().issued);
    EXPECT_EQ(loaner().connectedJob, u"101"_s);
    // Stops here if there is no history, since the next line reads its first entry.
    ASSERT_TRUE(loaner().historie && !loaner().historie->isEmpty());
    EXPECT_EQ(loaner().historie->first().message, u"Gerät ausgegeben für Auftrag 101"_s);
    EXPECT_EQ(usedPieces().size(), 2);
    // Two of four left with a warning level of two: the product is at its warning level, and counted.
    EXPECT_EQ(inStock(), 2);
    EXPECT_EQ(result.warningParts, 1);

    // Given back by the inverse booking, the shop is as before.
    const JobBookingResult undone = book(undoingTaken(everything(u"job-1"_s, u"101"_s), result));
    EXPECT_EQ(undone.piecesFreed, m_pieces.mid(0, 2));
    // With all four pieces back, the stock is above the warning level of two again.
    EXPECT_EQ(undone.warningParts, 0);
    expectNothingBooked();
    // Giving back does not erase the history: the return is a new entry, placed in front of the
    // earlier one.
    EXPECT_EQ(loaner().historie->first().message, u"Gerät zurückgegeben für Auftrag 101"_s);
}

TEST_F(JobBookingTest, AnotherShopsMemberIsRefusedAndBooksNothing)
{
    const TestShop other = server().createShop(u"Fremd"_s, uniqueEmail(u"fremd"_s), u"fremd-pass-1"_s);
    // Joins the other owner's client with this shop's database and store ids. Everything in the
    // request is valid, so only the missing membership can refuse it.
    auto stranger = std::make_shared<StoreScope>(server().ownerScope(other)->sharedClient(), shop().databaseId,
                                                 shop().storeId);
    try {
        await(bookForJob(stranger, everything(u"job-1"_s, u"101"_s)));
        ADD_FAILURE() << "a member of another shop booked";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), u"Kein Zugriff auf diesen Laden."_s);
    }
    expectNothingBooked();
}

TEST_F(JobBookingTest, PieceUsedElsewhereRefusesTheWholeBooking)
{
    // Takes the second piece only. The request for job-2 then finds its first piece free and its
    // second one used, so a booking that stopped halfway would leave the first piece marked.
    JobBookingRequest first{.jobId = u"job-1"_s, .jobNumber = u"101"_s, .piecesToBook = {m_pieces[1]}};
    book(first);
    try {
        book(everything(u"job-2"_s, u"102"_s));
        ADD_FAILURE() << "a used piece was booked again";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), u"Produkt mit der ID "_s + m_pieces[1] + u" nicht verfügbar"_s);
    }
    EXPECT_TRUE(place().isFree());
    EXPECT_FALSE(loaner().issued);
    EXPECT_EQ(usedPieces(), QStringList{m_pieces[1]});
    // Four less the one piece of job-1; the refused booking has taken nothing.
    EXPECT_EQ(inStock(), 3);
    // Booking the job's own pieces again is no conflict.
    EXPECT_EQ(book(first).piecesBooked, QStringList{m_pieces[1]});
}

TEST_F(JobBookingTest, FailedWriteAnywhereLeavesEverythingAsItWas)
{
    // Each record family in turn fails its write; what the call had written before is rolled back.
    for (const char *collection : {backend_ids::collection::kStoragePlaces, backend_ids::collection::kLoaners,
                                   backend_ids::collection::kPieces, backend_ids::collection::kProducts}) {
        SCOPED_TRACE(collection);
        // Arms a single failure for the named collection. The booking right after it uses the
        // failure up, so the next round starts with a working server.
        server().backend().databases().failNextWrite(collection);
        EXPECT_ANY_THROW(book(everything(u"job-1"_s, u"101"_s)));
        expectNothingBooked();
    }
    book(everything(u"job-1"_s, u"101"_s));
    EXPECT_EQ(inStock(), 2) << "the failures left nothing behind that blocks a booking";
}

TEST_F(JobBookingTest, ReleasesOnlyWhatThisJobHolds)
{
    book(everything(u"job-1"_s, u"101"_s));
    // Asks for everything job-1 holds, under another job's id. This is not refused: the booking
    // succeeds, moves nothing and says so with empty lists.
    const JobBookingRequest late{.jobId = u"job-0"_s,
                                 .jobNumber = u"100"_s,
                                 .worker = u"Lena"_s,
                                 .placesToRelease = {m_place.id},
                                 .loanersToReturn = {m_loaner.id},
                                 .piecesToFree = m_pieces.mid(0, 2)};
    const JobBookingResult result = book(late);
    EXPECT_TRUE(result.placesReleased.isEmpty());
    EXPECT_TRUE(result.loanersReturned.isEmpty());
    EXPECT_TRUE(result.piecesFreed.isEmpty());
    EXPECT_EQ(place().jobID, u"job-1"_s);
    EXPECT_TRUE(loaner().issued);
    EXPECT_EQ(usedPieces().size(), 2);
}

TEST_F(JobBookingTest, MalformedBodiesAreRefusedBeforeAnythingIsWritten)
{
    QStringList many;
    // Each id is plain text of the usual kind, so this case is about their number alone.
    for (int i = 0; i < 251; ++i)
        many << u"teil-%1"_s.arg(i);
    // A complete body that would take the place. Each case spoils one key of it, and the place
    // staying free shows that the sound part was not carried out either.
    const Json valid{{"storeID", shop().storeId.toStdString()},
                     {"action", "bookForJob"},
                     {"jobID", "job-1"},
                     {"jobNumber", "101"},
                     {"places", Json{{"take", Json::array({m_place.id.toStdString()})}}}};
    const struct
    {
        const char *what;
        const char *key;
        Json value;
    } cases[] = {
        {"no job", "jobID", Json()},
        {"a job id that is no id", "jobID", "../job"},
        {"too many ids", "pieces", Json{{"book", toJson(many)}}},
        {"an id that is no text", "places", Json{{"take", Json::array({42})}}},
        {"a section that is no object", "loaners", Json::array()},
        {"a loaner entry that is no JSON", "loaners",
         Json{{"take", Json::array({m_loaner.id.toStdString()})}, {"takeEntry", "kein JSON {"}}},
        {"a loaner without entry", "loaners", Json{{"take", Json::array({m_loaner.id.toStdString()})}}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        Json body = valid;
        // Replaces the key's whole value, or adds the section if the valid body has none. The case
        // without a job therefore sends a null, not a body lacking the key.
        body[entry.key] = entry.value;
        // The body is sent as raw JSON, because a JobBookingRequest holds its ids as strings and
        // could not express a number among them or a section of the wrong type.
        expectBookingRefused(body);
        EXPECT_TRUE(place().isFree());
    }
}

} // namespace
} // namespace corvalind::testing
