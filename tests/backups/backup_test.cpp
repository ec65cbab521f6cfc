// Backups against the local server: the demo shop carried into an empty shop, a tampered file that must not
// reach past the caller's shop, the administrators' right, and the reading of backup files.

#include "backup_fixture.h"

#include "app/demo_seed/demo_seed.h"
#include "appwrite/account.h"
#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/store_scope.h"
#include "repositories/common/user_message.h"
#include "server/demo/demo_shop.h"
#include "server/functions/record_packages/record_packages.h"
#include "server/server_app.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace c = backend_ids::collection;

// Every key of a backup but the settings, each with the collection of a shop's database it is read from.
std::vector<std::pair<std::string, const char *>> backedUpCollections()
{
    // One category may stand for several keys: invoices alone give four entries. Settings are left
    // out because they belong to the store document and not to a collection of the shop's
    // database.
    std::vector<std::pair<std::string, const char *>> collections;
    for (const BackupCategory &category : backupCategories()) {
        for (const QString &key : category.keys) {
            if (key != u"settings")
                collections.emplace_back(key.toStdString(), server::recordPackageCollection(key.toStdString()));
        }
    }
    return collections;
}

// Reads pages of 100, each starting at the number of documents already held. With 250 documents
// the offsets are 0, 100 and 200, and the page of 50 ends the loop; with exactly 200 a third,
// empty page does. Nothing may be written meanwhile, or the offsets would shift.
std::vector<Json> listAll(const std::shared_ptr<StoreScope> &scope, const char *collection)
{
    appwrite::Databases databases(scope->client());
    std::vector<Json> all;
    for (;;) {
        const QStringList queries{appwrite::Query::limit(100), appwrite::Query::offset(int(all.size()))};
        const appwrite::DocumentList page = await(
            databases.listDocuments(scope->databaseId(), QString::fromLatin1(collection), queries));
        all.insert(all.end(), page.documents.begin(), page.documents.end());
        if (page.documents.size() < 100)
            return all;
    }
}

// A document as a shop holds it, without what the backend keeps for itself and the shop it belongs to; by id.
std::map<std::string, Json> comparable(const std::vector<Json> &documents)
{
    std::map<std::string, Json> byId;
    // Each document is copied, as the fields are erased from it while the caller's list stays
    // whole.
    for (Json document : documents) {
        for (const char *key : {"$databaseId", "$collectionId", "$createdAt", "$updatedAt", "$permissions", "storeID"})
            document.erase(key);
        byId[document.at("$id").get<std::string>()] = document;
    }
    return byId;
}

// Parses the file as a single JSON document, so it suits only a backup that was not cut into
// parts.
Json readJsonFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return parseJson(file.readAll());
}

// The file is closed when the function returns, so the text is complete on disk before the caller
// hands the path on. An older file of the same name is replaced.
QString writeJsonFile(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// The suite shares one server with the demo shop on it. Tests that write restored data do so in
// shops made by newShop, so that the demo shop's documents stay the measure for the comparison.
class BackupTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_server = new TestServer;
        s_paths = new ScopedAppPaths;
        // The shop must exist before it is filled: this call creates it on the backend, the next
        // one signs in as a client and seeds its documents.
        server::ensureDemoShop(s_server->backend(), s_server->dataFolder());
        await(seedDemoShopOf(s_server->clientSettings(), s_server->dataFolder()));
    }
    static void TearDownTestSuite()
    {
        delete s_paths;
        delete s_server;
    }

protected:
    static TestServer &server() { return *s_server; }

    // Finds the shop through the login stored in the data folder, by comparing the owner's
    // address. The result is filled by position, so the order must follow the members of TestShop.
    // Without a match the test is marked as failed and gets an empty shop.
    static TestShop demoShop()
    {
        const server::DemoLogin login = server::readDemoLogin(server().dataFolder());
        for (const server::ShopInfo &shop : server().backend().provisioning().listShops()) {
            if (shop.ownerEmail == login.email)
                return {shop.storeId,     shop.databaseId, shop.teamId,   QString::number(shop.storeNumber),
                        shop.ownerUserId, login.email,     login.password};
        }
        ADD_FAILURE() << "no demo shop";
        return {};
    }

    TestShop newShop(const QString &name)
    {
        // The counter is static because the server outlives each test: a second shop with the same
        // address would clash with the first.
        ++s_shops;
        return server().createShop(name, u"inhaber%1@backup.example"_s.arg(s_shops), u"geheim-123"_s);
    }

    static inline TestServer *s_server = nullptr;
    static inline ScopedAppPaths *s_paths = nullptr;
    static inline int s_shops = 0;
};

TEST_F(BackupTest, TheDemoShopRestoredIntoAnEmptyShopHoldsTheSameDocuments)
{
    const std::shared_ptr<StoreScope> demo = server().ownerScope(demoShop());
    // An own mail server whose password must not travel in the file.
    AppwriteStoreRepository demoStore(demo);
    const CustomSMTP smtp{u"werkstatt@mail.example"_s, u"Sehr-Geheim-4711"_s, u"mail.example"_s, 587, true};
    // The password has to be stored first, or its absence from the file further down would prove
    // nothing.
    await(demoStore.updateSMTPData(smtp));

    BackupDriver maker(demo);
    const BackupState made = maker.create();
    ASSERT_EQ(made.status, BackupStatus::success) << made.message.toStdString();
    ASSERT_TRUE(made.savedPath);
    EXPECT_TRUE(made.savedPath->startsWith(AppPaths::downloads()));
    QFile raw(*made.savedPath);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // The raw text is searched and not the parsed settings, so the password would be found under
    // whatever key it was written.
    EXPECT_FALSE(text.contains("Sehr-Geheim-4711")) << "the SMTP password was written into the backup";
    const Json file = parseJson(text);
    // An empty demo shop would make the comparisons below succeed without showing anything, so
    // some of its main lists must be filled.
    ASSERT_TRUE(file.at("jobs").size() > 0 && file.at("customers").size() > 0 && file.at("status").size() > 0);

    const std::shared_ptr<StoreScope> empty = server().ownerScope(newShop(u"Neue Werkstatt"_s));
    const QString ownPin = u"8642"_s;
    // The target gets a PIN of its own before the restore. A backup carries that field empty, and
    // the check at the end shows that the empty value does not replace it.
    await(AppwriteStoreRepository(empty).updateKioskMode(storeOf(empty).copyWith({.addCustomerPin = ownPin})));
    BackupDriver restorer(empty);
    const BackupState restored = restorer.restore(*made.savedPath);
    ASSERT_EQ(restored.status, BackupStatus::success) << restored.message.toStdString();
    EXPECT_TRUE(restored.smtpPasswordMissing);

    const auto collections = backedUpCollections();
    // The categories hold 18 keys together, and settings are not counted here. A new key must be
    // added on purpose, as this number then no longer fits.
    ASSERT_EQ(collections.size(), 17u);
    for (const auto &[key, collection] : collections) {
        SCOPED_TRACE(key);
        ASSERT_NE(collection, nullptr);
        // A key must be in the file even if its collection is empty, since a missing key makes the
        // whole category unavailable on restore.
        ASSERT_TRUE(file.contains(key));
        const std::vector<Json> there = listAll(empty, collection);
        std::vector<Json> inFile(file.at(key).begin(), file.at(key).end());
        // The storeID is stripped from both sides here, as it has to differ between the shops; the
        // loop below checks it on its own.
        EXPECT_EQ(comparable(there), comparable(inFile));
        for (const Json &document : there) {
            // Not each document need carry a storeID, but one that does must name the shop it was
            // restored into.
            if (document.contains("storeID")) {
                EXPECT_EQ(document.at("storeID"), empty->storeId().toStdString());
            }
        }
    }
    const Store demoNow = storeOf(demo);
    const Store restoredStore = storeOf(empty);
    // The settings are compared field by field, because the store document also holds values that
    // must stay different, such as its number and its database.
    EXPECT_EQ(restoredStore.storeName, demoNow.storeName);
    EXPECT_EQ(restoredStore.street, demoNow.street);
    EXPECT_EQ(restoredStore.appColor, demoNow.appColor);
    ASSERT_TRUE(restoredStore.customSMTP);
    EXPECT_EQ(restoredStore.customSMTP->host, smtp.host);
    // The mail server's data arrive without the password, which is why the restore reports it as
    // missing.
    EXPECT_EQ(restoredStore.customSMTP->password, QString()) << "a password came from nowhere";
    // The new shop keeps what is its own.
    EXPECT_EQ(restoredStore.storeSpecificDatabase, empty->databaseId());
    EXPECT_NE(restoredStore.storeNumber, demoNow.storeNumber);
    EXPECT_EQ(restoredStore.addCustomerPin, ownPin);
}

TEST_F(BackupTest, ATamperedBackupChangesNothingOutsideTheCallersShop)
{
    const TestShop victimShop = newShop(u"Fremde Werkstatt"_s);
    const std::shared_ptr<StoreScope> victim = server().ownerScope(victimShop);
    appwrite::Databases victimData(victim->client());
    // The created document is kept for its $updatedAt: if that time is unchanged after the
    // restore, the record was not even rewritten with the same content.
    const Json customer = await(victimData.createDocument(
        victim->databaseId(), QString::fromLatin1(c::kCustomersAndSuppliers), u"kundeDesOpfers"_s,
        Json{{"lastName", "Muster"}, {"storeID", victim->storeId().toStdString()}}));
    const Store victimBefore = storeOf(victim);

    const TestShop attackerShop = newShop(u"Eigene Werkstatt"_s);
    const std::shared_ptr<StoreScope> attacker = server().ownerScope(attackerShop);
    const Store attackerBefore = storeOf(attacker);
    const std::string victimTeam = victimShop.teamId.toStdString();
    // The record uses the id of the other shop's customer and names that shop's database, store
    // and open permissions. The settings do the same with team, database and store id, and add a
    // number, a flag and a counter. Of the settings, only storeName is expected to take effect.
    const Json tampered{{"customers",
                         Json::array({Json{{"$id", "kundeDesOpfers"},
                                           {"$databaseId", victim->databaseId().toStdString()},
                                           {"$collectionId", c::kCustomersAndSuppliers},
                                           {"$permissions", Json::array({"read(\"any\")", "update(\"any\")"})},
                                           {"storeID", victim->storeId().toStdString()},
                                           {"lastName", "Übernommen"}}})},
                        {"settings",
                         Json::array({Json{{"storeName", "Übernommener Name"},
                                           {"teamID", victimTeam},
                                           {"storeSpecificDatabase", victim->databaseId().toStdString()},
                                           {"storeNumber", 1},
                                           {"FirstTime", true},
                                           {"customerCount", 999},
                                           {"$id", victim->storeId().toStdString()}}})}};
    QTemporaryDir folder;
    const QString path = writeJsonFile(folder, u"manipuliert.cvd"_s, dumpJson(tampered));

    BackupDriver restorer(attacker);
    const BackupState restored = restorer.restore(path);
    // The restore succeeds: foreign values are passed over and the rest is written, so the file as
    // a whole is not refused.
    ASSERT_EQ(restored.status, BackupStatus::success) << restored.message.toStdString();

    // The other shop: its customer and its store as they were.
    const Json victimCustomer = await(victimData.getDocument(
        victim->databaseId(), QString::fromLatin1(c::kCustomersAndSuppliers), u"kundeDesOpfers"_s));
    EXPECT_EQ(victimCustomer.at("lastName"), "Muster");
    EXPECT_EQ(victimCustomer.at("$updatedAt"), customer.at("$updatedAt"));
    const Store victimAfter = storeOf(victim);
    EXPECT_EQ(victimAfter.storeName, victimBefore.storeName);
    EXPECT_EQ(victimAfter.customerCount, victimBefore.customerCount);

    // The caller's shop: the record under its own store and rights, the settings without ids, counters or flags.
    appwrite::Databases attackerData(attacker->client());
    // The same id now exists in both databases without conflict, as each shop has its own. The
    // fields the file gave for database and store must have been replaced by the caller's.
    const Json written = await(attackerData.getDocument(
        attacker->databaseId(), QString::fromLatin1(c::kCustomersAndSuppliers), u"kundeDesOpfers"_s));
    EXPECT_EQ(written.at("storeID"), attacker->storeId().toStdString());
    EXPECT_EQ(written.at("$databaseId"), attacker->databaseId().toStdString());
    // The file asked for read and update by any; no permission of the written record may contain
    // that word.
    for (const Json &permission : written.at("$permissions"))
        EXPECT_EQ(permission.get<std::string>().find("any"), std::string::npos) << permission;
    const Store attackerAfter = storeOf(attacker);
    EXPECT_EQ(attackerAfter.storeName, u"Übernommener Name"_s);
    // The values are compared with those read before the restore, so the test does not depend on
    // what a new shop starts with.
    EXPECT_EQ(attackerAfter.teamID, attackerBefore.teamID);
    EXPECT_EQ(attackerAfter.storeSpecificDatabase, attackerBefore.storeSpecificDatabase);
    EXPECT_EQ(attackerAfter.storeNumber, attackerBefore.storeNumber);
    EXPECT_EQ(attackerAfter.firstTime, attackerBefore.firstTime);
    EXPECT_EQ(attackerAfter.customerCount, attackerBefore.customerCount);
}

TEST_F(BackupTest, OnlyAnAdministratorBacksUpOrRestores)
{
    const TestShop shop = newShop(u"Werkstatt mit Personal"_s);
    server().createStaff(shop, u"mitarbeiter@backup.example"_s, u"geheim-456"_s, u"Max Mitarbeiter"_s, false);
    const std::shared_ptr<StoreScope> owner = server().ownerScope(shop);
    // The same shop with the employee's login in place of the owner's. The scope made from it
    // works on the same data and differs only in the person signed in.
    TestShop asWorker = shop;
    asWorker.ownerEmail = u"mitarbeiter@backup.example"_s;
    asWorker.ownerPassword = u"geheim-456"_s;
    const std::shared_ptr<StoreScope> worker = server().ownerScope(asWorker);

    // Called before and after the attempt, because other tests leave backups in the same folder
    // and only the difference counts.
    const auto backupsInDownloads = [] { return QDir(AppPaths::downloads()).entryList({u"backup_*"_s}); };
    const QStringList backupsBefore = backupsInDownloads();
    BackupDriver workerBackup(worker);
    const BackupState refusedBackup = workerBackup.create();
    EXPECT_EQ(refusedBackup.status, BackupStatus::error);
    EXPECT_EQ(refusedBackup.message,
              u"Fehler beim erstellen des Backups (Nur ein Administrator darf Backups erstellen.)"_s);
    EXPECT_FALSE(refusedBackup.savedPath);
    EXPECT_EQ(backupsInDownloads(), backupsBefore) << "a refused backup leaves no file behind";

    QTemporaryDir folder;
    // A file with a single key is enough for a restore; categories it lacks are simply not
    // offered.
    const Json package{{"conditions", Json::array({Json{{"$id", "neuerZustand"}, {"index", 1}, {"name", "Neu"}}})}};
    const QString path = writeJsonFile(folder, u"zustand.cvd"_s, dumpJson(package));
    BackupDriver workerRestore(worker);
    const BackupState refusedRestore = workerRestore.restore(path);
    EXPECT_EQ(refusedRestore.status, BackupStatus::error);
    EXPECT_EQ(refusedRestore.message,
              u"Fehler beim Hochladen des Backups (Nur ein Administrator darf Daten importieren.)"_s);
    // Read through the owner's scope, so that an empty list means no data and not a lack of rights
    // on the employee's side.
    EXPECT_TRUE(listAll(owner, c::kConditions).empty());

    BackupDriver ownerRestore(owner);
    // The same file goes through for the owner, which shows that the refusal was due to the person
    // and not to the content.
    EXPECT_EQ(ownerRestore.restore(path).status, BackupStatus::success);
    EXPECT_EQ(listAll(owner, c::kConditions).size(), 1u);
}

// A run the server could not finish is reported as a failure and writes nothing of the package.
TEST_F(BackupTest, ARestoreWhoseRunFailedIsAFailure)
{
    const std::shared_ptr<StoreScope> owner = server().ownerScope(newShop(u"Werkstatt Fehlversuch"_s));
    QTemporaryDir folder;
    // The first record is valid and the second has an id with spaces, an umlaut and an exclamation
    // mark. The valid one stands in another collection, so the test shows that the run is undone
    // as a whole and not per collection.
    const Json package{{"conditions", Json::array({Json{{"$id", "guterZustand"}, {"index", 1}, {"name", "Gut"}}})},
                       {"errors", Json::array({Json{{"$id", "kein gültiger Schlüssel!"}, {"name", "Kaputt"}}})}};
    const QString path = writeJsonFile(folder, u"defekt.cvd"_s, dumpJson(package));
    BackupDriver restorer(owner);
    const BackupState failed = restorer.restore(path);
    EXPECT_EQ(failed.status, BackupStatus::error);
    EXPECT_TRUE(failed.message.startsWith(u"Fehler beim Hochladen des Backups ("_s)) << failed.message.toStdString();
    // The server's reason is passed on to the user inside the general message.
    EXPECT_TRUE(failed.message.contains(u"Ungültige ID"_s)) << failed.message.toStdString();
    EXPECT_TRUE(listAll(owner, c::kConditions).empty()) << "a part of a failed restore stayed";
    // The state keeps the file and the choice, so the user can try again at once.
    EXPECT_TRUE(failed.contents);
    EXPECT_TRUE(failed.isChosen(u"Zustände"_s));
}

TEST_F(BackupTest, ABackupHoldsExactlyTheChosenCategories)
{
    const std::shared_ptr<StoreScope> demo = server().ownerScope(demoShop());
    struct Case
    {
        QStringList categories;
        std::set<std::string> members;
    };
    // The members are the keys in the file, not the category names. With nothing chosen the file
    // is an empty object, and invoices alone bring four members.
    const Case cases[] = {
        {{}, {}},
        {{u"Rechnungen"_s}, {"invoices", "invoiceOpen", "invoicePayments", "storno"}},
        {{u"Einstellungen"_s, u"Geräte"_s}, {"settings", "devices"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.categories.join(u", "_s).toStdString());
        BackupDriver maker(demo);
        maker.bloc()->add(backup::SelectBackupType{BackupType::createBackup});
        // Each category is set explicitly to true or false, so the result does not depend on what
        // is ticked at the start.
        for (const BackupCategory &category : backupCategories())
            maker.bloc()->add(backup::ChangeSelection{category.name, c.categories.contains(category.name)});
        maker.bloc()->add(backup::CreateBackup{storeOf(demo)});
        ASSERT_TRUE(waitUntil([&] { return maker.state().status == BackupStatus::success; }, 30000))
            << maker.state().message.toStdString();
        const Json file = readJsonFile(*maker.state().savedPath);
        std::set<std::string> members;
        for (const auto &[key, value] : file.items())
            members.insert(key);
        // Sets are compared as a whole, so a key too many fails just as a missing one does.
        EXPECT_EQ(members, c.members);
        if (file.contains("settings")) {
            ASSERT_EQ(file.at("settings").size(), 1u);
            // These fields belong to the one shop or are not meant to leave it, so they must be
            // absent and not merely empty.
            for (const char *secretOrOwn : {"FirstTime", "storeNumber", "teamID", "storeSpecificDatabase", "logo",
                                            "pdfLetter", "customerCount", "supplierCount", "vatFree", "bccEmail"})
                EXPECT_FALSE(file.at("settings").front().contains(secretOrOwn)) << secretOrOwn;
            // The PIN is the exception: the field is there but empty, and a restore leaves the
            // target's own PIN in place.
            EXPECT_EQ(file.at("settings").front().at("addCustomerPin"), "");
        }
    }
}

TEST(BackupFileName, HasNoColonAndKeepsTheMilliseconds)
{
    const QDateTime first(QDate(2025, 3, 7), QTime(14, 5, 9, 123));
    // The time keeps its ISO form except for the colons, which Windows does not allow in file
    // names: 14:05:09.123 becomes 14-05-09.123.
    EXPECT_EQ(BackupBloc::backupFileName(first), u"backup_2025-03-07T14-05-09.123.cvd"_s);
    // One millisecond later the name ends in .124, so two backups made within the same second do
    // not overwrite each other.
    EXPECT_NE(BackupBloc::backupFileName(first), BackupBloc::backupFileName(first.addMSecs(1)));
}

TEST(BackupFileReading, TheFileDecidesWhichCategoriesCanBeRestored)
{
    ScopedAppPaths paths;
    QTemporaryDir folder;
    struct Case
    {
        const char *name;
        QByteArray text;
        QString error; // the start of the message; empty when the file is read
        QStringList unavailable;
    };
    // Holds all 18 keys, mostly as empty lists. The other variants are cut from it, so each
    // differs in one point only.
    const QByteArray complete = R"({"settings":[{}],"customers":[],"jobs":[],"kvas":[],"invoices":[],"invoiceOpen":[],
        "invoicePayments":[],"storno":[],"partInfos":[],"individualParts":[],"maintenances":[],"devices":[],
        "status":[],"storagePlaces":[],"processes":[],"conditions":[],"errors":[],"loaners":[]})";
    QByteArray withoutJobs = complete;
    // The comma is removed together with the member, so that the text stays valid JSON and only
    // the missing key is tested.
    withoutJobs.replace(R"("jobs":[],)", "");
    QByteArray withoutStorno = complete;
    // Invoices need all four of their keys, so the loss of this one makes the whole category
    // unavailable.
    withoutStorno.replace(R"("storno":[],)", "");
    QByteArray jobsNull = complete;
    // A null is not the same as a missing key: it makes the whole file unreadable, while a missing
    // key costs one category.
    jobsNull.replace(R"("jobs":[])", R"("jobs":null)");
    // A backup in parts: its first line names the parts and keys, each further line is one part.
    QByteArray inParts = R"({"corvalindBackupParts":2,"keys":["settings","customers","kvas","invoices","invoiceOpen",
        "invoicePayments","storno","partInfos","individualParts","maintenances","devices","status","storagePlaces",
        "processes","conditions","errors","loaners"]})";
    // The literal above spans several lines, but the header must be a single one, as a line break
    // ends it.
    inParts.replace('\n', ' ');
    // The two parts hold only customers and devices, yet only the jobs are expected to be
    // unavailable. So the keys named in the first line decide, not the content of the parts.
    inParts += "\n{\"customers\":[]}\n{\"devices\":[]}\n";
    const Case cases[] = {
        {"complete", complete, {}, {}},
        {"in parts without jobs", inParts, {}, {u"Aufträge"_s}},
        {"in parts with a damaged first line",
         R"({"corvalindBackupParts":"zwei"})",
         u"Fehler beim Lesen der Datei ("_s,
         {}},
        {"without jobs", withoutJobs, {}, {u"Aufträge"_s}},
        {"without storno", withoutStorno, {}, {u"Rechnungen"_s}},
        {"an array", "[]", u"Fehler beim Lesen der Datei ("_s, {}},
        {"not JSON", "{kein json", u"Fehler beim Lesen der Datei ("_s, {}},
        {"a member of numbers", R"({"jobs":[1,2]})", u"Fehler beim Lesen der Datei ("_s, {}},
        {"a null member", jobsNull, u"Fehler beim Lesen der Datei ("_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reading a file and choosing from it needs no server, so the bloc is made without a
        // repository.
        auto bloc = std::make_shared<BackupBloc>(nullptr);
        bloc->add(backup::SelectBackupType{BackupType::loadBackup});
        const QString path = writeJsonFile(folder, QString::fromLatin1(c.name) + u".cvd"_s, c.text);
        bloc->add(backup::SelectedFile{path});
        // The path is part of the condition because the state before the event is not loading
        // either; without it the wait could end before the file was touched.
        ASSERT_TRUE(
            waitUntil([&] { return bloc->state().file == path && bloc->state().status != BackupStatus::loading; }));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(bloc->state().status, BackupStatus::error);
            EXPECT_TRUE(bloc->state().message.startsWith(c.error)) << bloc->state().message.toStdString();
            // Closed here as well, since continue skips the close at the end of the loop.
            bloc->close();
            continue;
        }
        EXPECT_EQ(bloc->state().status, BackupStatus::loaded);
        for (const BackupCategory &category : backupCategories()) {
            const bool available = !c.unavailable.contains(category.name);
            EXPECT_EQ(bloc->state().inFile(category.name), available) << category.name.toStdString();
            // What the file holds is ticked right after reading, so a restore takes everything
            // unless the user unticks something.
            EXPECT_EQ(bloc->state().isChosen(category.name), available) << category.name.toStdString();
        }
        // A category the file lacks cannot be chosen by hand either.
        for (const QString &missing : c.unavailable)
            bloc->add(backup::ChangeSelection{missing, true});
        // The refused events change nothing that could be waited for, so the test gives them time
        // to be handled and then looks.
        waitUntil([] { return false; }, 50);
        for (const QString &missing : c.unavailable)
            EXPECT_FALSE(bloc->state().isChosen(missing));
        bloc->close();
    }
}

TEST(BackupCategories, AnUnknownNameIsRefusedWithItsName)
{
    EXPECT_EQ(translateBackupCategory(u"Rechnungen"_s),
              (QStringList{u"invoices"_s, u"invoiceOpen"_s, u"invoicePayments"_s, u"storno"_s}));
    try {
        translateBackupCategory(u"Kassenbuch"_s);
        // Reached only if the call returned normally. The failure is recorded and not thrown, so
        // the catch below does not swallow it; an exception of another type would pass the catch
        // and fail the test as well.
        ADD_FAILURE() << "no failure";
    } catch (const UserMessage &message) {
        EXPECT_EQ(message.message(), u"Unbekannte Kategorie: Kassenbuch"_s);
    }
}

} // namespace
