// Saving jobs against the local server: what a save books, what a failed save gives back, and what the
// customer is told.

#include "store_fixture.h"
#include "support/job_samples.h"

#include "appwrite/databases.h"
#include "appwrite/storage.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"
#include "server/services/image_deletion_queue.h"

#include <QDate>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Sends nothing; answers as told and remembers what it was asked to send.
class RecordingNotifier : public JobNotifier
{
public:
    // What each mail method returns after recording the mail. False stands for a mail that did not
    // leave, and the job's history must then hold no notice of it.
    bool sends = true;
    // Checked before anything is recorded, so a failing notifier leaves sent untouched and the
    // value of sends plays no part.
    bool fails = false;
    // Kinds in the order of the calls, such as "job", "kva" or "status Versendet". An entry says
    // that a mail was asked for, since it is added even when sends is false.
    QStringList sent;

    // The three mail methods share answer(). As they are coroutines, an exception thrown there is
    // kept in the task and reaches the caller when it awaits the task.
    QCoro::Task<bool> sendJobEmail(Job, Customer, std::optional<Device>, Store) override { co_return answer(u"job"_s); }
    QCoro::Task<bool> sendKVAEmail(std::optional<Kva>, Job, Customer, Store) override { co_return answer(u"kva"_s); }
    QCoro::Task<bool> sendStatusNotificationEmail(Job, Customer, Status status, Store, std::optional<QString>,
                                                  std::optional<QString>) override
    {
        co_return answer(u"status "_s + status.name);
    }

private:
    bool answer(const QString &kind)
    {
        if (fails)
            throw std::runtime_error("SMTP-Server nicht erreichbar");
        sent << kind;
        return sends;
    }
};

// Gives each test the same small shop: a job counter, four statuses, two storage places, one
// loaner, three faults and four pieces in stock. newJob() uses place A, the loaner, two faults and
// the first three pieces. Place B, the fault m_kamera and the fourth piece stay unused, so a test
// can switch to them and see both the release of the old and the booking of the new.
class JobSaveTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The counter holds the last number given out, so the first job created in a test becomes
        // 23001.
        writeStore(Json{{"jobNumber", 23000}});
        // Shared with the repository, so a test can flip sends or fails, or clear sent, after the
        // repository has been built.
        m_notifier = std::make_shared<RecordingNotifier>();
        m_jobs = std::make_unique<AppwriteJobRepository>(scope(), m_notifier);
        m_places = std::make_unique<AppwriteStoragePlaceRepository>(scope());
        m_loaners = std::make_unique<AppwriteLoanerRepository>(scope());
        m_parts = std::make_unique<AppwritePartRepository>(scope());
        AppwriteStatusRepository statuses(scope());
        m_accepted = await(statuses.createStatus({.name = u"Angenommen"_s, .index = 0}));
        m_inRepair = await(
            statuses.createStatus({.name = u"In Reparatur"_s, .index = 1, .type = StatusType::inRepair}));
        // The only one of these four statuses with notification set. An update to it mails the
        // customer, which the notifier records as "status Versendet".
        m_sentStatus = await(statuses.createStatus(
            {.name = u"Versendet"_s, .index = 2, .type = StatusType::deviceSend, .notification = true}));
        // A job moved to this status gives up its storage place even if the caller leaves the
        // place in the job.
        m_collected = await(statuses.createStatus({.name = u"Abgeholt"_s, .index = 3, .clearStorage = true}));
        m_placeA = await(m_places->createStoragePlace(place(1, u"A1"_s)));
        m_placeB = await(m_places->createStoragePlace(place(2, u"B2"_s)));
        Loaner phone;
        phone.name = u"Leihhandy 1"_s;
        m_loaner = await(m_loaners->createLoaner(phone));
        AppwriteErrorRepository errors(scope());
        m_display = await(errors.createError(fault(0, u"Display"_s)));
        m_akku = await(errors.createError(fault(1, u"Akku"_s)));
        m_kamera = await(errors.createError(fault(2, u"Kamera"_s)));
        // One more than newJob() uses: pieces 0 to 2 go into the job and piece 3 remains in stock
        // for the tests that swap parts.
        m_pieces = deliver(u"Displayeinheit"_s, 4);
    }

    static StoragePlace place(qint64 index, const QString &name)
    {
        StoragePlace place;
        place.index = index;
        place.name = name;
        return place;
    }
    static Error fault(qint64 index, const QString &name)
    {
        Error error;
        error.index = index;
        error.name = name;
        return error;
    }

    // A delivery of one new product; the m_pieces' ids.
    QStringList deliver(const QString &name, qint64 count)
    {
        Part product;
        product.name = name;
        product.warnAt = 0;
        Delivery delivery;
        // parts and counts belong together by position: one product with a count of 4 yields four
        // pieces, each with an id of its own.
        delivery.parts = {product};
        delivery.counts = {count};
        delivery.supplier = u"Teilehandel"_s;
        delivery.deliveryNoteNumber = u"LS-1"_s;
        const DeliveryResult result = await(m_parts->createDelivery(delivery));
        QStringList ids;
        for (const IndividualPart &piece : result.pieces)
            ids << piece.id;
        return ids;
    }

    // Builds the job in memory only; nothing is booked until create() is called. Two jobs made
    // from it claim the same place, loaner and pieces, so a test that needs a second job has to
    // clear those fields in one of them first.
    Job newJob() const
    {
        Job job = iphoneJob(m_inRepair);
        job.worker = u"mitarbeiter-1"_s;
        job.storagePlaceId = m_placeA.id;
        job.storage = m_placeA.name;
        job.loanerID = m_loaner.id;
        job.error = {m_display, m_akku};
        job.usedParts = m_pieces.mid(0, 3);
        return job;
    }

    // Exists in memory only, as the fixture never stores it. The fixed id lets an estimate refer
    // to the same customer as the save.
    static Customer customer()
    {
        Customer customer;
        customer.id = u"kunde-1"_s;
        customer.firstName = u"Erika"_s;
        customer.lastName = u"Muster"_s;
        return customer;
    }

    // Returns the job as the repository hands it back, with its id, number and history filled in.
    // Tests go on from this result and not from their input, because a later update needs the id.
    Job create(Job job) { return await(m_jobs->createJob(job, customer(), std::nullopt, u"Lena"_s, m_store)); }

    // Saves job as a change from previous, which should be the state last saved: the difference
    // between the two decides what is booked and released. worker, previous, customer and store in
    // extra are overwritten here, so callers set just the other fields, such as kva,
    // trackingNumber or imageTrash. Passing the same job twice saves without a change to its
    // bookings.
    Job update(Job job, const Job &previous, JobUpdate extra = {})
    {
        extra.worker = u"Lena"_s;
        extra.previous = previous;
        extra.customer = customer();
        extra.store = m_store;
        return await(m_jobs->updateJob(job, extra));
    }

    // Reads the raw document, so the checks see the stored fields. Callers pass the opposite of
    // the expected value as the default, for example value("used", true) inside EXPECT_FALSE, so
    // that a missing field fails the check.
    Json piece(const QString &id)
    {
        appwrite::Databases databases(client());
        return await(
            databases.getDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kPieces), id));
    }
    // Any exception from the read counts as "does not exist", whatever its cause.
    bool jobExists(const QString &id)
    {
        appwrite::Databases databases(client());
        try {
            await(databases.getDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kJobs), id));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    qint64 jobCounter() { return readStore().value("jobNumber", qint64(0)); }
    // Reads the fault again by its id. The copies in the fixture keep the count they had in SetUp
    // and would not show what a save did.
    qint64 timesUsed(const Error &fault)
    {
        AppwriteErrorRepository errors(scope());
        return await(errors.getErrorById(fault.id)).timesUsed;
    }
    qint64 manufacturerCount(const QString &name)
    {
        AppwriteDeviceRepository devices(scope());
        return await(devices.checkAndGetManufacturerByName(name)).timesUsed;
    }
    // Loads the figures anew on each call. A test that wants a difference must therefore call it
    // once before the save and once after.
    StatisticDocument statistics()
    {
        AppwriteStatisticsRepository repository(scope());
        return await(repository.loadStatisticDocument());
    }
    // The list starts with January at index 0, so in March month() - 1 reads index 2. A list too
    // short for the month gives 0, because value() falls back to a default.
    static qint64 thisMonth(const QList<qint64> &months) { return months.value(Clock::today().month() - 1); }
    // The deletion queue lies in the main database and not in the shop's own one, so its entries
    // are found by job id, and each names the shop's database itself.
    Json queueOf(const QString &jobId)
    {
        appwrite::Databases databases(client());
        return await(databases.listDocuments(QString::fromLatin1(backend_ids::database::kMain),
                                             QString::fromLatin1(backend_ids::collection::kImageDeletionQueue),
                                             {appwrite::Query::equal(u"jobID"_s, jobId)}))
            .documents;
    }
    // Makes the server refuse one write to the given collection. Writes to other collections still
    // succeed, so a save that fails on the job document can already have booked places, loaners
    // and pieces. The next write to the same collection works again.
    void failNextWrite(const char *collection) { server().backend().databases().failNextWrite(collection); }

    // Left as constructed and passed to every save. The job counter the tests check is the one in
    // the server's store document, not in this object.
    Store m_store;
    std::shared_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<AppwriteJobRepository> m_jobs;
    std::unique_ptr<AppwriteStoragePlaceRepository> m_places;
    std::unique_ptr<AppwriteLoanerRepository> m_loaners;
    std::unique_ptr<AppwritePartRepository> m_parts;
    // These are the results of createStatus, so they carry the stored ids. A test that changes a
    // job's status sets both status and statusId from the same one.
    Status m_accepted, m_inRepair, m_sentStatus, m_collected;
    StoragePlace m_placeA, m_placeB;
    Loaner m_loaner;
    Error m_display, m_akku, m_kamera;
    QStringList m_pieces;
};

// Follows one creation through everything it touches: counter, job document, place, loaner,
// pieces, fault and manufacturer counts, statistics and history. Mails are reported as not sent,
// which leaves the status entry as the only one in the history.
TEST_F(JobSaveTest, CreationBooksEverythingOntoTheStoredJob)
{
    m_notifier->sends = false;
    const qint64 jobsBefore = thisMonth(statistics().newJobs);
    const Job job = create(newJob());

    EXPECT_EQ(job.number, u"23001"_s);
    EXPECT_EQ(jobCounter(), 23001);
    ASSERT_FALSE(job.id.isEmpty());
    EXPECT_TRUE(jobExists(job.id));

    const StoragePlace place = await(m_places->getStoragePlaceById(m_placeA.id));
    // Place and loaner each name the job twice, by document id and by visible number. Both must
    // match the stored job.
    EXPECT_EQ(place.jobID, job.id);
    EXPECT_EQ(place.connectedJob, job.number);
    const Loaner lent = await(m_loaners->getLoanerById(m_loaner.id));
    EXPECT_EQ(lent.jobID, job.id) << "the m_loaner names the real job";
    EXPECT_EQ(lent.connectedJob, job.number);
    ASSERT_EQ(job.usedParts.size(), 3);
    for (const QString &id : job.usedParts) {
        const Json stored = piece(id);
        EXPECT_TRUE(stored.value("used", false));
        EXPECT_EQ(stored.value("targetId", ""), job.id.toStdString());
        EXPECT_EQ(stored.value("targetNumber", ""), "23001");
    }
    // The fourth piece of the same delivery was not part of the job and must not be taken along.
    EXPECT_FALSE(piece(m_pieces[3]).value("used", true));

    EXPECT_EQ(timesUsed(m_display), 1);
    EXPECT_EQ(timesUsed(m_akku), 1);
    EXPECT_EQ(manufacturerCount(u"Apple"_s), 1);
    const StatisticDocument figures = statistics();
    EXPECT_EQ(thisMonth(figures.newJobs), jobsBefore + 1);
    // The statistics count for the worker set in the job, while the history below names the person
    // passed to createJob. The two differ here so that mixing them up would show.
    EXPECT_EQ(thisMonth(figures.workerStatistics.value(u"mitarbeiter-1"_s)), 1);

    ASSERT_TRUE(job.historie);
    ASSERT_EQ(job.historie->size(), 1) << "no mail left, so no notice of one";
    EXPECT_EQ(job.historie->first().message, u"Der Status wurde auf \"In Reparatur\" gesetzt"_s);
    EXPECT_TRUE(job.historie->first().autogenerated);
    EXPECT_EQ(job.historie->first().worker, u"Lena"_s);
}

TEST_F(JobSaveTest, FailedCreationGivesBackWhatItBookedAndTheNumber)
{
    const qint64 jobsBefore = thisMonth(statistics().newJobs);
    // Refusing the job document itself is the hard case: bookings made ahead of it have to be
    // undone one by one.
    failNextWrite(backend_ids::collection::kJobs);
    EXPECT_ANY_THROW(create(newJob()));

    EXPECT_EQ(jobCounter(), 23000) << "the number is not lost";
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeA.id)).isFree());
    const Loaner back = await(m_loaners->getLoanerById(m_loaner.id));
    // Being linked to a job and being issued are separate states of a loaner, and undoing the
    // creation has to reset both.
    EXPECT_FALSE(back.isLinked());
    EXPECT_FALSE(back.issued);
    for (const QString &id : m_pieces.mid(0, 3))
        EXPECT_FALSE(piece(id).value("used", true)) << id.toStdString();
    EXPECT_EQ(timesUsed(m_display), 0);
    EXPECT_EQ(manufacturerCount(u"Apple"_s), 0);
    EXPECT_EQ(thisMonth(statistics().newJobs), jobsBefore);
    // No mail may go out for a job that was not stored, so mailing has to come after the write of
    // the job.
    EXPECT_TRUE(m_notifier->sent.isEmpty());

    // The same job can be created straight away, which shows that place, loaner and pieces are
    // really free again. It gets 23001, the number the failed attempt had given back.
    const Job job = create(newJob());
    EXPECT_EQ(job.number, u"23001"_s);
}

TEST_F(JobSaveTest, PieceOfAnotherJobRefusesTheCreationWithNothingBooked)
{
    Job first = newJob();
    // Place and loaner are taken out so that piece 2 is the only thing the two jobs compete for.
    // It is the last of the three in newJob(), so the check below also covers the pieces listed
    // before the one that is refused.
    first.storagePlaceId.reset();
    first.loanerID.clear();
    first.usedParts = {m_pieces[2]};
    const Job holder = create(first);
    try {
        create(newJob());
        // Reached only if create() did not throw. ADD_FAILURE records the failure without ending
        // the test, so the checks below still run.
        ADD_FAILURE() << "a piece of another job was booked again";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), u"Produkt mit der ID "_s + m_pieces[2] + u" nicht verfügbar"_s);
    }
    // The holder took 23001. The refused job would have been 23002, and the counter is back at
    // 23001 afterwards.
    EXPECT_EQ(jobCounter(), 23001) << "the refused job's number is given back";
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeA.id)).isFree());
    EXPECT_FALSE(await(m_loaners->getLoanerById(m_loaner.id)).issued);
    for (const QString &id : m_pieces.mid(0, 2))
        EXPECT_FALSE(piece(id).value("used", true)) << id.toStdString();
    // Undoing the refused creation must not release the piece from the job that rightly holds it.
    EXPECT_EQ(piece(m_pieces[2]).value("targetId", ""), holder.id.toStdString());
}

TEST_F(JobSaveTest, StatusStorageLoanerAndPartsChangeTogether)
{
    m_notifier->sends = true;
    const Job created = create(newJob());
    // The creation has already asked for mails. Without clearing them, the comparison with a
    // single status mail below would fail.
    m_notifier->sent.clear();

    Job changed = created;
    changed.status = m_sentStatus;
    changed.statusId = m_sentStatus.id;
    changed.storagePlaceId = m_placeB.id;
    changed.storage = m_placeB.name;
    // No loaner is written as an empty string, whereas no storage place is an optional without a
    // value.
    changed.loanerID.clear();
    // Pieces 0 and 1 stay, 2 is dropped and 3 is new, so one save has to keep, release and book at
    // the same time.
    changed.usedParts = {created.usedParts[0], created.usedParts[1], m_pieces[3]};
    const Job saved = update(changed, created, {.trackingNumber = u"123"_s});

    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeA.id)).isFree());
    EXPECT_EQ(await(m_places->getStoragePlaceById(m_placeB.id)).jobID, created.id);
    EXPECT_FALSE(await(m_loaners->getLoanerById(m_loaner.id)).isLinked());
    EXPECT_FALSE(piece(created.usedParts[2]).value("used", true)) << "the removed piece is back in stock";
    EXPECT_TRUE(piece(m_pieces[3]).value("used", false));
    EXPECT_EQ(saved.usedParts, (QStringList{created.usedParts[0], created.usedParts[1], m_pieces[3]}));

    EXPECT_EQ(m_notifier->sent, QStringList{u"status Versendet"_s});
    ASSERT_TRUE(saved.historie);
    const QList<JobHistorie> &entries = *saved.historie;
    // New entries stand at the front, with those from the creation after them. The size is
    // asserted because the checks below index up to 2 and would read past the end of a shorter
    // list.
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0].message,
              u"Der Kunde wurde über den Status \"Versendet\" benachrichtigt\nTrackingnummer: 123"_s);
    EXPECT_EQ(entries[1].message, u"Das Lagerfach wurde von \"A1\" zu \"B2\" geändert"_s);
    // The move between storage places is internal, while the status change is public and can carry
    // the tracking number.
    EXPECT_FALSE(entries[1].isPublic);
    EXPECT_EQ(entries[2].message, u"Der Status wurde auf \"Versendet\" gesetzt\nTrackingnummer: 123"_s);
    EXPECT_TRUE(entries[2].isPublic);
}

// The estimate the editor made travels with the job's save: a new one is created, a changed one updated in place.
TEST_F(JobSaveTest, TheEditorsEstimateIsCreatedAndThenChangedWithTheSaves)
{
    const Job created = create(newJob());
    Kva estimate;
    estimate.jobId = created.id;
    estimate.jobNumber = created.number;
    estimate.customerId = customer().id;
    estimate.kvaPrice = 199.0;
    estimate.kvaDescription = u"Display tauschen"_s;
    estimate.statusType = StatusType::kvaAsked;
    estimate.date = Clock::nowUtc();
    // The job is passed unchanged as its own previous state, so the estimate is the only thing
    // this save adds.
    const Job first = update(created, created, {.kva = estimate});
    AppwriteKvaRepository kvas(scope());
    const QList<Kva> stored = await(kvas.listJobKvas(created.id)).second;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_DOUBLE_EQ(stored[0].kvaPrice, 199.0);
    ASSERT_TRUE(stored[0].id);

    // Copied from the stored estimate and so carrying its id, which the first one lacked. The save
    // must lead to one document priced 179, not to a second one beside 199.
    Kva changed = stored[0];
    changed.kvaPrice = 179.0;
    update(first, first, {.kva = changed});
    const QList<Kva> after = await(kvas.listJobKvas(created.id)).second;
    ASSERT_EQ(after.size(), 1) << "the changed estimate is the same document";
    EXPECT_DOUBLE_EQ(after[0].kvaPrice, 179.0);
}

TEST_F(JobSaveTest, StatusThatClearsTheStorageFreesThePlace)
{
    const Job created = create(newJob());
    Job changed = created;
    changed.status = m_collected;
    changed.statusId = m_collected.id;
    // The job handed in still names place A. The save itself has to empty both the id and the name
    // and to write the move to "Kein Lagerfach" into the history.
    const Job saved = update(changed, created);
    EXPECT_FALSE(saved.storagePlaceId);
    EXPECT_TRUE(saved.storage.isEmpty());
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeA.id)).isFree());
    ASSERT_GE(saved.historie->size(), 2);
    EXPECT_EQ(saved.historie->at(0).message, u"Das Lagerfach wurde von \"A1\" zu \"Kein Lagerfach\" geändert"_s);
}

// The update moves the job to place B, returns the loaner and swaps three pieces for the fourth.
// When the job write fails, undoing has to work both ways: what was newly booked is released, and
// what was released is booked again for the same job.
TEST_F(JobSaveTest, FailedUpdateRestoresThePreviousBookings)
{
    const Job created = create(newJob());
    Job changed = created;
    changed.storagePlaceId = m_placeB.id;
    changed.loanerID.clear();
    changed.usedParts = {m_pieces[3]};
    failNextWrite(backend_ids::collection::kJobs);
    EXPECT_ANY_THROW(update(changed, created));

    EXPECT_EQ(await(m_places->getStoragePlaceById(m_placeA.id)).jobID, created.id);
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeB.id)).isFree());
    EXPECT_EQ(await(m_loaners->getLoanerById(m_loaner.id)).jobID, created.id);
    for (const QString &id : created.usedParts)
        EXPECT_EQ(piece(id).value("targetId", ""), created.id.toStdString());
    EXPECT_FALSE(piece(m_pieces[3]).value("used", true));
    // The creation counted the fault once, and the failed update leaves it at that.
    EXPECT_EQ(timesUsed(m_display), 1) << "a failed save counts nothing";
}

// Going from display and battery to battery and camera lowers the first from 1 to 0, leaves the
// second at 1 and raises the third from 0 to 1. Comparing whole objects instead of ids would treat
// the battery fault as removed and added.
TEST_F(JobSaveTest, FaultCountersFollowTheFaultsById)
{
    Job job = newJob();
    job.error = {m_display, m_akku};
    const Job created = create(job);
    Job changed = created;
    Error akkuAsReadLater = m_akku;
    akkuAsReadLater.updatedAt = m_akku.updatedAt.addSecs(60); // the same fault, read at another time
    // A count carried along in the job is only a copy. The stored count must stay 1 and not become
    // 7.
    akkuAsReadLater.timesUsed = 7;
    changed.error = {akkuAsReadLater, m_kamera};
    update(changed, created);
    EXPECT_EQ(timesUsed(m_display), 0);
    EXPECT_EQ(timesUsed(m_akku), 1);
    EXPECT_EQ(timesUsed(m_kamera), 1);
}

TEST_F(JobSaveTest, HistoryPicturesAreStoredAndEmptyEntriesDropped)
{
    const Job created = create(newJob());
    Job changed = created;
    JobHistorie picture = JobHistorie::empty();
    // An entry without text is still worth keeping when it brings a picture. imageAdder holds the
    // raw bytes, and the save turns them into a stored file whose id appears in imageIDs.
    picture.message.clear();
    picture.imageAdder = QList<QByteArray>{pngBytes(Qt::red)};
    JobHistorie blank = JobHistorie::empty();
    blank.message.clear();
    changed.historie->prepend(blank);
    // Prepended last, so the picture is the first entry and the blank one the second. Two entries
    // are added and one is dropped, hence size + 1 below.
    changed.historie->prepend(picture);
    const Job saved = update(changed, created);
    ASSERT_EQ(saved.historie->size(), created.historie->size() + 1) << "the blank entry is gone, the picture kept";
    // A reference into saved. The copy made below gets a list of its own when it is written to, so
    // clearing the ids there does not empty this one.
    const JobHistorie &stored = saved.historie->first();
    ASSERT_EQ(stored.imageIDs.size(), 1);
    EXPECT_TRUE(fileExists(QString::fromLatin1(backend_ids::bucket::kHistoryImages), stored.imageIDs.first()));

    // Moving the picture to the trash deletes its file once the save went through.
    Job trashed = saved;
    (*trashed.historie)[0].imageIDs.clear();
    (*trashed.historie)[0].message = u"Foto entfernt"_s;
    const Job afterTrash = update(trashed, saved, {.imageTrash = stored.imageIDs});
    EXPECT_FALSE(fileExists(QString::fromLatin1(backend_ids::bucket::kHistoryImages), stored.imageIDs.first()));
    EXPECT_TRUE(afterTrash.historie->first().imageIDs.isEmpty());
}

TEST_F(JobSaveTest, ArchivingReleasesOnceAndQueuesThePictures)
{
    AppwriteMaintenanceRepository maintenances(scope());
    const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    Maintenance planned;
    planned.customerSummary = u"Erika Muster"_s;
    planned.deviceSummary = u"iPhone 13"_s;
    planned.start = start;
    // Due on 4 February, so the maintenance is overdue when the clock is set to 1 March further
    // down.
    planned.nextMaintenance = start.addDays(30);
    planned.lastMaintenance = start;
    planned.repeatTime = 30;
    const Maintenance maintenance = await(maintenances.createMaintenance(planned));
    Job job = newJob();
    job.maintenanceID = maintenance.id;
    job.pin = 1234;
    job.returnCard = u"RK-7"_s;
    DeliveryNote note;
    note.target.firm = u"Werkstatt Süd"_s;
    note.target.street = u"Weg 1"_s;
    note.target.plzCity = u"12345 Stadt"_s;
    note.goal = u"Reparatur"_s;
    job.deliveryNote = note;
    const Job created = create(job);
    AppwriteKvaRepository kvas(scope());
    Kva estimate;
    estimate.jobId = created.id;
    estimate.jobNumber = created.number;
    estimate.kvaPrice = 80.0;
    estimate.statusType = StatusType::kvaAsked;
    estimate.date = Clock::nowUtc();
    await(kvas.createKva(estimate));
    // Read after the estimate of 80 was stored. Archiving then has to lower the figure by exactly
    // that amount.
    const double projectedBefore = statistics().projectedSales;

    Job archived = created;
    archived.archived = true;
    JobHistorie picture = JobHistorie::empty();
    picture.message = u"Foto bei Abholung"_s;
    picture.imageAdder = QList<QByteArray>{pngBytes(Qt::blue)};
    archived.historie->prepend(picture);
    // Holds the clock still, so the time written as lastMaintenance can be compared for equality
    // with nowUtc().
    const ScopedClock now(QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()));
    const Job first = update(archived, created);

    EXPECT_FALSE(first.storagePlaceId);
    EXPECT_TRUE(first.loanerID.isEmpty());
    EXPECT_FALSE(first.deliveryNote);
    EXPECT_FALSE(first.pin);
    EXPECT_TRUE(first.returnCard.value_or(QString()).isEmpty());
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeA.id)).isFree());
    EXPECT_FALSE(await(m_loaners->getLoanerById(m_loaner.id)).isLinked());
    ASSERT_EQ(first.historie->first().imageIDs.size(), 1) << "pictures added while archiving are stored";
    const Json queued = queueOf(created.id);
    ASSERT_EQ(queued.size(), 1u);
    // The queued picture is the one added by this very save, so it must be stored and have its id
    // before the queue entry is written.
    EXPECT_EQ(queued[0]["imageIDs"][0], first.historie->first().imageIDs.first().toStdString());
    EXPECT_EQ(queued[0]["storeSpecificDatabase"], shop().databaseId.toStdString());
    const Maintenance done = await(maintenances.getMaintenanceById(maintenance.id));
    EXPECT_EQ(done.lastMaintenance, Clock::nowUtc());
    EXPECT_DOUBLE_EQ(statistics().projectedSales, projectedBefore - 80.0);

    // Archived again: nothing is executed or lowered a second time.
    const ScopedClock later(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()));
    // Both states are archived, so there is no step into the archive. The clock stands a day later
    // here, and a second execution would show as a changed lastMaintenance.
    update(first, first);
    EXPECT_EQ(await(maintenances.getMaintenanceById(maintenance.id)).lastMaintenance, done.lastMaintenance);
    EXPECT_DOUBLE_EQ(statistics().projectedSales, projectedBefore - 80.0);

    // Taken out of the archive: the pictures stay.
    Job reopened = first;
    reopened.archived = false;
    update(reopened, first);
    EXPECT_EQ(queueOf(created.id).size(), 0u);
}

TEST_F(JobSaveTest, QueuedPicturesAreDeletedOnlyWhenTheirArchivedJobHoldsThem)
{
    const QString bucket = QString::fromLatin1(backend_ids::bucket::kHistoryImages);
    Job job = newJob();
    JobHistorie picture = JobHistorie::empty();
    picture.message = u"Foto"_s;
    picture.imageAdder = QList<QByteArray>{pngBytes(Qt::blue)};
    job.historie = QList<JobHistorie>{picture};
    const Job created = create(job);
    // The submitted job had this one entry, and entries written by the save go in front of it, so
    // the picture is last. value(0) gives an empty string if no id was stored, which the next line
    // catches.
    const QString own = created.historie->last().imageIDs.value(0);
    ASSERT_FALSE(own.isEmpty());
    // Lies in the same bucket, but no job names it in its history.
    const QString stranger = storeFile(bucket, u"fremd.png"_s, pngBytes(Qt::green));
    Job other = newJob();
    // The first job's pieces, place and loaner are taken.
    other.usedParts.clear();
    other.storagePlaceId.reset();
    other.storage.clear();
    other.loanerID.clear();
    const Job open = create(other);

    Job archived = created;
    archived.archived = true;
    // Archiving puts the job's own picture into the queue. The two entries made by hand below come
    // on top of it.
    update(archived, created);
    // Entries a member could write by hand: a picture the job does not hold, a job that is not archived.
    JobSideEffects effects(scope(), JobSaveServices::over(scope()));
    // The job is archived but does not hold this picture. The next call covers the other half: a
    // job that is not archived.
    await(effects.markImagesForDeletion({stranger}, created.id));
    await(effects.markImagesForDeletion({stranger}, open.id));

    auto &queue = server().backend().imageDeletions();
    queue.setRetention(std::chrono::hours(1));
    EXPECT_EQ(queue.process(), 0) << "entries wait for the retention period";
    EXPECT_TRUE(fileExists(bucket, own));

    // With no retention left, the entries are due at once. Only the picture held by its archived
    // job is deleted, and the entries that do not qualify leave the queue too instead of being
    // tried again.
    queue.setRetention(std::chrono::milliseconds(0));
    EXPECT_EQ(queue.process(), 1);
    EXPECT_FALSE(fileExists(bucket, own));
    EXPECT_TRUE(fileExists(bucket, stranger));
    EXPECT_EQ(queueOf(created.id).size(), 0u);
    EXPECT_EQ(queueOf(open.id).size(), 0u);
}

TEST_F(JobSaveTest, DeletingGivesBackPlaceLoanerAndPieces)
{
    const Job created = create(newJob());
    // Read after the creation, so it already counts the job. Deleting takes it out again, hence -
    // 1.
    const qint64 jobsBefore = thisMonth(statistics().newJobs);
    await(m_jobs->deleteJob(created, u"Lena"_s));
    EXPECT_FALSE(jobExists(created.id));
    EXPECT_TRUE(await(m_places->getStoragePlaceById(m_placeA.id)).isFree());
    EXPECT_FALSE(await(m_loaners->getLoanerById(m_loaner.id)).isLinked());
    for (const QString &id : created.usedParts)
        EXPECT_FALSE(piece(id).value("used", true));
    EXPECT_EQ(thisMonth(statistics().newJobs), jobsBefore - 1);
}

TEST_F(JobSaveTest, TwoDevicesCreatingAtOnceGetTwoNumbers)
{
    auto other = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteJobRepository secondDevice(scopeOf(*other));
    Job plain;
    // An empty history is not the same as none: the optional holds a list, just without entries.
    // The job has no place, loaner or pieces, so the two creations compete for the number alone.
    plain.historie = QList<JobHistorie>();
    // Both creations are started before either is awaited, so they overlap. Calling create() twice
    // would run them one after the other and prove nothing about the counter.
    auto first = m_jobs->createJob(plain, customer(), std::nullopt, u"Lena"_s, m_store);
    auto second = secondDevice.createJob(plain, customer(), std::nullopt, u"Tom"_s, m_store);
    const Job a = await(std::move(first));
    const Job b = await(std::move(second));
    EXPECT_NE(a.number, b.number);
    // Compared as a set, because which device gets 23001 is not fixed.
    EXPECT_EQ(QSet<QString>({a.number, b.number}), QSet<QString>({u"23001"_s, u"23002"_s}));
    EXPECT_EQ(jobCounter(), 23002);
}

TEST_F(JobSaveTest, NoticesOnlyForMailsThatLeft)
{
    AppwriteStatusRepository statuses(scope());
    const Status asked = await(
        statuses.createStatus({.name = u"KVA angefragt"_s, .index = 4, .type = StatusType::kvaAsked}));
    Job job = newJob();
    job.status = asked;
    job.statusId = asked.id;
    const Job created = create(job);
    // Two of the three entries are notices, for the estimate and for the status, although the
    // notifier saw one "kva" mail and no separate status mail.
    ASSERT_EQ(created.historie->size(), 3);
    EXPECT_EQ(created.historie->at(0).message, u"Der Kunde wurde über den Kostenvoranschlag benachrichtigt"_s);
    EXPECT_EQ(created.historie->at(1).message, u"Der Kunde wurde über den Status \"KVA angefragt\" benachrichtigt"_s);
    EXPECT_EQ(m_notifier->sent, (QStringList{u"job"_s, u"kva"_s}));

    // A status mail that cannot be m_sentStatus: the job is saved, the caller is told in German.
    m_notifier->fails = true;
    Job changed = created;
    changed.status = m_sentStatus;
    changed.statusId = m_sentStatus.id;
    try {
        update(changed, created);
        ADD_FAILURE() << "the failed mail must be reported";
    } catch (const UserMessage &message) {
        EXPECT_EQ(message.message(), kNotificationFailed);
    }
    // Unlike a failed job write, a failed mail undoes nothing. updateJob throws after the job has
    // been saved, so a caller that gets this message must not take the save as lost.
    EXPECT_EQ(await(m_jobs->getJobById(created.id)).statusId, m_sentStatus.id);
}

TEST_F(JobSaveTest, DownloadsLeaveOutWhatCannotBeRead)
{
    const QString bucket = QString::fromLatin1(backend_ids::bucket::kHistoryImages);
    const QString first = storeFile(bucket, u"a.png"_s, pngBytes(Qt::red));
    const QString second = storeFile(bucket, u"b.png"_s, pngBytes(Qt::green));
    // The unknown id stands in the middle, so the result also shows that the download goes on
    // after a file it cannot read. Pictures are returned by file id, and the unknown one is simply
    // absent.
    const auto images = await(m_jobs->downloadHistorieImages({first, u"gibtesnicht"_s, second}));
    EXPECT_EQ(images.size(), 2);
    EXPECT_EQ(images.value(first), pngBytes(Qt::red));
    EXPECT_TRUE(images.contains(second));
}

} // namespace
} // namespace corvalind::testing
