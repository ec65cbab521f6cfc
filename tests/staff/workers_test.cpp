// The staff list and the worker editor against the local server: create, edit, blocked statuses, delete; a
// refused list is a failure, a worker without the admin right is refused by the server, the last administrator
// keeps the right, and a create that failed half-way is finished by the next save.
#include "core/cache.h"
#include "core/logger.h"
#include "corvalind/backend_ids.h"
#include "features/workers/blocs/add_worker_bloc.h"
#include "features/workers/blocs/worker_bloc.h"
#include "repositories/store_fixture.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "server/server_app.h"
#include "staff/staff_samples.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// For accounts made through the editor or the worker repository; signing in with it later proves
// what the server stored. Accounts made directly on the server use kStaffPassword.
const QString kNewPassword = u"anfang-1234"_s;

// Runs the worker blocs against the repositories of a real local server. A test opens an editor
// with editor(), sends it one event at a time with run(), and then checks twice: the state the
// bloc shows, and through listed() what the server holds. The three repositories share the
// fixture's scope; a test that needs another user's rights passes its own worker repository to
// editor().
class WorkersTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the repositories are built from the scope() it
        // prepares.
        StoreTest::SetUp();
        m_branches = std::make_shared<AppwriteBranchRepository>(scope());
        m_workers = std::make_shared<AppwriteWorkerRepository>(scope());
        m_statuses = std::make_shared<AppwriteStatusRepository>(scope());
    }

    // Asks the repository on each call instead of keeping a copy, since a test may change the
    // store between two uses. It expects the shop to have a store.
    Store store() { return *await(AppwriteStoreRepository(scope()).getCurrentStore()); }

    // Returns the record that createBranch gives back, not the sample, because the tests compare
    // its id.
    Branch branch(qint64 number, const QString &name)
    {
        return await(m_branches->createBranch(sampleBranch(number, name)));
    }

    // The shop's own status of that index (a new shop has its standard statuses).
    Status status(qint64 index)
    {
        for (const Status &s : await(m_statuses->listAllStatus())) {
            if (s.index == index)
                return s;
        }
        // An exception stops the test here, where a default status would let it go on with a wrong
        // index.
        throw std::runtime_error("no status of that index");
    }

    // The admin flag is what makes the editor show the blocked statuses. Compare the test with
    // Lena, whose user leaves it unset.
    MyUser owner()
    {
        MyUser user;
        user.id = shop().ownerUserId;
        user.email = shop().ownerEmail;
        user.admin = true;
        return user;
    }

    // Without a worker the editor creates a new account; with one it edits that account. The
    // statuses are already loaded when the bloc is returned. If no worker repository is given, the
    // fixture's own is used.
    std::shared_ptr<AddWorkerBloc> editor(std::optional<Worker> worker, std::optional<Branch> chosen, MyUser user,
                                          std::shared_ptr<WorkerRepository> workers = {})
    {
        auto bloc = std::make_shared<AddWorkerBloc>(AddWorkerInputs{.branch = std::move(chosen),
                                                                    .user = std::move(user),
                                                                    .branches = m_branches,
                                                                    .statuses = m_statuses,
                                                                    .workers = workers ? workers : m_workers,
                                                                    .worker = std::move(worker)});
        bloc->add(add_worker::LoadStatusForWorker{});
        EXPECT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
        return bloc;
    }

    // Holds just what is typed into the form. Blocked statuses and the picture stay unset, because
    // on a create they come from the state of the bloc.
    static Worker form(const QString &first, const QString &last, const QString &email)
    {
        Worker worker;
        worker.firstName = first;
        worker.lastName = last;
        worker.email = email;
        return worker;
    }

    // Waits until the bloc is idle before returning, so events run strictly one after another and
    // the state can be read directly afterwards.
    template <typename Event>
    static void run(const std::shared_ptr<AddWorkerBloc> &bloc, Event event)
    {
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    }

    // Finds a worker by address, which is why the tests take theirs from uniqueEmail(). No match
    // gives an empty result, which the tests also use to prove that an account does not exist.
    std::optional<Worker> listed(const QString &email)
    {
        for (const Worker &worker : await(m_workers->listWorkers(store())).second) {
            if (worker.email == email)
                return worker;
        }
        return std::nullopt;
    }

    std::shared_ptr<AppwriteBranchRepository> m_branches;
    std::shared_ptr<AppwriteWorkerRepository> m_workers;
    std::shared_ptr<AppwriteStatusRepository> m_statuses;
};

TEST_F(WorkersTest, TheListShowsEveryWorkerWithTheFirstBranchThatHoldsThem)
{
    const QString lena = server().createStaff(shop(), uniqueEmail(u"lena"_s), kStaffPassword, u"Lena Groß"_s, false);
    const QString tom = server().createStaff(shop(), uniqueEmail(u"tom"_s), kStaffPassword, u"Tom Berg"_s, false);
    // Number 2 is created before number 1 on purpose for the check below: if the order of creation
    // decided, Lena's branch would be "Süd".
    Branch south = branch(2, u"Süd"_s);
    Branch north = branch(1, u"Nord"_s);
    for (Branch *b : {&north, &south}) {
        // Both branches name Lena, and neither names Tom.
        b->connectedWorkers = QStringList{lena};
        await(m_branches->updateBranch(*b));
    }
    auto bloc = std::make_shared<WorkerBloc>(m_branches, m_workers);
    bloc->add(worker_list::LoadBranchesWorker{});
    bloc->add(worker_list::LoadWorker{store()});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    const WorkerState state = bloc->stateSnapshot();
    ASSERT_EQ(state.status, WorkerStatus::loaded);
    // The owner counts as a worker too: owner, Lena and Tom make 3.
    EXPECT_EQ(state.totalDocumentCount, 3);
    ASSERT_TRUE(state.data && state.branches);
    // Both loads survive each other; the first branch by number is the worker's.
    EXPECT_EQ(branchOfWorker(state.branches, lena)->name, u"Nord"_s);
    // A worker in no branch gives an empty result, and so does an empty id.
    EXPECT_FALSE(branchOfWorker(state.branches, tom));
    EXPECT_FALSE(branchOfWorker(state.branches, QString()));
    bloc->close();
}

TEST_F(WorkersTest, ARefusedListIsAFailureAndKeepsTheRowsShown)
{
    auto bloc = std::make_shared<WorkerBloc>(m_branches, m_workers);
    bloc->add(worker_list::LoadWorker{store()});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    // A new shop lists one worker, its owner.
    ASSERT_EQ(bloc->state().data->size(), 1);

    const TestShop other = server().createShop(u"Andere"_s, uniqueEmail(u"andere"_s), kNewPassword);
    // The store keeps its own data but carries the team of another shop, to which the signed-in
    // user has no access. The server therefore refuses the list.
    Store foreign = store();
    foreign.teamID = other.teamId;
    bloc->add(worker_list::LoadWorker{foreign});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    EXPECT_EQ(bloc->state().status, WorkerStatus::error);
    EXPECT_EQ(bloc->state().message, u"Kein Zugriff auf diesen Laden."_s);
    EXPECT_EQ(bloc->state().data->size(), 1) << "the previous rows stay";
    bloc->close();
}

TEST_F(WorkersTest, CreateEditBlockAndDeleteAWorker)
{
    const Branch north = branch(1, u"Nord"_s);
    const Branch south = branch(2, u"Süd"_s);
    const Status received = status(0);
    const Status done = status(1);
    const QString email = uniqueEmail(u"ida"_s);

    auto bloc = editor(std::nullopt, north, owner());
    ASSERT_EQ(bloc->state().statuses, await(m_statuses->listAllStatus()));
    EXPECT_TRUE(bloc->state().showsBlockedStatuses());
    // Each toggle adds a missing index at the end or removes one that is present. Status 1 gives
    // {1}, status 0 gives {1, 0}, the next toggle goes back to {1}, and the last gives {1, 0}
    // again.
    run(bloc, add_worker::ToggleBlockedStatus{done});
    run(bloc, add_worker::ToggleBlockedStatus{received});
    run(bloc, add_worker::ToggleBlockedStatus{received});
    run(bloc, add_worker::ToggleBlockedStatus{received});
    EXPECT_EQ(bloc->state().blockedStatuses, (QList<qint64>{1, 0})) << "a new index goes to the end";
    // The form names no blocked statuses, so the {1, 0} found on the server below can have come
    // only from the toggles.
    run(bloc, add_worker::AddWorker{form(u"Ida"_s, u"Sommer"_s, email), store(), kNewPassword});
    ASSERT_EQ(bloc->state().status, AddWorkerStatus::saved) << bloc->state().message.value_or(QString()).toStdString();
    // After a create the bloc holds the stored worker with its id, and the same editor goes on to
    // edit it.
    ASSERT_TRUE(bloc->state().worker);
    const QString id = bloc->state().worker->id;

    std::optional<Worker> stored = listed(email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->blockedStatuses, (QList<qint64>{1, 0}));
    EXPECT_FALSE(stored->admin);
    EXPECT_TRUE(await(m_branches->getBranchByUserId(id))->id == north.id);
    EXPECT_NO_THROW(signedInClient(email, kNewPassword));

    // Ticking "Administrator" keeps the chosen branch; an empty password keeps the old one.
    run(bloc, add_worker::DataChanged{.branch = south});
    // DataChanged carries branch and admin flag together, so the branch already chosen is sent
    // along with the tick.
    run(bloc, add_worker::DataChanged{.branch = bloc->state().branch, .admin = true});
    EXPECT_EQ(bloc->state().branch->id, south.id);
    // Status 1 was blocked, so this toggle removes it and leaves {0}.
    run(bloc, add_worker::ToggleBlockedStatus{done});
    Worker edited = *bloc->state().worker;
    edited.lastName = u"Winter"_s;
    edited.admin = true;
    // For an edit the blocked statuses are copied from the state into the worker that is sent.
    edited.blockedStatuses = bloc->state().blockedStatuses;
    run(bloc, add_worker::EditWorker{edited, store(), QString()});
    ASSERT_EQ(bloc->state().status, AddWorkerStatus::saved) << bloc->state().message.value_or(QString()).toStdString();
    stored = listed(email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lastName, u"Winter"_s);
    EXPECT_TRUE(stored->admin);
    EXPECT_EQ(stored->blockedStatuses, QList<qint64>{0});
    EXPECT_EQ(await(m_branches->getBranchByUserId(id))->id, south.id);
    // The edit was sent with an empty password, and signing in with the first one still works.
    EXPECT_NO_THROW(signedInClient(email, kNewPassword));

    run(bloc, add_worker::DeleteWorker{*stored});
    // The check asks just that the delete did not fail; the proof is in the next two lines, where
    // both the account and its place in the branch are gone.
    EXPECT_NE(bloc->state().status, AddWorkerStatus::error);
    EXPECT_FALSE(listed(email));
    EXPECT_FALSE(await(m_branches->getBranchByUserId(id)));
    bloc->close();
}

TEST_F(WorkersTest, AWorkerWithoutTheAdminRightIsRefusedByTheServer)
{
    const Branch north = branch(1, u"Nord"_s);
    const QString staffEmail = uniqueEmail(u"lena"_s);
    const QString lenaId = server().createStaff(shop(), staffEmail, kStaffPassword, u"Lena Groß"_s, false);
    // A second client, signed in as Lena. The repository made from its scope sends her requests
    // under her own rights, while the fixture's repositories keep theirs. The client stays in this
    // variable while that repository is in use.
    std::unique_ptr<appwrite::Client> device = signedInClient(staffEmail, kStaffPassword);
    auto staffWorkers = std::make_shared<AppwriteWorkerRepository>(scopeOf(*device));
    MyUser lena;
    lena.id = lenaId;
    lena.email = staffEmail;

    const QString email = uniqueEmail(u"neu"_s);
    auto bloc = editor(std::nullopt, north, lena, staffWorkers);
    EXPECT_FALSE(bloc->state().showsBlockedStatuses()) << "only administrators see the blocked statuses";
    // The bloc passes the request on although the user is no administrator, so the refusal and its
    // text come from the server.
    run(bloc, add_worker::AddWorker{form(u"Neu"_s, u"Person"_s, email), store(), kNewPassword});
    EXPECT_EQ(bloc->state().status, AddWorkerStatus::error);
    EXPECT_EQ(bloc->state().message, u"Nur Administratoren können Mitarbeiter verwalten."_s);
    EXPECT_FALSE(bloc->state().worker) << "nothing was created that a retry could finish";
    // Looked up through the fixture's repository, so a refusal for Lena cannot be the reason for
    // an empty result.
    EXPECT_FALSE(listed(email));

    std::optional<Worker> owner = listed(shop().ownerEmail);
    ASSERT_TRUE(owner);
    // Changes the local copy alone; the edit below tries to write it to the server.
    owner->admin = false;
    auto onOwner = editor(owner, north, lena, staffWorkers);
    run(onOwner, add_worker::EditWorker{*owner, store(), QString()});
    EXPECT_EQ(onOwner->state().message, u"Nur Administratoren können Mitarbeiter verwalten."_s);
    run(onOwner, add_worker::DeleteWorker{*owner});
    EXPECT_EQ(onOwner->state().message, u"Nur Administratoren können Mitarbeiter verwalten."_s);
    // Neither the edit nor the delete reached the owner's account: it still exists and still has
    // the right.
    EXPECT_TRUE(listed(shop().ownerEmail)->admin);
    bloc->close();
    onOwner->close();
}

TEST_F(WorkersTest, TheLastAdministratorCannotGiveUpTheRight)
{
    const Branch north = branch(1, u"Nord"_s);
    // The owner is the one administrator of a new shop, so taking the right from this account
    // would leave none.
    std::optional<Worker> self = listed(shop().ownerEmail);
    ASSERT_TRUE(self);
    auto bloc = editor(self, north, owner());
    Worker demoted = *self;
    demoted.admin = false;
    run(bloc, add_worker::DataChanged{.branch = north, .admin = false});
    run(bloc, add_worker::EditWorker{demoted, store(), QString()});
    EXPECT_EQ(bloc->state().status, AddWorkerStatus::error);
    EXPECT_EQ(bloc->state().message, add_worker_texts::kLastAdmin);
    EXPECT_TRUE(bloc->state().messageOverride);
    EXPECT_TRUE(listed(shop().ownerEmail)->admin);

    // With a second administrator the owner may step down.
    server().createStaff(shop(), uniqueEmail(u"zweite"_s), kStaffPassword, u"Zweite Chefin"_s, true);
    // The same worker goes through the same editor a second time. The one difference is the second
    // administrator, and now the save succeeds.
    run(bloc, add_worker::EditWorker{demoted, store(), QString()});
    EXPECT_EQ(bloc->state().status, AddWorkerStatus::saved) << bloc->state().message.value_or(QString()).toStdString();
    EXPECT_FALSE(listed(shop().ownerEmail)->admin);
    bloc->close();
}

TEST_F(WorkersTest, ASaveAfterAHalfDoneCreateFinishesItInsteadOfMakingASecondAccount)
{
    const Branch north = branch(1, u"Nord"_s);
    const Status done = status(1);
    const QString email = uniqueEmail(u"halb"_s);
    auto bloc = editor(std::nullopt, north, owner());
    // With a status blocked, the create has something to write to that collection, and this is the
    // write that is made to fail below.
    run(bloc, add_worker::ToggleBlockedStatus{done});
    // The account is made, the blocked statuses are not.
    server().backend().databases().failNextWrite(backend_ids::collection::kBlockedStatuses);
    run(bloc, add_worker::AddWorker{form(u"Halb"_s, u"Fertig"_s, email), store(), kNewPassword});
    ASSERT_EQ(bloc->state().status, AddWorkerStatus::error);
    ASSERT_TRUE(bloc->state().worker) << "the editor now edits the account the attempt made";
    // The account can be listed, but its blocked statuses are missing: the attempt stopped between
    // the two writes.
    EXPECT_TRUE(listed(email)->blockedStatuses.isEmpty());

    // The bloc now holds the account with its id, and the toggled status is still in its state.
    // Together they turn the second save into an edit that adds what was missing.
    Worker again = *bloc->state().worker;
    again.blockedStatuses = bloc->state().blockedStatuses;
    run(bloc, add_worker::EditWorker{again, store(), QString()});
    EXPECT_EQ(bloc->state().status, AddWorkerStatus::saved) << bloc->state().message.value_or(QString()).toStdString();
    // Counts through the whole list, because listed() stops at the first match and would not
    // notice a second account.
    int accounts = 0;
    for (const Worker &worker : await(m_workers->listWorkers(store())).second)
        accounts += worker.email == email ? 1 : 0;
    EXPECT_EQ(accounts, 1);
    EXPECT_EQ(listed(email)->blockedStatuses, QList<qint64>{1});
    bloc->close();
}

TEST_F(WorkersTest, PicturesAreReadReplacedAndRemoved)
{
    const Branch north = branch(1, u"Nord"_s);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"bild.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::red));
    // Closed before the editor reads it, so that all bytes are on the disk.
    file.close();
    const QString email = uniqueEmail(u"bild"_s);

    auto bloc = editor(std::nullopt, north, owner());
    // No file of this name exists, so reading fails: the editor shows an error and takes no
    // picture. The next upload shows that it can still be used afterwards.
    run(bloc, add_worker::UploadProfilePicture{folder.filePath(u"fehlt.png"_s)});
    EXPECT_EQ(bloc->state().status, AddWorkerStatus::error);
    EXPECT_TRUE(bloc->state().message->startsWith(u"Ausgewähltes Bild kann nicht verwendet werden ("_s));
    EXPECT_FALSE(bloc->state().image);
    run(bloc, add_worker::UploadProfilePicture{path});
    EXPECT_TRUE(bloc->state().changedImage);
    run(bloc, add_worker::AddWorker{form(u"Bild"_s, u"Mensch"_s, email), store(), kNewPassword});
    ASSERT_EQ(bloc->state().status, AddWorkerStatus::saved) << bloc->state().message.value_or(QString()).toStdString();
    const std::optional<Worker> stored = listed(email);
    ASSERT_TRUE(stored && stored->profilePictureId);
    // The form carried no picture, so these bytes went from the file through the state of the bloc
    // to the server.
    EXPECT_EQ(stored->profilePicture, pngBytes(Qt::red));

    auto again = editor(stored, north, owner());
    run(again, add_worker::RemoveProfilePicture{});
    // The worker sent here still names the old picture. The removal comes from the state of the
    // editor, and the save must clear both the file and the reference to it.
    run(again, add_worker::EditWorker{*stored, store(), QString()});
    ASSERT_EQ(again->state().status, AddWorkerStatus::saved);
    EXPECT_FALSE(fileExists(QString::fromLatin1(backend_ids::bucket::kProfilePictures), *stored->profilePictureId));
    EXPECT_FALSE(listed(email)->profilePictureId);
    bloc->close();
    again->close();
}

TEST_F(WorkersTest, AFailedPictureChangeKeepsTheStoredPictureAndTheNextSaveFinishesIt)
{
    const Branch north = branch(1, u"Nord"_s);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"blau.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(Qt::blue));
    file.close();
    const QString email = uniqueEmail(u"farbe"_s);
    // Created through the repository with a red picture, so that the editor below starts from a
    // worker whose picture is already stored.
    await(m_workers->createWorker(form(u"Farbe"_s, u"Wechsel"_s, email), kNewPassword, store(), north,
                                  pngBytes(Qt::red)));
    const Worker before = *listed(email);
    ASSERT_TRUE(before.profilePictureId);
    // Taken once the red picture is stored. Both later counts must equal it: after the failed save
    // no blue file may be left over, and after the good one blue has taken the place of red.
    const int filesBefore = storedFileCount(server().dataFolder());

    auto bloc = editor(before, north, owner());
    run(bloc, add_worker::UploadProfilePicture{path});
    // The picture is stored, the store's index of pictures is not.
    server().backend().databases().failNextWrite(store_ids::storesCollection().toStdString());
    run(bloc, add_worker::EditWorker{before, store(), QString()});
    ASSERT_EQ(bloc->state().status, AddWorkerStatus::error);
    EXPECT_TRUE(fileExists(QString::fromLatin1(backend_ids::bucket::kProfilePictures), *before.profilePictureId))
        << "the index still names the old picture, which must still be there";
    EXPECT_EQ(storedFileCount(server().dataFolder()), filesBefore) << "no file that nothing names";
    // Empties the cache so that the next read has to fetch the picture from the server; a cached
    // copy would prove nothing about the stored file.
    cache().clearForTests();
    EXPECT_EQ(listed(email)->profilePicture, pngBytes(Qt::red));

    // Sends the same worker as before. The blue picture is still held by the editor, so it need
    // not be uploaded again.
    run(bloc, add_worker::EditWorker{before, store(), QString()});
    ASSERT_EQ(bloc->state().status, AddWorkerStatus::saved) << bloc->state().message.value_or(QString()).toStdString();
    cache().clearForTests();
    EXPECT_EQ(listed(email)->profilePicture, pngBytes(Qt::blue));
    // The old file goes away once the new picture is in place, which keeps the count at its
    // starting value.
    EXPECT_FALSE(fileExists(QString::fromLatin1(backend_ids::bucket::kProfilePictures), *before.profilePictureId));
    EXPECT_EQ(storedFileCount(server().dataFolder()), filesBefore);
    bloc->close();
}

} // namespace
