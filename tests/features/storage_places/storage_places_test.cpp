// The storage places against the local server, offscreen: the list's branch, free and group filters, the branch
// badges, and the editor, which writes only its own fields while a job books the place from another device,
// keeps reservations the catalogue no longer knows, waits for the groups, saves places of no branch, frees a
// place on request and deletes under its overlay.
#include "app/pages/home_page_factory.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/theme.h"
#include "corvalind/backend_ids.h"
#include "features/loaners/screens/loaners_screen.h"
#include "features/maintenance/screens/maintenances_screen.h"
#include "features/storage_places/blocs/add_storage_place_bloc.h"
#include "features/storage_places/blocs/storage_place_bloc.h"
#include "features/storage_places/screens/add_storage_place_screen.h"
#include "features/storage_places/screens/storage_places_screen.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/job_repository/job_bookings.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "repositories/store_fixture.h"
#include "server/server_app.h"
#include "support/route_stage.h"
#include "support/screen_probes.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <QToolButton>
#include <chrono>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The shop's real places, with the answers to one search text held back, as a slow network would.
class SlowSearch : public StoragePlaceRepository
{
public:
    SlowSearch(std::shared_ptr<StoragePlaceRepository> places, QString slowText)
        : m_places(std::move(places))
        , m_slowText(std::move(slowText))
    { }

    QCoro::Task<Page> queryStoragePlaces(QString text, std::optional<QString> branchId, bool allBranches,
                                         StoragePlaceQueryOptions options) override
    {
        // The comparison has to come before the inner call, because text is moved into that call
        // and may hold nothing useful afterwards.
        const bool slow = text == m_slowText;
        // The inner query runs at once and its answer alone is held back. A second query sent in
        // the meantime can therefore finish first, although it was asked later.
        Page page = co_await m_places->queryStoragePlaces(std::move(text), std::move(branchId), allBranches,
                                                          std::move(options));
        if (slow)
            co_await QCoro::sleepFor(std::chrono::milliseconds(400));
        co_return page;
    }
    // From here on each override passes its arguments straight to the wrapped repository, so a
    // bloc built on this class sees the same places as the fixture. The delay touches nothing but
    // queryStoragePlaces.
    QCoro::Task<StoragePlace> getStoragePlaceById(QString id) override { return m_places->getStoragePlaceById(id); }
    QCoro::Task<Page> listStoragePlaces(std::optional<QString> branchId, PageStart start, bool allBranches) override
    {
        return m_places->listStoragePlaces(std::move(branchId), std::move(start), allBranches);
    }
    QCoro::Task<QList<StoragePlace>> listAllStoragePlaces() override { return m_places->listAllStoragePlaces(); }
    QCoro::Task<CsvRows> generateCsvRows() override { return m_places->generateCsvRows(); }
    QCoro::Task<StoragePlace> createStoragePlace(StoragePlace place) override
    {
        return m_places->createStoragePlace(std::move(place));
    }
    QCoro::Task<StoragePlace> updateStoragePlace(StoragePlace place) override
    {
        return m_places->updateStoragePlace(std::move(place));
    }
    QCoro::Task<void> deleteStoragePlace(StoragePlace place) override
    {
        return m_places->deleteStoragePlace(std::move(place));
    }
    QCoro::Task<void> useStoragePlace(QString placeId, Job job) override
    {
        return m_places->useStoragePlace(std::move(placeId), std::move(job));
    }
    QCoro::Task<void> freeStoragePlace(QString placeId) override { return m_places->freeStoragePlace(placeId); }
    QCoro::Task<bool> releaseStoragePlaceOf(QString placeId, Job job) override
    {
        return m_places->releaseStoragePlaceOf(std::move(placeId), std::move(job));
    }
    StoragePlaceStream *storagePlace() override { return m_places->storagePlace(); }
    void cancelSubscription() override { m_places->cancelSubscription(); }

private:
    // Shared with the fixture, which keeps creating places through the same object.
    std::shared_ptr<StoragePlaceRepository> m_places;
    QString m_slowText;
};

// Drives the list and the editor through real repositories that share one scope, while
// bookFromAnotherDevice writes through a client of its own. Tests change data with the helpers,
// wait for a bloc to become idle and then compare the screen with the document that stored() reads
// from the server.
class StoragePlacesTest : public RouteStageTest<StoreTest>
{
protected:
    void SetUp() override
    {
        // The base is set up before scope() is asked for, and all three repositories are built on
        // that scope.
        RouteStageTest<StoreTest>::SetUp();
        m_places = std::make_shared<AppwriteStoragePlaceRepository>(scope());
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        m_branchRepository = std::make_shared<AppwriteBranchRepository>(scope());
    }
    void TearDown() override
    {
        // Widgets go before the base is torn down. The list in m_list was never pushed onto the
        // stage, so it needs its own reset; left to the destructor, it would still exist while the
        // base's TearDown runs.
        clearPages();
        m_list.reset();
        RouteStageTest<StoreTest>::TearDown();
    }

    // Creates the place on the server and returns what the repository answers, whose id the tests
    // need for booking and reading. Without a branch id the place belongs to no branch, and
    // without groups it is open to every group. The call blocks until the place is stored.
    StoragePlace place(qint64 index, const QString &name, const QString &branchId = {}, QStringList groups = {})
    {
        StoragePlace place;
        place.index = index;
        place.name = name;
        place.branchID = branchId;
        place.allowedGroups = std::move(groups);
        return await(m_places->createStoragePlace(place));
    }
    Branch branch(qint64 number, const QString &name)
    {
        Branch branch;
        branch.number = number;
        branch.name = name;
        return await(m_branchRepository->createBranch(branch));
    }
    // The editor draws its group tiles from the groups of the stored devices, so a test calls this
    // to make a group known. Manufacturer and model play no part in what the tests check.
    void device(const QString &group, const QString &model)
    {
        Device device;
        device.group = group;
        device.manufacturer = u"Hersteller"_s;
        device.modell = model;
        await(m_devices->createDevice(device));
    }
    // The job editor of another device puts the job into the place.
    void bookFromAnotherDevice(const QString &placeId, const QString &jobNumber)
    {
        // A second signed-in client stands for the other device. It lives until the end of this
        // function and so outlasts the booking awaited below.
        std::unique_ptr<appwrite::Client> other = signedInClient(shop().ownerEmail, shop().ownerPassword);
        // The job number also forms the job id: "815" gives "auftrag-815", which the tests later
        // expect in jobID, while connectedJob holds the plain "815".
        JobBookingRequest request{.jobId = u"auftrag-"_s + jobNumber, .jobNumber = jobNumber};
        request.placesToTake = {placeId};
        await(bookForJob(scopeOf(*other), request));
    }
    // Reads the raw document past the repository and its model. This lets a test tell a null field
    // from an empty string and see exactly which fields a save has written.
    Json stored(const QString &id)
    {
        appwrite::Databases databases(client());
        return await(
            databases.getDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kStoragePlaces), id));
    }

    // No place means the editor starts a new one. The groups are not requested here, which lets a
    // test try a save before they are loaded.
    std::shared_ptr<AddStoragePlaceBloc> editorBloc(std::optional<StoragePlace> place,
                                                    std::optional<Branch> chosen = std::nullopt)
    {
        return std::make_shared<AddStoragePlaceBloc>(m_devices, m_places, std::move(place), std::move(chosen));
    }
    // The editor page pushed onto the stage, its groups loaded.
    AddStoragePlaceScreen *openEditor(std::optional<StoragePlace> place, std::optional<Branch> chosen = std::nullopt)
    {
        auto bloc = editorBloc(std::move(place), std::move(chosen));
        // Tests reach the bloc through this weak pointer, so the fixture does not prolong its
        // life. What lock() returns may be used while the editor still holds the bloc.
        m_editorBloc = bloc;
        bloc->add(add_storage_place::ListDeviceGroups{});
        auto *page = new AddStoragePlaceScreen(bloc, {.branches = [this](QString) -> QCoro::Task<QList<Branch>> {
                                                   co_return (co_await m_branchRepository->listBranchs()).second;
                                               }});
        m_stack.pushPage(page);
        // Waiting for the groups matters because the bloc refuses to save without them. A test
        // that went on earlier would get an error in place of a stored document.
        EXPECT_TRUE(waitUntil([bloc] { return bloc->isIdle() && bloc->state().groups.has_value(); }));
        return page;
    }

    // Each call builds a fresh bloc, so no query or filter carries over from the case before. The
    // names come back in the order of the list, which means a comparison checks the sorting too. A
    // load that brought no data gives an empty list.
    QStringList loadNames(StoragePlaceListFilter filter, const QString &query = {})
    {
        auto bloc = std::make_shared<StoragePlaceBloc>(m_places);
        bloc->add(storage_place_list::LoadStoragePlace{.query = query, .filter = filter});
        EXPECT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
        QStringList names;
        // value_or returns a list of its own, so the loop does not depend on the state object that
        // state() handed out.
        for (const StoragePlace &found : bloc->state().data.value_or(QList<StoragePlace>()))
            names << found.name;
        bloc->close();
        return names;
    }

    std::shared_ptr<AppwriteStoragePlaceRepository> m_places;
    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    std::shared_ptr<AppwriteBranchRepository> m_branchRepository;
    std::unique_ptr<StoragePlacesScreen> m_list;
    std::weak_ptr<AddStoragePlaceBloc> m_editorBloc;
};

TEST_F(StoragePlacesTest, ListFiltersByBranchFreePlacesAndDeviceGroup)
{
    const Branch north = branch(1, u"Nord"_s);
    const Branch south = branch(2, u"Süd"_s);
    place(1, u"Nord Handy"_s, north.id, {u"Smartphone"_s});
    const StoragePlace taken = place(2, u"Nord belegt"_s, north.id);
    place(3, u"Süd offen"_s, south.id);
    place(4, u"Ohne Filiale"_s);
    place(5, u"Nord Tablet"_s, north.id, {u"Tablet"_s});
    // Job 7 makes place 2 the one place that is not free. The other four stay unbooked.
    bookFromAnotherDevice(taken.id, u"7"_s);

    struct Case
    {
        const char *what;
        StoragePlaceListFilter filter;
        QString query;
        QStringList names;
    };
    // The expected names stand in index order. Free places for the northern branch: of the five,
    // number 3 belongs to the south and number 2 holds job 7, which leaves 1, 4 and 5. All filters
    // together: every branch is shown, 2 is booked and 1 is reserved for smartphones, which leaves
    // 3, 4 and 5. The search for "Nord" matches 1, 2 and 5, and the booked 2 drops out.
    const QList<Case> cases = {
        {"own branch and no branch",
         {.branchId = north.id},
         {},
         {u"Nord Handy"_s, u"Nord belegt"_s, u"Ohne Filiale"_s, u"Nord Tablet"_s}},
        {"a user without branch", {}, {}, {u"Ohne Filiale"_s}},
        {"all branches",
         {.showAllBranches = true, .branchId = north.id},
         {},
         {u"Nord Handy"_s, u"Nord belegt"_s, u"Süd offen"_s, u"Ohne Filiale"_s, u"Nord Tablet"_s}},
        {"free only",
         {.branchId = north.id, .onlyFree = true},
         {},
         {u"Nord Handy"_s, u"Ohne Filiale"_s, u"Nord Tablet"_s}},
        {"for a group: reserved for it or open to every group",
         {.branchId = north.id, .group = u"Smartphone"_s},
         {},
         {u"Nord Handy"_s, u"Nord belegt"_s, u"Ohne Filiale"_s}},
        {"all filters together",
         {.showAllBranches = true, .onlyFree = true, .group = u"Tablet"_s},
         {},
         {u"Süd offen"_s, u"Ohne Filiale"_s, u"Nord Tablet"_s}},
        {"search within the filter",
         {.branchId = north.id, .onlyFree = true},
         u"Nord"_s,
         {u"Nord Handy"_s, u"Nord Tablet"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadNames(c.filter, c.query), c.names) << c.what;
}

TEST_F(StoragePlacesTest, AnOlderSearchAnsweringLastNeverReplacesTheNewerOne)
{
    // One place matches each search, so the single row left at the end tells whose answer the list
    // shows.
    place(1, u"Nord"_s);
    place(2, u"Süd"_s);
    // The held-back text equals the first query exactly. Its answer arrives about 400 ms after the
    // other one, and a bloc that simply took the latest arrival would end up showing "Nord".
    auto bloc = std::make_shared<StoragePlaceBloc>(std::make_shared<SlowSearch>(m_places, u"Nord"_s));
    bloc->add(storage_place_list::LoadStoragePlace{.query = u"Nord"_s});
    bloc->add(storage_place_list::LoadStoragePlace{.query = u"Süd"_s});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    EXPECT_EQ(bloc->state().query, u"Süd"_s);
    // data is optional, so its presence is asserted before the lines below dereference it.
    ASSERT_TRUE(bloc->state().data);
    ASSERT_EQ(bloc->state().data->size(), 1);
    EXPECT_EQ(bloc->state().data->first().name, u"Süd"_s);
    bloc->close();
}

TEST_F(StoragePlacesTest, ListShowsBranchBadgesAndTheJobOfAPlace)
{
    const Branch north = branch(1, u"Nord"_s);
    const Branch south = branch(2, u"Süd"_s);
    const StoragePlace own = place(1, u"Eigenes"_s, north.id);
    place(2, u"Fremdes"_s, south.id);
    place(3, u"Keines"_s);
    // The branch id belongs to no stored branch, as if the branch had been deleted after the place
    // was assigned to it.
    place(4, u"Verschwunden"_s, u"geloeschte-filiale"_s);
    bookFromAnotherDevice(own.id, u"4711"_s);

    QList<JobRouteArguments> opened;
    auto bloc = std::make_shared<StoragePlaceBloc>(m_places);
    // The search delay of 0 keeps the test from waiting for typing pauses. The user's branch is
    // north, which decides the coloured badge and what the switch returns to.
    StoragePlacesScreenInputs inputs{.environment = {.searchDelayMs = 0, .isAdmin = [] { return true; }},
                                     .branches = [this](QString) -> QCoro::Task<QList<Branch>> {
                                         co_return (co_await m_branchRepository->listBranchs()).second;
                                     },
                                     .userBranchId = [north] { return std::optional(north.id); },
                                     .devices = m_devices,
                                     .routeToJob = [&opened](QWidget *, JobRouteArguments arguments) -> QCoro::Task<> {
                                         opened << arguments;
                                         co_return;
                                     }};
    m_list = std::make_unique<StoragePlacesScreen>(bloc, std::move(inputs));
    m_list->resize(1300, 900);
    m_list->show();
    bloc->add(storage_place_list::LoadStoragePlace{.filter = StoragePlaceListFilter{.showAllBranches = true}});
    // Places and branches load separately, and a badge needs both: the place for its branch id and
    // the branch for its number.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && m_list->branchesLoaded(); }));

    const DataTableModel *model = m_list->table()->model();
    ASSERT_EQ(model->rowCount(), 4);
    // The first column is headed "#" while branches exist. Without branches the same position
    // shows "Index", as the next test checks.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"#"_s);
    const QList<StoragePlace> rows = *bloc->state().data;
    QStringList badges;
    for (const StoragePlace &row : rows)
        badges << m_list->badgeText(row);
    // In index order: places 1 and 2 show the numbers of their branches. Place 3 has no branch and
    // place 4 an unknown one, and both are drawn as a dash.
    EXPECT_EQ(badges, (QStringList{u"1"_s, u"2"_s, u"-"_s, u"-"_s}));
    // The badges drawn: the user's own branch in the primary colour, the others neutral.
    ASSERT_TRUE(waitUntil([&] { return m_list->findChildren<QLabel *>(u"branchBadge"_s).size() == 4; }));
    // Counts the badges whose style sheet names the primary colour. Place 1 is the only one in the
    // user's branch, so the sum must be 1.
    int primaryBadges = 0;
    for (const QLabel *badge : m_list->findChildren<QLabel *>(u"branchBadge"_s))
        primaryBadges += badge->styleSheet().contains(currentScheme().primary.name()) ? 1 : 0;
    EXPECT_EQ(primaryBadges, 1);
    EXPECT_EQ(m_list->badgeTooltip(rows[0]), u"Lagerfach in der\nFiliale: Nord"_s);
    // An id that matches no branch reads the same as no branch at all.
    EXPECT_EQ(m_list->badgeTooltip(rows[3]), u"Lagerfach in keiner\nFiliale"_s);
    // Column 3 shows the number of the job held by the place and stays empty for a place that
    // holds none.
    EXPECT_EQ(model->index(0, 3).data().toString(), u"4711"_s);
    EXPECT_EQ(model->index(1, 3).data().toString(), QString());

    // The pin of all branches is lit while all branches are shown; pressing it goes back to the user's branch.
    EXPECT_TRUE(m_list->branchSwitch()->isChecked());
    m_list->branchSwitch()->click();
    // Both conditions are needed, because the bloc may still be idle from the previous load right
    // after the click.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && !bloc->state().filter.showAllBranches; }));
    // The switch itself knows no branch; the filter gets its id from the userBranchId callback.
    EXPECT_EQ(bloc->state().filter.branchId, north.id);
    EXPECT_EQ(model->rowCount(), 2); // Eigenes and Keines
}

TEST_F(StoragePlacesTest, ListWithoutBranchesHasNoBadgeColumn)
{
    // The single place gives the list something to load, while the callback below answers with no
    // branches.
    place(1, u"Fach"_s);
    auto bloc = std::make_shared<StoragePlaceBloc>(m_places);
    m_list = std::make_unique<StoragePlacesScreen>(
        bloc,
        StoragePlacesScreenInputs{.environment = {.searchDelayMs = 0},
                                  .branches = [](QString) -> QCoro::Task<QList<Branch>> { co_return {}; }});
    m_list->show();
    bloc->add(storage_place_list::LoadStoragePlace{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && m_list->branchesLoaded(); }));
    EXPECT_EQ(m_list->table()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"Index"_s);
}

TEST_F(StoragePlacesTest, EditorSaveKeepsAJobBookedMeanwhileOnAnotherDevice)
{
    device(u"Smartphone"_s, u"A1"_s);
    const Branch north = branch(1, u"Nord"_s);
    // This copy is taken before any booking, so the editor opens on a place without a job. A save
    // that wrote the whole copy back would erase the job booked further down.
    const StoragePlace free = place(3, u"Fach 3"_s, north.id);
    AddStoragePlaceScreen *page = openEditor(free, north);
    EXPECT_EQ(page->indexField()->text(), u"3"_s);
    EXPECT_EQ(page->branchField()->text(), north.toString());
    // There is no job to release yet, so the action for emptying the place is hidden.
    EXPECT_FALSE(page->freeAction()->isVisible());
    // The pin at the field's end says the place belongs to a branch.
    const QLabel *pin = page->findChild<QLabel *>(u"branchChosen"_s);
    ASSERT_NE(pin, nullptr);
    EXPECT_FALSE(pin->isHidden());
    EXPECT_EQ(pin->toolTip(), u"Es ist eine\nFiliale ausgewählt"_s);

    EXPECT_FALSE(page->unsavedChanges());
    // The booking has to fall between opening the editor and saving it; earlier, the editor would
    // already know the job.
    bookFromAnotherDevice(free.id, u"815"_s);
    page->nameField()->setText(u"Fach 3 oben"_s);
    EXPECT_TRUE(page->unsavedChanges());
    // The one stored device gives the one group, so the first tile is "Smartphone".
    page->groupTiles().first()->click();
    // The click reaches the bloc as an event. Saving before the selection has arrived in its state
    // could store the place without the group.
    ASSERT_TRUE(waitUntil([&] { return m_editorBloc.lock()->state().selectedGroups == QStringList{u"Smartphone"_s}; }));
    ASSERT_TRUE(page->save());
    // Each round of the wait reads the document again, since save() returns before the server has
    // answered.
    ASSERT_TRUE(waitUntil([&] { return stored(free.id)["name"] == "Fach 3 oben"; }));

    const Json document = stored(free.id);
    // These two fields were written by the other client and must survive. The fields checked after
    // them belong to the editor.
    EXPECT_EQ(document["jobID"], "auftrag-815");
    EXPECT_EQ(document["connectedJob"], "815");
    EXPECT_EQ(document["allowedGroups"], Json::array({"Smartphone"}));
    // Choosing a group turns allGroups off. A place saved without a group has it on, as the test
    // of a place without a branch shows.
    EXPECT_EQ(document["allGroups"], false);
    EXPECT_EQ(document["branchID"], corvalind::toJson(north.id));
    EXPECT_TRUE(
        waitUntil([&] { return noticeTexts(page).contains(u"Gespeichert: "_s + add_storage_place_texts::kSaved); }));
    EXPECT_FALSE(page->unsavedChanges());
}

TEST_F(StoragePlacesTest, ReservedGroupsStartFromTheStoredPlaceAndUnknownOnesStay)
{
    device(u"Smartphone"_s, u"A1"_s);
    device(u"Tablet"_s, u"T1"_s);
    // No device carries the group "Konsole", so the catalogue does not know it although the place
    // is reserved for it.
    const StoragePlace reserved = place(1, u"Konsolenfach"_s, {}, {u"Konsole"_s, u"Smartphone"_s});

    // Before the groups are loaded, a save is refused and nothing is written.
    auto waiting = editorBloc(reserved);
    // The edit also empties the reservation, so a save that slipped through would lose the groups
    // as well as change the name.
    StoragePlace renamed = reserved;
    renamed.name = u"Umbenannt"_s;
    renamed.allowedGroups = {};
    waiting->add(add_storage_place::EditStoragePlace{.place = renamed});
    ASSERT_TRUE(waitUntil([&] { return waiting->isIdle(); }));
    // The bloc goes idle with an error state and a message, and the document read below still has
    // its old name.
    EXPECT_EQ(waiting->state().status, AddStoragePlaceStatus::error);
    EXPECT_EQ(waiting->state().message, add_storage_place_texts::kGroupsNotLoaded);
    EXPECT_EQ(stored(reserved.id)["name"], "Konsolenfach");
    waiting->close();

    AddStoragePlaceScreen *page = openEditor(reserved);
    QStringList tiles;
    QStringList checked;
    for (QToolButton *tile : page->groupTiles()) {
        tiles << tile->text();
        if (tile->isChecked())
            checked << tile->text();
    }
    // Groups of the catalogue come first, followed by reserved ones it does not know. Those get a
    // checked tile, so they can still be seen and taken away.
    EXPECT_EQ(tiles, (QStringList{u"Smartphone"_s, u"Tablet"_s, u"Konsole"_s}));
    EXPECT_EQ(checked, (QStringList{u"Smartphone"_s, u"Konsole"_s}));
    ASSERT_TRUE(page->save());
    ASSERT_TRUE(
        waitUntil([&] { return noticeTexts(page).contains(u"Gespeichert: "_s + add_storage_place_texts::kSaved); }));
    // The save was made without any edit and keeps the order in which the place was stored,
    // although the tiles show "Smartphone" before "Konsole".
    EXPECT_EQ(stored(reserved.id)["allowedGroups"], Json::array({"Konsole", "Smartphone"}));
}

TEST_F(StoragePlacesTest, APlaceOfNoBranchIsSavedInAShopWithoutBranches)
{
    // Without a place the editor creates one: the title says so and there is nothing to delete.
    // After the save the same page goes on as an editor of the stored place, which the changed
    // title shows.
    AddStoragePlaceScreen *page = openEditor(std::nullopt);
    EXPECT_EQ(page->appBar()->title(), u"Lagerfach anlegen"_s);
    EXPECT_FALSE(page->deleteAction()->isVisible());
    EXPECT_EQ(page->branchField()->text(), add_storage_place_texts::kNoBranch);
    EXPECT_TRUE(page->findChild<QLabel *>(u"branchChosen"_s)->isHidden());
    page->indexField()->setText(u"12"_s);
    page->nameField()->setText(u"Regal 12"_s);
    ASSERT_TRUE(page->save());
    ASSERT_TRUE(
        waitUntil([&] { return noticeTexts(page).contains(u"Gespeichert: "_s + add_storage_place_texts::kSaved); }));
    EXPECT_EQ(page->appBar()->title(), u"Lagerfach bearbeiten"_s);
    // Listed as for a user without a branch and without showing all branches, so the place has to
    // count as belonging to none.
    const QList<StoragePlace> listed = await(m_places->listStoragePlaces(std::nullopt, 0, false)).second;
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().name, u"Regal 12"_s);
    // No branch is stored as an empty string, not as null.
    EXPECT_EQ(stored(listed.first().id)["branchID"], "");
    EXPECT_EQ(stored(listed.first().id)["allGroups"], true);
}

// The branch picked in the editor is the one saved, "Keine Filiale" included: a place moved out of its branch
// is free for every branch.
TEST_F(StoragePlacesTest, TheBranchPickedIsSavedAndSoIsNoBranch)
{
    const Branch north = branch(1, u"Nord"_s);
    const StoragePlace placed = place(5, u"Fach 5"_s, north.id);
    // The editor gets the place as the server holds it now, not the copy returned when it was
    // created.
    AddStoragePlaceScreen *page = openEditor(await(m_places->getStoragePlaceById(placed.id)));
    // Picks a branch the way a user does and returns false if the suggestions do not appear or
    // none has exactly this label.
    const auto pick = [&](const QString &label) {
        CustomTextField *field = page->branchField();
        field->lineEdit()->setFocus();
        // The field still shows the current branch. Without clearing it, the typed letter would be
        // added to that text.
        field->lineEdit()->clear();
        // Simulated keys make the line edit emit textEdited, which setText does not do.
        QTest::keyClicks(field->lineEdit(), u"N"_s);
        // At least two rows are awaited, since both the stored branch and "Keine Filiale" must be
        // on offer.
        if (!waitUntil([&] { return field->suggestionsShown() && field->rowCount() >= 2; }))
            return false;
        for (int row = 0; row < field->rowCount(); ++row)
            if (field->rowText(row) == label) {
                field->activateRow(row);
                return true;
            }
        return false;
    };
    // Each save waits for the editor's state holder to be done with it, then reads what the server holds.
    const auto saved = [&] {
        // The shared pointer keeps the bloc alive through both waits.
        const std::shared_ptr<AddStoragePlaceBloc> bloc = m_editorBloc.lock();
        return waitUntil([&] { return bloc->isIdle(); }) && page->save() &&
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == AddStoragePlaceStatus::saved; });
    };
    ASSERT_TRUE(pick(add_storage_place_texts::kNoBranch));
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored(placed.id)["branchID"], "") << "the place kept the branch it was taken out of";
    // Going back to the branch shows that the editor can also set one on a place that has none.
    ASSERT_TRUE(pick(north.toString()));
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored(placed.id)["branchID"], north.id.toStdString());
}

TEST_F(StoragePlacesTest, ForcedEmptyingClearsOnlyTheJobLink)
{
    const StoragePlace stale = place(8, u"Fach 8"_s, {}, {u"Tablet"_s});
    bookFromAnotherDevice(stale.id, u"99"_s);
    // The place is read again, because the copy in stale was made before the booking and holds no
    // job.
    AddStoragePlaceScreen *page = openEditor(await(m_places->getStoragePlaceById(stale.id)));
    ASSERT_TRUE(page->freeAction()->isVisible());

    // "Abbrechen" changes nothing.
    QTimer::singleShot(0, [] { answerQuestion(false); });
    // forceFree() asks its question while this call waits, so the answer has to be queued
    // beforehand. The timer of 0 ms fires once the event loop runs.
    await(page->forceFree());
    EXPECT_EQ(stored(stale.id)["jobID"], "auftrag-99");

    QTimer::singleShot(0, [] { answerQuestion(true); });
    await(page->forceFree());
    // An emptied place has null in its job fields, unlike the empty string that stands for no
    // branch.
    ASSERT_TRUE(waitUntil([&] { return stored(stale.id)["jobID"].is_null(); }));
    const Json document = stored(stale.id);
    EXPECT_TRUE(document["connectedJob"].is_null());
    // Name and reservation are read back to show that the release touched neither.
    EXPECT_EQ(document["name"], "Fach 8");
    EXPECT_EQ(document["allowedGroups"], Json::array({"Tablet"}));
    EXPECT_TRUE(waitUntil([&] { return !page->freeAction()->isVisible(); }));
}

TEST_F(StoragePlacesTest, DeleteRunsUnderTheOverlayClosesOnSuccessAndShowsAFailure)
{
    const StoragePlace doomed = place(9, u"Fach 9"_s);
    AddStoragePlaceScreen *page = openEditor(doomed);
    // The pointer turns null when the page is destroyed, so it shows whether the editor survived
    // the failed attempt.
    const QPointer<AddStoragePlaceScreen> alive(page);

    // Set after the place was created, so that the one failing write is the deletion.
    server().backend().databases().failNextWrite(backend_ids::collection::kStoragePlaces);
    QTimer::singleShot(0, [] { answerQuestion(true); });
    await(page->deleteStoragePlace());
    // The notice may hold more than this sentence, so its text is searched instead of compared
    // whole.
    ASSERT_TRUE(waitUntil([&] {
        return noticeTexts(page).join(u'\n').contains(u"Beim Löschen des Lagerfachs ist ein Fehler aufgetreten"_s);
    }));
    EXPECT_TRUE(alive);
    // The stage has one page at the bottom and the editor above it, so a depth of 2 means the
    // editor is still open.
    EXPECT_EQ(m_stack.depth(), 2);
    EXPECT_EQ(stored(doomed.id)["name"], "Fach 9");

    QTimer::singleShot(0, [] { answerQuestion(true); });
    // The failure was set for a single write, so the second attempt goes through and the editor
    // closes itself, which leaves a depth of 1.
    await(page->deleteStoragePlace());
    ASSERT_TRUE(waitUntil([&] { return m_stack.depth() == 1; }));
    EXPECT_ANY_THROW(await(m_places->getStoragePlaceById(doomed.id)));
}

TEST_F(StoragePlacesTest, TheListOpensTheEditorAndReloadsWhenItCloses)
{
    place(1, u"Fach 1"_s);
    auto bloc = std::make_shared<StoragePlaceBloc>(m_places);
    auto *list = new StoragePlacesScreen(
        bloc,
        StoragePlacesScreenInputs{.environment = {.searchDelayMs = 0},
                                  .branches = [](QString) -> QCoro::Task<QList<Branch>> { co_return {}; },
                                  .devices = m_devices});
    m_stack.pushPage(list);
    bloc->add(storage_place_list::LoadStoragePlace{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    list->openStoragePlace(bloc->state().data->first());
    // Bottom page, list and editor make 3.
    ASSERT_TRUE(waitUntil([&] { return m_stack.depth() == 3; }));
    auto *editor = qobject_cast<AddStoragePlaceScreen *>(m_stack.top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), u"Fach 1"_s);
    // Created while the editor covers the list. The list had loaded one place, so reaching two
    // after the pop shows that it has caught up.
    place(2, u"Fach 2"_s);
    m_stack.pop();
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().data && bloc->state().data->size() == 2; }));
}

// The home screen's pages "Lagerplätze", "Leihgeräte" and "Wartungen" are these lists, no longer placeholders.
TEST_F(StoragePlacesTest, TheHomePagesAreTheLists)
{
    place(1, u"Fach 1"_s);
    const HomePageContext context{.store = m_store, .myUser = nullptr, .home = nullptr, .scope = scope()};
    // The pages get no parent here, so the unique pointers delete them at the end of the test.
    std::unique_ptr<QWidget> places(createHomePage(HomeStatus::storagePlaces, context, nullptr));
    auto *placesScreen = qobject_cast<StoragePlacesScreen *>(places.get());
    ASSERT_NE(placesScreen, nullptr);
    // No load is requested by the test, so the row appears only if the page starts its own
    // loading.
    ASSERT_TRUE(waitUntil([&] { return placesScreen->table()->model()->rowCount() == 1; }));
    std::unique_ptr<QWidget> loaners(createHomePage(HomeStatus::loaners, context, nullptr));
    EXPECT_NE(qobject_cast<LoanersScreen *>(loaners.get()), nullptr);
    std::unique_ptr<QWidget> maintenances(createHomePage(HomeStatus::maintenance, context, nullptr));
    EXPECT_NE(qobject_cast<MaintenancesScreen *>(maintenances.get()), nullptr);
}

} // namespace
