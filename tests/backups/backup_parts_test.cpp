// Backups of a shop larger than one part: made and restored in parts (the parts made small here), with the
// progress shown, the number counters raised past the restored numbers, and a shop past the limits refused.

#include "backup_fixture.h"

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/store_scope.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"
#include "server/functions/record_packages/record_packages.h"
#include "server/server_app.h"

#include <QDir>
#include <QFile>

#include <map>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace c = backend_ids::collection;

// Parts this small make a few hundred records several parts; the server takes nothing smaller.
constexpr qint64 kSmallParts = 4 * 1024;

// Reads the whole collection page by page and keys it by id, so two shops can be compared with ==
// whatever order their documents arrive in. The fields the backend sets itself and the shop's own
// storeID are taken out first, as they differ between a shop and its restored copy.
std::map<std::string, Json> documentsOf(const std::shared_ptr<StoreScope> &scope, const char *collection)
{
    appwrite::Databases databases(scope->client());
    std::map<std::string, Json> byId;
    await(databases.forEachPage(scope->databaseId(), QString::fromLatin1(collection), {}, [&](std::vector<Json> &page) {
        for (Json document : page) {
            for (const char *own :
                 {"$databaseId", "$collectionId", "$createdAt", "$updatedAt", "$permissions", "storeID"})
                document.erase(own);
            byId[document.at("$id").get<std::string>()] = document;
        }
    }));
    return byId;
}

// Overwrites one counter in the shop's store document, which lives in the main database and not in
// the shop's own. The value is the last number given, so after 200000 the next number is 200001.
void setCounter(const std::shared_ptr<StoreScope> &scope, NumberCounter counter, qint64 last)
{
    appwrite::Databases databases(scope->client());
    Json data = Json::object();
    data[numberCounterKey(counter).toStdString()] = last;
    await(databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), scope->storeId(), data));
}

// Takes only the header of a backup in parts, since such a file holds one JSON object per line and
// is not one document as a whole. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value; an unopened file gives an empty line.
QByteArray firstLine(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readLine();
}

// One server and one filled shop serve the whole suite, because filling is the slow step. Tests
// only read from the source shop and restore into shops of their own, so their order does not
// matter.
class BackupPartsTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_server = new TestServer;
        s_paths = new ScopedAppPaths;
        // The scope is a shared pointer kept on the heap, so that TearDownTestSuite decides when
        // it is released and not the end of the program.
        s_source = new std::shared_ptr<StoreScope>(s_server->ownerScope(
            s_server->createShop(u"Große Werkstatt"_s, u"gross@teile.example"_s, u"geheim-123"_s)));
        fillShop(*s_source);
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of the set-up: the scope talks to the server and must be
        // gone before it.
        delete s_source;
        delete s_paths;
        delete s_server;
    }

protected:
    // Also the document limit of the last test. fillShop adds one more job with an unusable
    // number, so the shop holds 241.
    static constexpr int kJobs = 240;
    // Numbers are counted down from the highest: the jobs run from 130239 to 130000, the invoices
    // from 1300079 to 1300000, the customers from 40039 to 40000 and the suppliers from 80009 to
    // 80000. The highest number therefore comes first and not last.
    static constexpr qint64 kHighestJob = 130239;
    static constexpr qint64 kHighestInvoice = 1300079;
    static constexpr qint64 kHighestCustomer = 40039;
    static constexpr qint64 kHighestSupplier = 80009;

    // Jobs, invoices, customers and suppliers with numbers well past a new shop's counters, written through the
    // import path as a shop's own import would. A number that is no number must not count.
    static void fillShop(const std::shared_ptr<StoreScope> &scope)
    {
        Json package{{"jobs", Json::array()}, {"invoices", Json::array()}, {"customers", Json::array()}};
        // The job added after this loop carries A-9999999. Were its digits counted, the next job
        // number would be 10000000 instead of 130240.
        for (int i = 0; i < kJobs; ++i)
            package["jobs"].push_back(Json{{"$id", "auftrag" + std::to_string(i)},
                                           {"number", std::to_string(kHighestJob - i)},
                                           {"modell", "Gerät " + std::to_string(i)},
                                           {"archived", i % 3 == 0}});
        package["jobs"].push_back(Json{{"$id", "auftragAlt"}, {"number", "A-9999999"}});
        for (int i = 0; i < 80; ++i)
            package["invoices"].push_back(
                Json{{"$id", "rechnung" + std::to_string(i)}, {"number", std::to_string(kHighestInvoice - i)}});
        for (int i = 0; i < 40; ++i)
            package["customers"].push_back(Json{{"$id", "kunde" + std::to_string(i)},
                                                {"number", std::to_string(kHighestCustomer - i)},
                                                {"category", "Person"},
                                                {"lastName", "Kunde " + std::to_string(i)}});
        // Suppliers travel under the same key as customers and are told apart by their category
        // alone. Their ids need another prefix, or they would collide with the customers' in the
        // shared collection.
        for (int i = 0; i < 10; ++i)
            package["customers"].push_back(Json{{"$id", "lieferant" + std::to_string(i)},
                                                {"number", std::to_string(kHighestSupplier - i)},
                                                {"category", "Lieferant"},
                                                {"firm", "Teilehandel " + std::to_string(i)}});
        await(fileHandling(scope)->uploadCvd(std::move(package), false));
    }

    static TestServer &server() { return *s_server; }
    static const std::shared_ptr<StoreScope> &source() { return *s_source; }

    std::shared_ptr<StoreScope> newShop(const QString &name)
    {
        // Counted up before use, so each shop on the shared server gets an owner address of its
        // own: inhaber1, inhaber2 and so on.
        ++s_shops;
        return server().ownerScope(
            server().createShop(name, u"inhaber%1@teile.example"_s.arg(s_shops), u"geheim-123"_s));
    }

    static inline TestServer *s_server = nullptr;
    static inline ScopedAppPaths *s_paths = nullptr;
    static inline std::shared_ptr<StoreScope> *s_source = nullptr;
    static inline int s_shops = 0;
};

TEST_F(BackupPartsTest, ABackupInPartsRestoresTheSameDocumentsAndShowsItsParts)
{
    BackupDriver maker(source(), kSmallParts);
    QStringList shown;
    // The list is declared before the subscription because the callback writes into it by
    // reference. Only loading states are kept, as they carry the progress texts.
    const BlocConnection following = maker.bloc()->subscribe(nullptr,
                                                             [&](const BackupState &, const BackupState &next) {
                                                                 if (next.status == BackupStatus::loading)
                                                                     shown.append(next.message);
                                                             });
    const BackupState made = maker.create({u"Aufträge"_s, u"Rechnungen"_s, u"Kunden"_s});
    ASSERT_EQ(made.status, BackupStatus::success) << made.message.toStdString();
    ASSERT_TRUE(made.savedPath);
    const Json header = parseJson(firstLine(*made.savedPath));
    // A file without this member gives 0, which fails the check below. The exact count depends on
    // the size of the documents, so it is read here and used for the expected texts.
    const int parts = int(jsonInt(header, "corvalindBackupParts", 0));
    EXPECT_GT(parts, 3) << "the backup was not cut into parts: " << header.dump().substr(0, 200);
    EXPECT_TRUE(
        shown.contains(u"Backup wird gespeichert\nVerlassen Sie dieses Fenster nicht\nTeil 2 von %1"_s.arg(parts)))
        << shown.join(u" | "_s).toStdString();

    const std::shared_ptr<StoreScope> empty = newShop(u"Leere Werkstatt"_s);
    BackupDriver restorer(empty, kSmallParts);
    QStringList restoring;
    const BlocConnection followingRestore = restorer.bloc()->subscribe(
        nullptr, [&](const BackupState &, const BackupState &next) {
            if (next.status == BackupStatus::loading)
                restoring.append(next.message);
        });
    const BackupState read = restorer.read(*made.savedPath);
    ASSERT_EQ(read.status, BackupStatus::loaded) << read.message.toStdString();
    // Devices were not among the three chosen categories, so the file must not offer them.
    EXPECT_FALSE(read.inFile(u"Geräte"_s));
    EXPECT_TRUE(read.inFile(u"Aufträge"_s));
    const BackupState restored = restorer.restore(*made.savedPath);
    ASSERT_EQ(restored.status, BackupStatus::success) << restored.message.toStdString();
    // The text of the last part proves that the upload went through to the end; the writing step
    // follows with a text of its own.
    EXPECT_TRUE(restoring.contains(backup_texts::withPart(backup_texts::kUploading, parts, parts)))
        << restoring.join(u" | "_s).toStdString();
    EXPECT_TRUE(restoring.contains(backup_texts::kWriting)) << restoring.join(u" | "_s).toStdString();

    for (const char *collection : {c::kJobs, c::kInvoices, c::kCustomersAndSuppliers}) {
        SCOPED_TRACE(collection);
        const std::map<std::string, Json> there = documentsOf(empty, collection);
        EXPECT_EQ(there, documentsOf(source(), collection));
        // Two empty collections would also compare equal, so the restored one must hold something.
        EXPECT_FALSE(there.empty());
    }
    EXPECT_EQ(documentsOf(empty, c::kJobs).size(), std::size_t(kJobs + 1));
}

// The counters hold the last number given: after a restore the next numbers follow the highest restored ones,
// and a counter already past them stays where it is.
TEST_F(BackupPartsTest, TheNextNumbersFollowTheHighestRestoredOnes)
{
    BackupDriver maker(source(), kSmallParts);
    const BackupState made = maker.create({u"Aufträge"_s, u"Rechnungen"_s, u"Kunden"_s});
    ASSERT_EQ(made.status, BackupStatus::success) << made.message.toStdString();
    struct Case
    {
        const char *name;
        qint64 jobCounterBefore; // 0: as a new shop has it
        std::map<NumberCounter, qint64> next;
    };
    // In the empty shop each counter moves to its highest number, for example job 130239 and so
    // 130240 next. In the second shop 200000 is already past 130239 and must stay, giving 200001.
    const Case cases[] = {
        {"an empty shop",
         0,
         {{NumberCounter::job, kHighestJob + 1},
          {NumberCounter::invoice, kHighestInvoice + 1},
          {NumberCounter::customer, kHighestCustomer + 1},
          {NumberCounter::supplier, kHighestSupplier + 1}}},
        {"a shop whose job counter is further", 200000, {{NumberCounter::job, 200001}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<StoreScope> shop = newShop(QString::fromLatin1(c.name));
        // Must happen before the restore, which is what compares the counter with the restored
        // numbers.
        if (c.jobCounterBefore > 0)
            setCounter(shop, NumberCounter::job, c.jobCounterBefore);
        BackupDriver restorer(shop, kSmallParts);
        const BackupState restored = restorer.restore(*made.savedPath);
        ASSERT_EQ(restored.status, BackupStatus::success) << restored.message.toStdString();
        for (const auto &[counter, expected] : c.next)
            EXPECT_EQ(await(reserveNextNumber(shop, counter)), expected) << numberCounterKey(counter).toStdString();
    }
}

TEST_F(BackupPartsTest, AShopPastTheLimitsIsRefusedBeforeTheBackupStarts)
{
    server::BackupLimits limits;
    // The source shop holds 241 jobs, one more than this allows.
    limits.maxDocuments = kJobs;
    server().backend().setBackupLimits(limits);
    BackupDriver maker(source(), kSmallParts);
    // Earlier tests may have left backups in the shared downloads folder, so the listing is
    // compared with itself later and not expected to be empty.
    const QStringList before = QDir(AppPaths::downloads()).entryList({u"backup_*"_s});
    const BackupState refused = maker.create({u"Aufträge"_s});
    // The server is shared by the suite, so the usual limits return before anything is checked;
    // otherwise later backups would be refused too.
    server().backend().setBackupLimits(server::BackupLimits());
    EXPECT_EQ(refused.status, BackupStatus::error);
    EXPECT_EQ(refused.message,
              u"Fehler beim erstellen des Backups (Der Datenbestand ist zu groß für ein Backup: ein Backup fasst "
              "höchstens 240 Datensätze in 4096 Teilen. Bitte wählen Sie weniger Daten aus.)"_s);
    EXPECT_FALSE(refused.savedPath);
    EXPECT_EQ(QDir(AppPaths::downloads()).entryList({u"backup_*"_s}), before);
    // Within the limits the same backup is made.
    BackupDriver again(source(), kSmallParts);
    EXPECT_EQ(again.create({u"Aufträge"_s}).status, BackupStatus::success);
}

} // namespace
