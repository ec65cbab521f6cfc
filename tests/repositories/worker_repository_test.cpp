/*
 * Runs the staff side of the application against the test shop's backend: listing, creating,
 * changing and deleting workers, their statistics, and who may do so. A worker's data is spread
 * over an account, a picture file, an entry in the store's userProfilePics, a blocked-statuses
 * document and a row in the statistics, so the tests change workers through
 * AppwriteWorkerRepository and then read those places separately. The access cases go round the
 * repository and call the user-management function with the caller's own client. Every repository
 * call that takes a store gets a freshly loaded one.
 */
#include "store_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/functions.h"
#include "appwrite/query.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/common/user_message.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "repositories/worker_repository/entities/worker_entity.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using appwrite::Query;
using testing::await;
using testing::pngBytes;
using testing::StoreTest;

class WorkerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already uses the scope to load
        // the store.
        StoreTest::SetUp();
        m_store = await(AppwriteStoreRepository(scope()).getCurrentStore());
    }
    // Loads the store anew on each call, since creating or changing a worker also changes its list
    // of picture entries and an earlier copy would miss that. It throws when there is no store: it
    // is called inside argument lists, and a gtest ASSERT cannot be used in a function that
    // returns a value.
    Store store()
    {
        m_store = await(AppwriteStoreRepository(scope()).getCurrentStore());
        if (!m_store)
            throw std::runtime_error("the store could not be loaded");
        return *m_store;
    }
    // The worker has no id yet; the one to use afterwards is in the result of createWorker. The
    // address is made anew on each call, so a test that wants the same address twice has to reuse
    // the worker or copy its email.
    static Worker newWorker(const char *first, const char *last, QList<qint64> blocked = {})
    {
        Worker worker;
        worker.firstName = QString::fromUtf8(first);
        worker.lastName = QString::fromUtf8(last);
        worker.email = uniqueEmail(worker.firstName + u'.' + worker.lastName);
        worker.blockedStatuses = std::move(blocked);
        return worker;
    }
    // Looks the worker up in the full staff list, so the result is what the list shows and not
    // what a create or update call returned. An id that is not listed gives nullopt.
    std::optional<Worker> listed(const QString &id)
    {
        const auto [count, workers] = await(AppwriteWorkerRepository(scope()).listWorkers(store()));
        for (const Worker &worker : workers) {
            if (worker.id == id)
                return worker;
        }
        return std::nullopt;
    }
    // Reads the raw documents of one user instead of a Worker, because only there would a second
    // document for the same user show.
    QList<Json> blockedDocuments(const QString &userId)
    {
        const QStringList queries = {Query::equal(QStringLiteral("user_id"), userId)};
        const appwrite::DocumentList list = await(
            appwrite::Databases(client()).listDocuments(shop().databaseId, store_ids::blockedStatuses(), queries));
        return QList<Json>(list.documents.begin(), list.documents.end());
    }
    WorkerStatistics workerStatistics()
    {
        return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument()).workerStatistics;
    }
    // Only a refusal by the backend counts as "cannot sign in". Another kind of exception passes
    // through and fails the test, so it is not mistaken for a refused password.
    bool canSignIn(const QString &email, const QString &password)
    {
        try {
            signedInClient(email, password);
            return true;
        } catch (const appwrite::AppwriteException &) {
            return false;
        }
    }

    std::optional<Store> m_store;
};

const QString kPassword = QStringLiteral("anfang-1234");

TEST_F(WorkerTest, TheStaffListReadsObjectAndArrayAnswersAlike)
{
    server().createStaff(shop(), uniqueEmail(QStringLiteral("lena")), testing::kStaffPassword,
                         QStringLiteral("Lena Groß"), false);
    // The function is called directly to get its raw answer, in which the workers are an array.
    // The object form is then built from the same entries, so both forms hold the same staff.
    const appwrite::Execution execution = await(appwrite::Functions(client()).createExecution(
        store_ids::userManagementFunction(), dumpJsonString(listUsersBody(shop().teamId))));
    const Json asArray = parseJson(execution.responseBody);
    ASSERT_TRUE(asArray["workers"].is_array());
    Json asObject = Json::object();
    // Each entry is a JSON text inside the JSON. It is parsed here only to find the worker's id
    // for the key; the value stays the unparsed text, as in the array.
    for (const Json &text : asArray["workers"])
        asObject["workers"][WorkerEntity::fromJson(Json::parse(text.get<std::string>())).id.toStdString()] = text;
    EXPECT_EQ(readWorkerList(asObject), readWorkerList(asArray));

    const auto [count, workers] = await(AppwriteWorkerRepository(scope()).listWorkers(store()));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(workers, readWorkerList(asArray));
    EXPECT_EQ(workers[0].id, shop().ownerUserId);
    EXPECT_TRUE(workers[0].admin);
    EXPECT_EQ(workers[1].firstName, QStringLiteral("Lena"));
    EXPECT_EQ(workers[1].lastName, QStringLiteral("Groß"));
    EXPECT_FALSE(workers[1].admin);
    EXPECT_EQ(workers[1].storeID, shop().storeId);
    EXPECT_EQ(await(AppwriteStoreRepository(scope()).listWorkers(shop().teamId)).size(), 2);
}

TEST_F(WorkerTest, AnErrorAnswerIsAFailureNotAnEmptyStaff)
{
    const testing::TestShop other = server().createShop(QStringLiteral("Andere Werkstatt"),
                                                        uniqueEmail(QStringLiteral("andere")), kPassword);
    Store foreign = store();
    // Only the team is swapped; the rest of the store is still the caller's own. The refusal
    // therefore comes from the team alone.
    foreign.teamID = other.teamId; // the function refuses a team the caller is not in
    try {
        await(AppwriteWorkerRepository(scope()).listWorkers(foreign));
        FAIL() << "a refused list must not read as a shop without staff";
    } catch (const UserMessage &message) {
        EXPECT_EQ(message.message(), QStringLiteral("Kein Zugriff auf diesen Laden."));
    }
    // The shop's own staff cache reads the same refusal as a failure too.
    EXPECT_THROW(await(AppwriteStoreRepository(scope()).listWorkers(other.teamId)), UserMessage);
}

TEST_F(WorkerTest, CreatingAWorkerMakesAccountPictureBlockedStatusesAndStatistics)
{
    const QByteArray picture = pngBytes(Qt::yellow);
    Branch branch;
    branch.number = 2;
    branch.name = QStringLiteral("Nord");
    // The branch is replaced by the saved one, because its id is needed to connect the worker and
    // to compare with later.
    branch = await(AppwriteBranchRepository(scope()).createBranch(branch));
    const Worker made = await(AppwriteWorkerRepository(scope()).createWorker(newWorker("Tom", "Berg", {2, 4}),
                                                                             kPassword, store(), branch, picture));
    ASSERT_FALSE(made.id.isEmpty());

    const std::optional<Worker> stored = listed(made.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->email, made.email);
    EXPECT_EQ(stored->blockedStatuses, (QList<qint64>{2, 4}));
    EXPECT_EQ(stored->profilePicture, picture);
    ASSERT_TRUE(stored->profilePictureId.has_value());
    // The entry ties the worker's id to the id of the picture file. The store is loaded again
    // here, after the worker was made.
    EXPECT_TRUE(store().userProfilePics.contains(ProfilePictureEntry{made.id, *stored->profilePictureId}.toString()));
    EXPECT_TRUE(canSignIn(stored->email, kPassword));
    const std::optional<Branch> branchOfWorker = await(AppwriteBranchRepository(scope()).getBranchByUserId(made.id));
    ASSERT_TRUE(branchOfWorker.has_value());
    EXPECT_EQ(branchOfWorker->id, branch.id);
    const WorkerStatistics statistics = workerStatistics();
    // A new worker starts with twelve zeros, one for each month, and the owner's row is still
    // there beside it.
    EXPECT_EQ(statistics.value(made.id), QList<qint64>(12, 0));
    EXPECT_TRUE(statistics.contains(shop().ownerUserId));
}

TEST_F(WorkerTest, ChangingAWorkerReplacesItsPictureAndBlockedStatuses)
{
    AppwriteWorkerRepository workers(scope());
    const Worker made = await(
        workers.createWorker(newWorker("Tom", "Berg", {1}), kPassword, store(), std::nullopt, pngBytes(Qt::red)));
    // The update starts from the listed worker and not from the result of createWorker, so it
    // carries the picture id that the staff list reports. That id is kept to check that the old
    // file goes.
    const Worker before = *listed(made.id);
    const QString oldFile = *before.profilePictureId;

    Worker changed = before;
    changed.lastName = QStringLiteral("Bergmann");
    changed.admin = true;
    changed.blockedStatuses = {3, 5};
    const QByteArray picture = pngBytes(Qt::blue);
    // The arguments after the store mean: no branch, do not remove the picture, no new password,
    // and a new picture. The empty password leaves the old one valid, as the sign-in at the end
    // shows.
    const Worker saved = await(workers.updateWorker(changed, store(), std::nullopt, false, QString(), picture));
    EXPECT_EQ(saved.profilePicture, picture);
    ASSERT_TRUE(saved.profilePictureId.has_value());
    EXPECT_NE(*saved.profilePictureId, oldFile);
    EXPECT_FALSE(fileExists(store_ids::profilePictureBucket(), oldFile));

    // Filtering by the worker's id finds every entry that mentions it. Exactly the new one may be
    // left, so the old entry must be replaced and not merely joined by another.
    const QStringList entriesOfWorker = store().userProfilePics.filter(made.id);
    const QString newEntry = ProfilePictureEntry{made.id, *saved.profilePictureId}.toString();
    EXPECT_EQ(entriesOfWorker, QStringList{newEntry});
    const QList<Json> blocked = blockedDocuments(made.id);
    ASSERT_EQ(blocked.size(), 1) << "the existing document is written, no second one";
    EXPECT_EQ(blocked.front()["status_indexes"], Json({3, 5}));
    cache().clearForTests(); // read the picture from the bucket, not from this device's cache
    const Worker after = *listed(made.id);
    EXPECT_EQ(after.lastName, QStringLiteral("Bergmann"));
    EXPECT_TRUE(after.admin);
    EXPECT_EQ(after.profilePicture, picture);
    EXPECT_TRUE(canSignIn(made.email, kPassword)) << "an empty password keeps the old one";
}

TEST_F(WorkerTest, RemovingAPictureDeletesFileAndEntry)
{
    AppwriteWorkerRepository workers(scope());
    const Worker made = await(
        workers.createWorker(newWorker("Ida", "Sommer"), kPassword, store(), std::nullopt, pngBytes(Qt::red)));
    const Worker before = *listed(made.id);
    // Here the flag asks for the picture to be removed, and no new one is given.
    const Worker saved = await(workers.updateWorker(before, store(), std::nullopt, true, QString(), std::nullopt));
    EXPECT_EQ(saved.profilePictureId, before.profilePictureId) << "the returned worker keeps its old picture fields";
    EXPECT_FALSE(fileExists(store_ids::profilePictureBucket(), *before.profilePictureId));
    EXPECT_TRUE(store().userProfilePics.filter(made.id).isEmpty());
    // The pictures held on this device are dropped first, so the list has to rely on what the
    // backend still has.
    cache().clearForTests();
    EXPECT_FALSE(listed(made.id)->profilePictureId.has_value());
}

TEST_F(WorkerTest, APictureInTheCacheIsNotDownloadedAgain)
{
    const Worker made = await(AppwriteWorkerRepository(scope()).createWorker(newWorker("Ida", "Sommer"), kPassword,
                                                                             store(), std::nullopt, pngBytes(Qt::red)));
    const QString fileId = *listed(made.id)->profilePictureId;
    const QByteArray cached = pngBytes(Qt::cyan);
    ProfilePictures pictures = cache().get<ProfilePictures>(cache_keys::profilePictures).value_or(ProfilePictures{});
    // The cached picture is cyan and the uploaded one red, and the file is then deleted from the
    // bucket. A list that downloads could show neither cyan nor any picture, so getting cyan back
    // proves that the cache was used.
    pictures.insert(made.id, cached);
    cache().put(cache_keys::profilePictures, pictures);
    await(appwrite::Storage(client()).deleteFile(store_ids::profilePictureBucket(), fileId));
    EXPECT_EQ(listed(made.id)->profilePicture, cached);
}

TEST_F(WorkerTest, DeletingAWorkerEndsItsAccountAndItsStatistics)
{
    AppwriteWorkerRepository workers(scope());
    const Worker made = await(
        workers.createWorker(newWorker("Tom", "Berg"), kPassword, store(), std::nullopt, std::nullopt));
    // Checked before the deletion, since a row that was never there would make the later check
    // pass for nothing.
    ASSERT_TRUE(workerStatistics().contains(made.id));
    await(workers.deleteWorker(made));
    EXPECT_FALSE(listed(made.id).has_value());
    EXPECT_FALSE(workerStatistics().contains(made.id));
    EXPECT_FALSE(canSignIn(made.email, kPassword));
}

TEST_F(WorkerTest, RecalculationCountsTheLatestRepairStatusOfEachJobForItsWorker)
{
    const Worker tom = await(AppwriteWorkerRepository(scope()).createWorker(newWorker("Tom", "Berg"), kPassword,
                                                                            store(), std::nullopt, std::nullopt));
    // Builds one history entry as JSON text. The entry names the worker by last name, "Berg",
    // while the statistics are kept by id, so the recalculation has to match the two. The entries
    // differ only in worker, message and time.
    const auto entry = [](const char *worker, const char *message, const QDateTime &when) -> QString {
        return dumpJsonString(Json{{"datum", toIsoString(when).toStdString()},
                                   {"worker", worker},
                                   {"message", message},
                                   {"imageID", Json::array()},
                                   {"public", true},
                                   {"autogenerated", true}});
    };
    // Taken once, so that the entries and the expected month come from the same moment even if the
    // test runs across midnight at the end of a month.
    const QDateTime now = Clock::now();
    // Writes one job document directly, with the given entries as its history, so a test can
    // choose worker, status and time freely.
    const auto job = [&](const QStringList &history) {
        Json document = {{"customer", "1001 Erika Muster"}, {"group", "Handy"},
                         {"manufacturer", "Fernwerk"},      {"modell", "F12"},
                         {"error", Json::array()},          {"historie", toJson(history)}};
        await(appwrite::Databases(client()).createDocument(shop().databaseId, store_ids::jobs(),
                                                           QStringLiteral("unique()"), document));
    };
    // The seeded shop has the in-repair status "In Reparatur".
    job({entry("Berg", "Der Status wurde auf \"In Reparatur\" gesetzt", now)});
    // This status is not the in-repair one, so the job must not count although it names Tom.
    job({entry("Berg", "Der Status wurde auf \"Abholbereit\" gesetzt", now)});
    // No worker of the shop has this name, so the job counts for nobody.
    job({entry("Niemand", "Der Status wurde auf \"In Reparatur\" gesetzt", now)});
    // Only the newest in-repair change of a job counts.
    job({entry("Berg", "Der Status wurde auf \"In Reparatur\" gesetzt", now.addSecs(-60)),
         entry("Niemand", "Der Status wurde auf \"In Reparatur\" gesetzt", now)});

    await(AppwriteStatisticsRepository(scope()).recalculateStatistics(StatisticsCategory::workerStatistics));
    const WorkerStatistics statistics = workerStatistics();
    QList<qint64> expected(12, 0);
    // Of the four jobs only the first counts for Tom; in the last one the newer entry belongs to
    // someone else. Months start at 1 and the list at 0, so a run in March expects the 1 at index
    // 2 and zeros elsewhere.
    expected[now.date().month() - 1] = 1;
    EXPECT_EQ(statistics.value(tom.id), expected);
    EXPECT_EQ(statistics.value(shop().ownerUserId), QList<qint64>(12, 0));
}

// ---- who may manage staff -------------------------------------------------------------------------------------

enum class Caller { owner, staff, otherShopsOwner };
enum class Action { createInOwnShop, editOwnerAsNonAdmin, deleteOwner, deleteStaff };

struct AccessCase
{
    const char *name;
    Caller caller;
    Action action;
    std::optional<QString> refusal; // none: allowed
};

class StaffAccessTest
    : public WorkerTest
    , public ::testing::WithParamInterface<AccessCase>
{ };

TEST_P(StaffAccessTest, OnlyAnAdministratorOfTheShopManagesItsStaff)
{
    const AccessCase &c = GetParam();
    const QString staffEmail = uniqueEmail(QStringLiteral("staff"));
    // Lena is created for every case, also when the owner is the caller, so the shop always starts
    // with two people and there is someone to delete.
    const QString staffId = server().createStaff(shop(), staffEmail, testing::kStaffPassword,
                                                 QStringLiteral("Lena Groß"), false);
    std::unique_ptr<appwrite::Client> device;
    switch (c.caller) {
    case Caller::owner:
        device = signedInClient(shop().ownerEmail, shop().ownerPassword);
        break;
    case Caller::staff:
        device = signedInClient(staffEmail, testing::kStaffPassword);
        break;
    // This caller is an administrator too, but of another shop. A refusal is thus about the shop
    // and not about the role.
    case Caller::otherShopsOwner: {
        const QString email = uniqueEmail(QStringLiteral("chef"));
        server().createShop(QStringLiteral("Andere"), email, kPassword);
        device = signedInClient(email, kPassword);
        break;
    }
    }
    Json body;
    // The request always aims at the test shop, whoever the caller is. The false stands for a
    // worker without administrator rights.
    WorkerAccountRequest request{shop().teamId,
                                 shop().databaseId,
                                 uniqueEmail(QStringLiteral("neu")),
                                 kPassword,
                                 QStringLiteral("Neu"),
                                 QStringLiteral("Person"),
                                 false,
                                 QString()};
    switch (c.action) {
    case Action::createInOwnShop:
        body = createUserBody(request);
        break;
    case Action::editOwnerAsNonAdmin:
        // With the owner's address and the false from above, the edit would take the rights from
        // the shop's only administrator; Lena has none.
        request.email = shop().ownerEmail;
        body = editUserBody(shop().ownerUserId, request);
        break;
    case Action::deleteOwner:
        body = deleteUserBody(shop().databaseId, shop().ownerUserId);
        break;
    case Action::deleteStaff:
        body = deleteUserBody(shop().databaseId, staffId);
        break;
    }
    // The function is called without the repository, so its own checks are what is tested. A
    // refusal is no exception here: the call completes, and the answer carries the text in its
    // "error" field.
    const appwrite::Execution execution = await(
        appwrite::Functions(*device).createExecution(store_ids::userManagementFunction(), dumpJsonString(body)));
    const Json answer = parseJson(execution.responseBody);
    if (c.refusal) {
        EXPECT_EQ(jsonString(answer, "error"), *c.refusal);
    } else {
        EXPECT_TRUE(jsonString(answer, "error").isEmpty()) << execution.responseBody.toStdString();
    }
    // A refused change leaves the staff as they were.
    const auto [count, workers] = await(AppwriteWorkerRepository(scope()).listWorkers(store()));
    // Starting from the owner and Lena, an allowed creation gives 3 and an allowed deletion 1. An
    // allowed edit or any refusal leaves 2.
    const qint64 expected = !c.refusal ? (c.action == Action::createInOwnShop   ? 3
                                              : c.action == Action::deleteStaff ? 1
                                                                                : 2)
                                       : 2;
    EXPECT_EQ(count, expected);
}

// Answers a caller from outside the shop. The shop's own staff without administrator rights get a
// different text.
const QString kNoAccess = QStringLiteral("Kein Zugriff auf diesen Laden.");

INSTANTIATE_TEST_SUITE_P(
    Callers, StaffAccessTest,
    ::testing::Values(AccessCase{"ownerCreates", Caller::owner, Action::createInOwnShop, std::nullopt},
                      AccessCase{"ownerDeletesStaff", Caller::owner, Action::deleteStaff, std::nullopt},
                      AccessCase{"staffCreates", Caller::staff, Action::createInOwnShop,
                                 QStringLiteral("Nur Administratoren können Mitarbeiter verwalten.")},
                      AccessCase{"staffDeletesStaff", Caller::staff, Action::deleteStaff,
                                 QStringLiteral("Nur Administratoren können Mitarbeiter verwalten.")},
                      AccessCase{"otherShopCreates", Caller::otherShopsOwner, Action::createInOwnShop, kNoAccess},
                      AccessCase{"otherShopDeletes", Caller::otherShopsOwner, Action::deleteStaff, kNoAccess},
                      AccessCase{"ownerDeletesSelf", Caller::owner, Action::deleteOwner,
                                 QStringLiteral("Sie können sich nicht selbst löschen.")},
                      AccessCase{"lastAdminStepsDown", Caller::owner, Action::editOwnerAsNonAdmin,
                                 QStringLiteral("Der letzte Administrator kann seine Rechte nicht abgeben.")}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(WorkerTest, AFunctionErrorReachesTheEditorAsItsText)
{
    AppwriteWorkerRepository workers(scope());
    const Worker tom = newWorker("Tom", "Berg");
    await(workers.createWorker(tom, kPassword, store(), std::nullopt, std::nullopt));
    try {
        // The same Worker is passed again, so the address is the one just used.
        await(workers.createWorker(tom, kPassword, store(), std::nullopt, std::nullopt));
        FAIL() << "a second account with the same address";
    } catch (const UserMessage &message) {
        EXPECT_EQ(message.message(), QStringLiteral("Ein Benutzer mit dieser E-Mail-Adresse existiert bereits."));
    }
    // The address is new, which leaves the short password as the only reason for a refusal.
    Worker shortPassword = newWorker("Ida", "Sommer");
    EXPECT_THROW(
        await(workers.createWorker(shortPassword, QStringLiteral("kurz"), store(), std::nullopt, std::nullopt)),
        UserMessage);

    // Another worker may not take an address that is already in use either.
    Worker ida = await(
        workers.createWorker(newWorker("Ida", "Sommer"), kPassword, store(), std::nullopt, std::nullopt));
    // Ida exists under her own address by now, so this tests the change of an account and not its
    // creation.
    ida.email = tom.email;
    try {
        await(workers.updateWorker(ida, store(), std::nullopt, false, QString(), std::nullopt));
        FAIL() << "two accounts with the same address";
    } catch (const UserMessage &message) {
        EXPECT_EQ(message.message(), QStringLiteral("Ein Benutzer mit dieser E-Mail-Adresse existiert bereits."));
    }
}

// The refusal a repository call ends with, "" when it succeeds.
QString refusalOf(QCoro::Task<Worker> call)
{
    // The task is made in the caller's argument list, outside this try, but its exception comes
    // out when it is awaited. Exceptions other than UserMessage are let through, so they cannot
    // pass for a success or a refusal.
    try {
        await(std::move(call));
        return {};
    } catch (const UserMessage &message) {
        return message.message();
    }
}

// Addresses are unique across all shops, but an administrator learns only about the own shop's staff: an address
// another shop uses is refused with a text that tells nothing about it, when a worker is made or changed.
// Addresses are compared without regard to case; one changed to capitals must still sign in, however typed.
TEST_F(WorkerTest, AnAddressChangedToCapitalsStillSignsIn)
{
    AppwriteWorkerRepository workers(scope());
    const Worker made = await(
        workers.createWorker(newWorker("Ida", "Sommer"), kPassword, store(), std::nullopt, std::nullopt));
    Worker changed = *listed(made.id);
    // The address gets a new name as well as capitals. With capitals alone the old address would
    // still sign in, and the last check could not hold.
    changed.email = uniqueEmail(QStringLiteral("Ida.Neu")).toUpper();
    await(workers.updateWorker(changed, store(), std::nullopt, false, QString(), std::nullopt));
    EXPECT_TRUE(canSignIn(changed.email, kPassword));
    EXPECT_TRUE(canSignIn(changed.email.toLower(), kPassword));
    EXPECT_FALSE(canSignIn(made.email, kPassword)) << "the old address is gone";
}

TEST_F(WorkerTest, AnAddressTakenInAnotherShopIsRefusedWithoutSayingSo)
{
    const QString foreignOwner = uniqueEmail(QStringLiteral("inhaber.andere"));
    server().createShop(QStringLiteral("Andere Werkstatt"), foreignOwner, kPassword);
    AppwriteWorkerRepository workers(scope());
    const Worker tom = newWorker("Tom", "Berg");
    await(workers.createWorker(tom, kPassword, store(), std::nullopt, std::nullopt));
    const Worker ida = await(
        workers.createWorker(newWorker("Ida", "Sommer"), kPassword, store(), std::nullopt, std::nullopt));
    const QString taken = QStringLiteral("Ein Benutzer mit dieser E-Mail-Adresse existiert bereits.");
    // One address with the texts expected when a new worker is made with it and when an existing
    // worker is changed to it.
    struct Case
    {
        const char *what;
        QString email;
        QString onCreate;
        QString onChange;
    };
    // An address from another shop gets only the general text for the failed action, also when
    // typed in capitals. One from the own shop is named as taken, with the same text for both
    // actions.
    const Case cases[] = {
        {"the owner of another shop", foreignOwner, QStringLiteral("Der Benutzer konnte nicht angelegt werden."),
         QStringLiteral("Der Benutzer konnte nicht gespeichert werden.")},
        {"the same address in capitals", foreignOwner.toUpper(),
         QStringLiteral("Der Benutzer konnte nicht angelegt werden."),
         QStringLiteral("Der Benutzer konnte nicht gespeichert werden.")},
        {"a worker of the own shop", tom.email, taken, taken},
    };
    for (const Case &c : cases) {
        Worker lena = newWorker("Lena", "Groß");
        lena.email = c.email;
        EXPECT_EQ(refusalOf(workers.createWorker(lena, kPassword, store(), std::nullopt, std::nullopt)), c.onCreate)
            << c.what;
        // Copied anew in each round, so every change starts from Ida's stored data and differs
        // from it only in the address.
        Worker changed = ida;
        changed.email = c.email;
        EXPECT_EQ(refusalOf(workers.updateWorker(changed, store(), std::nullopt, false, QString(), std::nullopt)),
                  c.onChange)
            << c.what;
    }
    // Nothing was written: the other shop's owner still signs in, Ida keeps her address, no Lena was made.
    EXPECT_TRUE(canSignIn(foreignOwner, kPassword));
    // Asserted first, because the next line dereferences the result.
    ASSERT_TRUE(listed(ida.id));
    EXPECT_EQ(listed(ida.id)->email, ida.email);
    // The owner, Tom and Ida; a Lena made by mistake would raise the count.
    EXPECT_EQ(std::get<0>(await(AppwriteWorkerRepository(scope()).listWorkers(store()))), 3);
}

} // namespace
} // namespace corvalind
