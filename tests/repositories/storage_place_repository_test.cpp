/*
 * Checks storage places on two levels. The first tests build records in memory from one sample
 * document and compare their JSON, CSV and copy forms; the later ones run the repository against
 * the fixture's server. Those server tests seed places as documents, call the repository, and then
 * read back either through it or as raw JSON, which shows what is really stored apart from how it
 * is interpreted. Each coroutine is driven to its end with await, except where one test
 * deliberately lets two run side by side.
 */
#include "support/catalogue_fixture.h"
#include "support/job_samples.h"

#include "appwrite/databases.h"
#include "repositories/common/document_reader.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using testing::await;
using testing::CatalogueTest;
using testing::jobNumbered;
using testing::namesOf;
using testing::RepositoryTest;

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Parsed anew on each call, so a test can erase or overwrite keys without affecting another. Both
// job keys are null, which makes the place free, and the single allowed group agrees with
// allGroups being false.
Json placeDocument()
{
    return Json::parse(R"({"index":3,"name":"Fach 3","connectedJob":null,"jobID":null,"allowedGroups":["Tablet"],
                           "storeID":"laden7","branchID":"filialeA","allGroups":false,"$id":"fach3",
                           "$updatedAt":"2024-10-02T08:00:00.000+00:00","$createdAt":"2024-10-01T08:00:00.000+00:00"})");
}

// ---- the record and its document form ------------------------------------------------------------------

TEST(StoragePlaceEntity, WritesTheDerivedAllGroupsKeyAndAnEmptyBranch)
{
    Json document = placeDocument();
    document.erase("branchID");
    StoragePlace place = StoragePlaceEntity::fromJson(document);
    // An optional without a value never equals QString(), so this demands a present but empty
    // text, not a missing one.
    EXPECT_EQ(place.branchID, QString());

    Json written = StoragePlaceEntity::toJson(place, QStringLiteral("laden7"));
    std::vector<std::string> keys;
    for (const auto &item : written.items())
        keys.push_back(item.key());
    // Comparing vectors fixes the order of the keys as well as their set. The keys starting with $
    // were in the source document and must not be written back.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"index", "name", "connectedJob", "jobID", "allowedGroups", "storeID",
                                        "branchID", "allGroups"}));
    EXPECT_EQ(written["branchID"], "");
    EXPECT_EQ(written["allGroups"], false);

    // Clearing the list has to turn allGroups to true: the key follows from the list being empty
    // and is not carried over from the document read. A branch without a value is written as empty
    // text, just like an empty one.
    place.allowedGroups.clear();
    place.branchID.reset();
    written = StoragePlaceEntity::toJson(place, QStringLiteral("laden7"));
    EXPECT_EQ(written["allGroups"], true);
    EXPECT_EQ(written["branchID"], "");
    EXPECT_EQ(written["allowedGroups"], Json::array());
}

TEST(StoragePlaceEntity, ADocumentMissingARequiredKeyOrOfAnotherTypeIsNotRead)
{
    // Every round starts from a complete document, so the one erased key is the only possible
    // cause of the throw. branchID is absent from this list because reading without it is allowed,
    // as the test above shows.
    for (const char *key : {"index", "name", "allowedGroups", "$id", "$updatedAt", "$createdAt"}) {
        Json document = placeDocument();
        document.erase(key);
        EXPECT_THROW(StoragePlaceEntity::fromJson(document), DocumentError) << key;
    }
    for (const char *wrong : {R"({"index":"drei"})", R"({"allowedGroups":"Tablet"})", R"({"name":3})"}) {
        Json document = placeDocument();
        // update() replaces just the key named in the snippet and leaves the rest valid, so the
        // wrong type alone causes the error.
        document.update(Json::parse(wrong));
        EXPECT_THROW(StoragePlaceEntity::fromJson(document), DocumentError) << wrong;
    }
}

TEST(StoragePlaceRecord, FreeMeansNeitherJobIdNorNumber)
{
    struct Case
    {
        std::optional<QString> jobId, connectedJob;
        bool free;
    };
    // Empty text counts as no link, the same as no value. Either half of the link is enough to
    // occupy the place: an empty id with number 1042 is not free, nor is an id without a number.
    for (const Case &link :
         {Case{std::nullopt, std::nullopt, true}, Case{QString(), QString(), true},
          Case{QString(), QStringLiteral("1042"), false}, Case{QStringLiteral("auftrag1"), std::nullopt, false}}) {
        StoragePlace place = StoragePlaceEntity::fromJson(placeDocument());
        place.jobID = link.jobId;
        place.connectedJob = link.connectedJob;
        EXPECT_EQ(place.isFree(), link.free) << link.jobId.value_or(QStringLiteral("-")).toStdString() << " "
                                             << link.connectedJob.value_or(QStringLiteral("-")).toStdString();
        // The forced release's copy is free and otherwise the same place.
        const StoragePlace released = place.copyWith();
        EXPECT_TRUE(released.isFree());
        // isFree() would also accept empty texts, so this additionally requires that the copy
        // holds no value at all, even where the source had QString().
        EXPECT_FALSE(released.jobID.has_value() || released.connectedJob.has_value());
        StoragePlace expected = place;
        expected.jobID.reset();
        expected.connectedJob.reset();
        EXPECT_EQ(released, expected);
    }
}

TEST(StoragePlaceRecord, CsvRowsAndImportColumns)
{
    // Two places from the same document: one fills every CSV column, the other leaves empty
    // whatever can be empty.
    StoragePlace occupied = StoragePlaceEntity::fromJson(placeDocument());
    occupied.allowedGroups = {QStringLiteral("Tablet"), QStringLiteral("Smartphone")};
    occupied.jobID = QStringLiteral("auftrag9");
    occupied.connectedJob = QStringLiteral("1042");
    StoragePlace free = StoragePlaceEntity::fromJson(placeDocument());
    free.allowedGroups.clear();
    free.branchID = QString();

    const CsvRows rows = StoragePlace::toCsvRows({occupied, free});
    // One header row plus one row per place. It is an ASSERT because the rows are accessed by
    // number below.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(
        rows[0],
        (CsvRow{QStringLiteral("lager-Index"), QStringLiteral("lager-Bezeichnung"), QStringLiteral("lager-Auftrag"),
                QStringLiteral("lager-AuftragID"), QStringLiteral("lager-verfuegbarFuer"),
                QStringLiteral("lager-filialeID"), QStringLiteral("lager-ID")}));
    // The index stays a number in the row, and the groups share one cell, joined by a comma
    // without a space.
    EXPECT_EQ(rows[1],
              (CsvRow{qint64(3), QStringLiteral("Fach 3"), QStringLiteral("1042"), QStringLiteral("auftrag9"),
                      QStringLiteral("Tablet,Smartphone"), QStringLiteral("filialeA"), QStringLiteral("fach3")}));
    // A job without a value, an empty group list and an empty branch all give an empty cell.
    EXPECT_EQ(rows[2],
              (CsvRow{qint64(3), QStringLiteral("Fach 3"), QString(), QString(), QString(), QString(),
                      QStringLiteral("fach3")}));
    // Seven cells need six semicolons; the four empty ones in the middle account for the run of
    // five. The line ends with CR LF even when it is the last.
    EXPECT_EQ(toCsv({rows[2]}), QStringLiteral("3;Fach 3;;;;;fach3\r\n"));

    using Type = CsvImportAttributeType;
    struct Column
    {
        const char *label, *key;
        bool required;
        Type type;
    };
    // The order matters, since each position is compared with dataColumn below. The first seven
    // keys follow the column order of the exported rows; allGroups comes after them as an eighth.
    const QList<Column> expected = {{"Index", "index", true, Type::integer},
                                    {"Name", "name", true, Type::generic},
                                    {"Auftragsnummer", "connectedJob", false, Type::keptFromStore},
                                    {"Auftrags-ID", "jobID", false, Type::keptFromStore},
                                    {"Erlaubte Gruppen", "allowedGroups", true, Type::kommaList},
                                    {"Filial-ID", "branchID", false, Type::genericOptional},
                                    {"ID", "$id", false, Type::genericOptional},
                                    {"Alle Gruppen erlauben", "allGroups", false, Type::allowAllGroups}};
    const QList<CsvImportAttribute> fields = StoragePlace::csvFields();
    // Stops here on a different length, so the loop cannot read past the end of expected.
    ASSERT_EQ(fields.size(), expected.size());
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(fields[i].label, text(expected[i].label));
        EXPECT_EQ(fields[i].key, text(expected[i].key));
        EXPECT_EQ(fields[i].required, expected[i].required);
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].dataColumn, i);
        // Holds for exactly three fields: connectedJob, jobID and allGroups.
        EXPECT_EQ(fields[i].computed,
                  expected[i].type == Type::allowAllGroups || expected[i].type == Type::keptFromStore);
    }
}

// ---- against the server --------------------------------------------------------------------------------

class StoragePlaceRepositoryTest : public RepositoryTest<AppwriteStoragePlaceRepository>
{
protected:
    // Filled by position, so the order of the members counts. The defaults let a test write just
    // an index and a name for a free place that is open to all groups.
    struct Spec
    {
        int index;
        const char *name;
        std::optional<QString> jobId{};
        std::optional<QString> connectedJob{};
        QStringList groups{};
        std::optional<QString> branch{}; // none: the document has no branch key at all
    };

    // Written straight as documents, so that a place without a branch key exists as older versions left it.
    StoragePlace add(const Spec &spec)
    {
        StoragePlace place;
        place.index = spec.index;
        place.name = text(spec.name);
        place.jobID = spec.jobId;
        place.connectedJob = spec.connectedJob;
        place.allowedGroups = spec.groups;
        // toJson() always writes a branchID, so the key is either replaced with the wanted text or
        // removed afterwards. allGroups comes out matching the groups given.
        Json document = StoragePlaceEntity::toJson(place, shop().storeId);
        if (spec.branch)
            document["branchID"] = corvalind::toJson(*spec.branch);
        else
            document.erase("branchID");
        appwrite::Databases databases(client());
        // The id "unique()" makes Appwrite generate one. The server's answer is parsed, so the
        // returned place carries the real id and timestamps that later calls need.
        return StoragePlaceEntity::fromJson(
            await(databases.createDocument(shop().databaseId, collection(), QStringLiteral("unique()"), document)));
    }
    // Returns the raw document, because StoragePlaceEntity would turn a missing branch into empty
    // text and hide the difference.
    Json stored(const QString &id)
    {
        appwrite::Databases databases(client());
        return await(databases.getDocument(shop().databaseId, collection(), id));
    }
    static QString collection() { return QLatin1String(backend_ids::collection::kStoragePlaces); }
};

// Seven places covering every filter: groups, branches (also none stored) and job links.
class StoragePlaceFilterTest : public StoragePlaceRepositoryTest
{
protected:
    void SetUp() override
    {
        // Has to come first, since add() uses the base fixture's shop and client.
        StoragePlaceRepositoryTest::SetUp();
        const QString a = QStringLiteral("filialeA");
        const QString b = QStringLiteral("filialeB");
        // The branch here is a present but empty text, stored as "". Place 6 differs: its
        // std::nullopt leaves the key out of the document.
        add({1, "Fach 1", {}, {}, {}, QString()});
        add({2, "Fach 2", {}, {}, {QStringLiteral("Smartphone")}, a});
        add({3,
             "Fach 3",
             QStringLiteral("auftragX"),
             QStringLiteral("100"),
             {QStringLiteral("Smartphone"), QStringLiteral("Tablet")},
             a});
        add({4, "Fach 4", QStringLiteral("auftragAktuell"), QStringLiteral("101"), {}, b});
        // The job id is stored as empty text rather than null, and the free filter must still
        // count the place as free.
        add({5, "Fach 5", QString(), std::nullopt, {QStringLiteral("Tablet")}, b});
        // Only the number is left: the selection's free filter looks at the job id alone.
        add({6, "Fach 6", std::nullopt, QStringLiteral("102"), {}, std::nullopt});
        add({7, "Regal 7", {}, {}, {QStringLiteral("Laptop")}, QString()});
    }
};

TEST_F(StoragePlaceFilterTest, BranchFreeAndGroupFiltersCombine)
{
    // Without a branch the flag decides: with allBranches true all seven places come back, with
    // false just 1, 6 and 7, which belong to no branch.
    const std::optional<QString> none;
    const auto a = std::optional<QString>(QStringLiteral("filialeA"));
    const auto b = std::optional<QString>(QStringLiteral("filialeB"));
    const auto current = std::optional<QString>(QStringLiteral("auftragAktuell"));
    struct Case
    {
        const char *what;
        const char *search;
        std::optional<QString> branch;
        bool allBranches;
        // The table names single options, which must appear in the order in which the struct
        // declares them; those not named keep their defaults.
        StoragePlaceQueryOptions options;
        QList<int> expected;
    };
    // An empty group list admits every group: for Smartphone, 2 and 3 list it, 1, 4 and 6 have no
    // list, and 5 and 7 drop out. Free means no job id, so 3 and 4 go while 6 stays, although
    // isFree() would call it occupied; currentJobId brings 4 back. All search words must match, so
    // "7 Regal" finds place 7 and "7 Fach" finds nothing. Extra spaces do not matter.
    const QList<Case> cases = {
        {"alle Filialen", "", none, true, {}, {1, 2, 3, 4, 5, 6, 7}},
        {"Filiale A und Plätze ohne Filiale", "", a, false, {}, {1, 2, 3, 6, 7}},
        {"Filiale B und Plätze ohne Filiale", "", b, false, {}, {1, 4, 5, 6, 7}},
        {"keine Filiale gewählt", "", none, false, {}, {1, 6, 7}},
        {"nur freie", "", none, true, {.showOnlyFree = true}, {1, 2, 5, 6, 7}},
        {"nur freie und der eigene",
         "",
         none,
         true,
         {.currentJobId = current, .showOnlyFree = true},
         {1, 2, 4, 5, 6, 7}},
        {"eigener nur zusammen mit nur freie", "", none, true, {.currentJobId = current}, {1, 2, 3, 4, 5, 6, 7}},
        {"Filiale B, frei, eigener", "", b, false, {.currentJobId = current, .showOnlyFree = true}, {1, 4, 5, 6, 7}},
        {"Gruppe Smartphone", "", none, true, {.specificGroup = QStringLiteral("Smartphone")}, {1, 2, 3, 4, 6}},
        {"Gruppe Tablet frei",
         "",
         none,
         true,
         {.showOnlyFree = true, .specificGroup = QStringLiteral("Tablet")},
         {1, 5, 6}},
        {"unbekannte Gruppe", "", none, true, {.specificGroup = QStringLiteral("Drucker")}, {1, 4, 6}},
        {"Wort", "Fach", none, true, {}, {1, 2, 3, 4, 5, 6}},
        {"Zahl trifft Index oder Name", "7", none, true, {}, {7}},
        {"Zahl und Wort", "7 Regal", none, true, {}, {7}},
        {"Zahl und fremdes Wort", "7 Fach", none, true, {}, {}},
        {"nur Leerzeichen", "   ", none, true, {}, {1, 2, 3, 4, 5, 6, 7}},
        {"doppeltes Leerzeichen", "Fach  3", a, false, {}, {3}},
    };
    for (const Case &query : cases) {
        SCOPED_TRACE(query.what);
        const auto page = await(
            repository().queryStoragePlaces(text(query.search), query.branch, query.allBranches, query.options));
        QList<int> indexes;
        for (const StoragePlace &place : page.second)
            indexes << int(place.index);
        // The lists are compared in order, so this also requires ascending indexes.
        EXPECT_EQ(indexes, query.expected);
        // The count must be that of the matches, not of all seven places.
        EXPECT_EQ(page.first, query.expected.size());
    }
}

TEST_F(StoragePlaceFilterTest, ListsByIndexWithTheBranchFilterAndReadsAMissingBranchAsEmpty)
{
    // Places 4 and 5 belong to this branch. 1 and 7 have an empty branch and 6 has none stored,
    // and all three appear in the list as well.
    const auto page = await(repository().listStoragePlaces(QStringLiteral("filialeB"), 0, false));
    EXPECT_EQ(namesOf(page.second),
              (QStringList{QStringLiteral("Fach 1"), QStringLiteral("Fach 4"), QStringLiteral("Fach 5"),
                           QStringLiteral("Fach 6"), QStringLiteral("Regal 7")}));
    const auto all = await(repository().listStoragePlaces(std::nullopt, 0, true));
    EXPECT_EQ(all.first, 7);
    const StoragePlace withoutBranch = all.second[5];
    // Position 5 is Fach 6 only if the list is sorted by index, so the test stops if that does not
    // hold.
    ASSERT_EQ(withoutBranch.name, QStringLiteral("Fach 6"));
    EXPECT_EQ(withoutBranch.branchID, QString());
    // Written back whole, the place gets the empty text as its branch and stays in every branch's list.
    await(repository().updateStoragePlace(withoutBranch));
    EXPECT_EQ(stored(withoutBranch.id)["branchID"], "");
    // The place has no groups, so the derived key stays true after the whole record is written
    // back.
    EXPECT_EQ(stored(withoutBranch.id)["allGroups"], true);
    EXPECT_TRUE(namesOf(await(repository().listStoragePlaces(QStringLiteral("filialeA"), 0, false)).second)
                    .contains(QStringLiteral("Fach 6")));

    // The CSV of the server's places: a free place has empty job columns.
    const CsvRows rows = await(repository().generateCsvRows());
    // A header and seven places. With the places sorted by index, row n holds place n, so rows[3]
    // is Fach 3, booked with number 100.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[1][2], QString());
    EXPECT_EQ(rows[1][3], QString());
    EXPECT_EQ(rows[3][2], QStringLiteral("100"));
    EXPECT_EQ(rows[3][4], QStringLiteral("Smartphone,Tablet"));
}

TEST_F(StoragePlaceRepositoryTest, BookingAnOccupiedPlaceLeavesOnlyTheNewJob)
{
    const StoragePlace place = add({1, "Fach 1", {}, {}, {QStringLiteral("Tablet")}, QStringLiteral("filialeA")});
    // The second booking is not refused although the first still holds the place. It must replace
    // both id and number, or the place would point to two different jobs.
    await(repository().useStoragePlace(place.id, jobNumbered("100", "auftragA")));
    await(repository().useStoragePlace(place.id, jobNumbered("200", "auftragB")));

    const StoragePlace booked = await(repository().getStoragePlaceById(place.id));
    EXPECT_EQ(booked.jobID, QStringLiteral("auftragB"));
    EXPECT_EQ(booked.connectedJob, QStringLiteral("200"));
    // Nothing but the link moved.
    EXPECT_EQ(booked.copyWith().name, place.name);
    EXPECT_EQ(booked.allowedGroups, place.allowedGroups);
    EXPECT_EQ(booked.branchID, place.branchID);

    // Takes only the place's id and asks for no job, so it clears whatever link is there.
    // releaseStoragePlaceOf(), tested below, checks the job first.
    await(repository().freeStoragePlace(place.id));
    const Json freed = stored(place.id);
    // Both keys must remain in the document with null as their value. Reading a key that does not
    // exist from a const Json is not allowed.
    EXPECT_TRUE(freed["jobID"].is_null());
    EXPECT_TRUE(freed["connectedJob"].is_null());
    EXPECT_TRUE(await(repository().getStoragePlaceById(place.id)).isFree());
    // Releasing a free place writes the same again.
    await(repository().freeStoragePlace(place.id));
    EXPECT_TRUE(await(repository().getStoragePlaceById(place.id)).isFree());
}

TEST_F(StoragePlaceRepositoryTest, ReleasingAJobsPlaceKeepsAnotherJobBookedMeanwhile)
{
    const StoragePlace place = add({1, "Fach 1"});
    await(repository().useStoragePlace(place.id, jobNumbered("200", "auftragB")));

    // The place belongs to auftragB, so a release for auftragA answers false and changes nothing.
    EXPECT_FALSE(await(repository().releaseStoragePlaceOf(place.id, jobNumbered("100", "auftragA"))));
    EXPECT_EQ(await(repository().getStoragePlaceById(place.id)).jobID, QStringLiteral("auftragB"));
    EXPECT_TRUE(await(repository().releaseStoragePlaceOf(place.id, jobNumbered("200", "auftragB"))));
    EXPECT_TRUE(await(repository().getStoragePlaceById(place.id)).isFree());
    // Repeating the release gives false, because the place is already free and no longer linked to
    // this job.
    EXPECT_FALSE(await(repository().releaseStoragePlaceOf(place.id, jobNumbered("200", "auftragB"))));

    // Another device books job C while B's release is on its way: C keeps the place.
    await(repository().useStoragePlace(place.id, jobNumbered("200", "auftragB")));
    // A second scope for the same shop gives the other repository a connection to the same places,
    // as another device would have.
    const std::shared_ptr<StoreScope> otherDevice = server().ownerScope(shop());
    AppwriteStoragePlaceRepository other(otherDevice);
    // A QCoro task starts running when it is called, so both operations are under way before
    // either is awaited.
    QCoro::Task<bool> release = repository().releaseStoragePlaceOf(place.id, jobNumbered("200", "auftragB"));
    QCoro::Task<void> booking = other.useStoragePlace(place.id, jobNumbered("300", "auftragC"));
    await(std::move(booking));
    // The result is ignored because it depends on which request arrives first. What must hold in
    // either order is that job C is linked at the end.
    await(std::move(release));
    const StoragePlace after = await(repository().getStoragePlaceById(place.id));
    EXPECT_EQ(after.jobID, QStringLiteral("auftragC"));
    EXPECT_EQ(after.connectedJob, QStringLiteral("300"));
}

TEST_F(StoragePlaceRepositoryTest, CreateUpdateDeleteAndEveryPageOfTheWholeCollection)
{
    StoragePlace draft;
    draft.index = 500;
    draft.name = QStringLiteral("Schublade");
    const StoragePlace created = await(repository().createStoragePlace(draft));
    EXPECT_FALSE(created.id.isEmpty());
    // The draft names no store; the repository fills in the one of its own shop.
    EXPECT_EQ(stored(created.id)["storeID"], corvalind::toJson(shop().storeId));
    StoragePlace changed = created;
    changed.allowedGroups = {QStringLiteral("Laptop")};
    const StoragePlace updated = await(repository().updateStoragePlace(changed));
    EXPECT_EQ(updated.allowedGroups, changed.allowedGroups);
    EXPECT_EQ(stored(created.id)["allGroups"], false);
    // An occupied place is deleted all the same.
    await(repository().useStoragePlace(created.id, jobNumbered("1", "auftrag1")));
    // This copy dates from before the booking and shows no job, while the stored document has one.
    await(repository().deleteStoragePlace(updated));
    EXPECT_ANY_THROW(await(repository().getStoragePlaceById(created.id)));

    // More than the 25 documents Appwrite returns when no limit is given, so a single plain query
    // would not be enough. The place created above is already deleted, otherwise the total would
    // be 131.
    constexpr int kCount = 130;
    // Created from 130 down to 1 and all with the same name, so the ascending result can come only
    // from sorting by index.
    for (int i = kCount; i > 0; --i)
        add({i, "Platz"});
    const QList<StoragePlace> all = await(repository().listAllStoragePlaces());
    ASSERT_EQ(all.size(), kCount);
    // A document lost or repeated between two pages would shift the indexes that follow and show
    // up here.
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(all[i].index, i + 1);
    // The one channel covers the documents of this collection in the shop's own database.
    EXPECT_EQ(
        repository().storagePlace()->channels(),
        QStringList{QStringLiteral("databases.%1.collections.%2.documents").arg(shop().databaseId, collection())});
}

} // namespace
} // namespace corvalind
