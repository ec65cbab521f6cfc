/*
 * Moves a shop from a server on the embedded store to one on Postgres by running the real server
 * executable twice, once to export into a folder and once to import from it. The fixture seeds the
 * source with documents, staff, files, counters and a mail password, and keeps what it uploaded
 * for later comparison. The test then reads both servers through their storage and over HTTP and
 * expects equal answers, and finally repeats the import to see it refused. The fixture does
 * nothing when Postgres is not ready, so a test has to ask ready() first.
 */
#include "support/postgres_test.h"
#include "support/raw_http.h"
#include "support/test_server.h"

#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "server/functions/project_functions.h"
#include "server/server_app.h"
#include "server/shared_database.h"
#include "server/storage/side_table.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace corvalind::testing {
namespace {

using server::CorvalindServer;

// More jobs than customers, so the customer ids wrap around: jobs 250 to 299 belong to customers 0
// to 49 again.
constexpr int kJobs = 300;
constexpr int kCustomers = 250;
// The number of the last seeded job and also the stored counter, so the first number reserved
// after the move must be 120346.
constexpr qint64 kLastJobNumber = 120'345;

struct Staff
{
    QString email;
    QString password;
    bool admin = false;
};

const std::vector<Staff> kStaff = {
    {QStringLiteral("vera@werkstatt.example"), QStringLiteral("vera-geheim-1"), true},
    {QStringLiteral("jonas@werkstatt.example"), QStringLiteral("jonas-geheim-2"), false}};

// A file of the shop: where the test put it and what it holds.
struct PlacedFile
{
    const char *bucket;
    QString id;
    QByteArray bytes;
};

// Every document of a shop as its server's store reads it, each as its JSON text, by database and collection:
// the shop's database whole, and of the main database what names the shop's database.
std::map<std::string, std::vector<QByteArray>> shopDocuments(CorvalindServer &backend, const QString &databaseId)
{
    const server::ProjectSchema &schema = server::ProjectSchema::bundled();
    std::map<std::string, std::vector<QByteArray>> documents;
    auto read = [&](const server::DatabaseInfo &database, const server::Collection *collection,
                    const QStringList &queries) {
        server::CompiledQuery query = server::compileQueries(*collection, queries);
        // Above the 300 jobs, the largest collection seeded here, so a read that stops at the
        // limit still covers them. Keep it above kJobs.
        query.limit = 500;
        // Indexing creates the entry even when a collection turns out empty, so two reads of the
        // same schema have the same keys and the test can look up each one with at().
        std::vector<QByteArray> &texts = documents[database.id + "/" + collection->id];
        backend.storage().forEach(database, *collection, query, [&texts](Json &document) {
            texts.push_back(dumpJson(document));
            return true;
        });
    };
    // A server that does not have the shop yields an empty map, not an error, so callers should
    // check the count before they compare.
    const std::optional<server::DatabaseInfo> shopDatabase = backend.storage().database(databaseId.toStdString());
    if (!shopDatabase)
        return documents;
    // Narrows the main database, which holds documents of other shops too, to those whose
    // storeSpecificDatabase is this shop's.
    const QString namesShop = QString::fromUtf8(dumpJson(
        Json{{"method", "equal"}, {"attribute", "storeSpecificDatabase"}, {"values", {databaseId.toStdString()}}}));
    const server::DatabaseInfo main{backend_ids::database::kMain, backend_ids::database::kMain, {}};
    for (const server::Collection *collection : schema.collectionsOf(backend_ids::database::kMain))
        read(main, collection, {namesShop});
    // The schema lists a shop's collections under the template's id, while the documents are read
    // from the database that bears the shop's own id.
    for (const server::Collection *collection : schema.collectionsOf(server::ProjectSchema::storeTemplateId))
        read(*shopDatabase, collection, {});
    return documents;
}

// The first document of a collection the two reads differ in, both texts; empty when they agree.
std::string firstDifference(const std::vector<QByteArray> &expected, const std::vector<QByteArray> &found)
{
    // Runs to the longer of the two lists, so a missing or surplus document counts as a
    // difference: with three expected and two found, document 2 is reported as found "(none)".
    // Documents are paired by position, so a changed order shows as well.
    for (std::size_t i = 0; i < std::max(expected.size(), found.size()); ++i) {
        const QByteArray want = i < expected.size() ? expected[i] : QByteArray("(none)");
        const QByteArray got = i < found.size() ? found[i] : QByteArray("(none)");
        if (want != got)
            return "document " + std::to_string(i) + ": expected " + want.toStdString() + ", found " +
                got.toStdString();
    }
    return {};
}

qint64 documentCount(const std::map<std::string, std::vector<QByteArray>> &documents)
{
    qint64 count = 0;
    for (const auto &[collection, texts] : documents)
        count += qint64(texts.size());
    return count;
}

// The mail password lives in a table of its own and not in a document, so shopDocuments() does not
// see it and it needs this separate read.
std::vector<QStringList> mailPasswords(CorvalindServer &backend, const QString &storeId)
{
    return server::side_table::rows(backend.storage(),
                                    "SELECT store_id, host, user_name, password FROM store_mail_passwords WHERE "
                                    "store_id = ?",
                                    {storeId}, 4);
}

// Runs the server executable as an administrator would, to its end however long a large shop takes; its exit code
// (-1 when it crashed), and what it wrote to either stream.
std::pair<int, QString> runServer(const QStringList &arguments)
{
    QProcess process;
    // Both streams end up in one text, so a search for a secret covers error output as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CORVALIND_SERVER_EXE), arguments);
    // Ends the program's input at once, so a read from it meets the end instead of blocking the
    // wait below, which has no timeout.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromUtf8(process.readAll())};
}

// Only the nine permission bits, so a regular file with mode 0100600 gives 0600. A path that
// cannot be read gives 0, which matches none of the modes expected in the test.
unsigned modeOf(const QString &path)
{
    // The word struct is needed, since a function of the same name hides the type.
    struct stat status
    { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

QStringList entriesOf(const QString &folder)
{
    // Files only and sorted by name, so two listings of an unchanged folder compare equal.
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// A shop of a few hundred jobs and customers on the embedded store, with staff, files, counters and the secrets kept
// beside its documents, beside a second shop that stays; moved onto a server of a chain with the commands the
// server's README gives.
class ShopMoveTest : public PostgresTest
{
protected:
    // The order matters: staff, documents, keys and files all refer to m_shop, so the shop is made
    // first. When Postgres is not ready, this returns early and m_target stays null.
    void SetUp() override
    {
        PostgresTest::SetUp();
        if (!ready())
            return;
        m_target = std::make_unique<TestServer>(TestStore::Postgres);
        m_shop = m_source.createShop(QStringLiteral("Reparatur Nord"), QStringLiteral("inhaber@nord.example"),
                                     QStringLiteral("inhaber-geheim"));
        m_otherShop = m_source.createShop(QStringLiteral("Reparatur Süd"), QStringLiteral("inhaber@sued.example"),
                                          QStringLiteral("inhaber-geheim"));
        for (const Staff &staff : kStaff)
            m_source.createStaff(m_shop, staff.email, staff.password, staff.email.section(u'@', 0, 0), staff.admin);
        seedDocuments();
        // The job counter matches the highest seeded job number. It is written directly because
        // the jobs are created in the store and do not draw their numbers from it.
        m_source.writeStoreKeys(m_shop, Json{{"jobNumber", kLastJobNumber}, {"invoiceNumber", 1'200'077}});
        server::side_table::run(m_source.backend().storage(),
                                "INSERT INTO store_mail_passwords (store_id, host, user_name, password) VALUES (?, ?, "
                                "?, ?)",
                                {m_shop.storeId, QStringLiteral("smtp.nord.example"), QStringLiteral("post"),
                                 QStringLiteral("smtp-geheim")});
        seedFiles();
    }

    // Writes straight into the store instead of over HTTP, giving every document the permissions
    // of the shop's team. The shop's database must exist already, as the lookups are dereferenced
    // unchecked.
    void seedDocuments()
    {
        server::DocumentStorage &store = m_source.backend().storage();
        const server::DatabaseInfo database = *store.database(m_shop.databaseId.toStdString());
        const Json permissions = server::teamPermissions(m_shop.teamId);
        auto add = [&](const char *collectionId, const std::string &id, const Json &data) {
            const server::Collection &collection = *store.collection(database, collectionId);
            store.create(database, collection, QString::fromStdString(id), data, permissions);
        };
        // Numbers are stored as text and run from 23001 to 23250.
        for (int i = 0; i < kCustomers; ++i)
            add(backend_ids::collection::kCustomersAndSuppliers, "kunde" + std::to_string(i),
                Json{{"number", std::to_string(23'001 + i)},
                     {"firm", "Kundin " + std::to_string(i)},
                     {"email", "kundin" + std::to_string(i) + "@nord.example"}});
        // Numbers run up to the counter: job 0 gets 120345 - 300 + 1 = 120046 and job 299 gets
        // 120345. Every tenth job is archived, 30 in all, so the move has to carry both kinds.
        for (int i = 0; i < kJobs; ++i)
            add(backend_ids::collection::kJobs, "auftrag" + std::to_string(i),
                Json{{"number", std::to_string(kLastJobNumber - kJobs + 1 + i)},
                     {"manufacturer", "Fernwerk"},
                     {"customerID", "kunde" + std::to_string(i % kCustomers)},
                     {"error", Json::array({"Display"})},
                     {"archived", i % 10 == 0}});
        add(backend_ids::collection::kTaxRates, "steuer19", Json{{"tax", 19.0}});
        add(backend_ids::collection::kTaxRates, "steuer7", Json{{"tax", 7.0}});
        add(backend_ids::collection::kEmailTemplates, "vorlage1",
            Json{{"subject", "Abholbereit"}, {"content", "Ihr Gerät ist fertig."}});
        add(backend_ids::collection::kBlockedStatuses, "gesperrt1", Json{{"user_id", "jonas"}});
        add(backend_ids::collection::kBranches, "filiale1", Json{{"number", 1}, {"name", "Hauptgeschäft"}});
        // Times of long ago, and a document only its team's administrators may change: a move keeps both.
        const server::Collection &jobs = *store.collection(database, backend_ids::collection::kJobs);
        // Each time is given as text and as milliseconds since 1970, and the two name the same
        // moment: 05:06:07.089 on 4 March 2021 is 1614834367089. Change them together.
        store.setTimes(database, jobs, QStringLiteral("auftrag0"),
                       {server::StoredTime{"2021-03-04T05:06:07.089+00:00", 1'614'834'367'089},
                        server::StoredTime{"2022-01-02T03:04:05.006+00:00", 1'641'092'645'006}});
        // The empty object passes no new field values; the call is there for the permission list.
        // It uses another job than the one with the old times, so each special case stands alone.
        store.update(database, jobs, QStringLiteral("auftrag1"), Json::object(),
                     Json::array({QStringLiteral("read(\"team:%1\")").arg(m_shop.teamId).toStdString(),
                                  QStringLiteral("update(\"team:%1/admin\")").arg(m_shop.teamId).toStdString()}));
    }

    // Files go through the HTTP upload as the owner, so the source server stores them as it would
    // any client's. A failed ASSERT leaves only this function, but as a fatal failure during SetUp
    // it also keeps the test body from running.
    void seedFiles()
    {
        RawHttp http(m_source);
        const QString owner = http.signIn(m_shop.ownerEmail, m_shop.ownerPassword);
        ASSERT_FALSE(owner.isEmpty());
        // The contents start with PNG, PDF or JPEG signatures and go on with plain letters, zero
        // bytes or 0xFF bytes. A copy that stopped at a zero byte or passed the data through text
        // would change them.
        const std::vector<std::pair<const char *, QByteArray>> contents = {
            {backend_ids::bucket::kLogo, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'L')},
            {backend_ids::bucket::kLetterPaper, QByteArray("%PDF-1.4\n") + QByteArray(5000, 'B')},
            {backend_ids::bucket::kSignatures, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(700, '\0')},
            {backend_ids::bucket::kDeliveryNotes, QByteArray("%PDF-1.4\n") + QByteArray(256, '\xff')},
            {backend_ids::bucket::kHistoryImages, QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(9000, 'J')},
        };
        for (const auto &[bucket, bytes] : contents) {
            const RawReply reply = uploadFile(http, m_source.projectId(),
                                              {owner, QLatin1String(bucket), QStringLiteral("datei.bin")}, bytes);
            ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
            // The server chose the id, so it is kept here: the same id must lead to the same bytes
            // on the target.
            m_files.push_back({bucket, QString::fromStdString(reply.json().value("$id", std::string())), bytes});
        }
    }

    // Runs the server executable as an administrator would; its exit code, and what it wrote to either stream.
    static std::pair<int, QString> administer(const QStringList &arguments) { return runServer(arguments); }

    std::pair<int, QString> exportShop() const
    {
        // Reads the source's data folder from a second process while the source server object is
        // still alive in the test.
        return administer({QStringLiteral("--data"), m_source.dataFolder(), QStringLiteral("export-shop"),
                           QStringLiteral("--store-number"), m_shop.storeNumber, QStringLiteral("--to"), exported()});
    }

    std::pair<int, QString> importShop()
    {
        // The database address and contents folder are those of the target server, which keeps
        // running, so the test can read the imported shop through it without a restart. The data
        // folder is a separate, empty one.
        return administer({QStringLiteral("--data"), m_chainData.path(), QStringLiteral("--database"),
                           m_target->backend().shared().uri(), QStringLiteral("--files"),
                           m_target->backend().contentsFolder(), QStringLiteral("import-shop"),
                           QStringLiteral("--from"), exported()});
    }

    // Only the parent folder exists beforehand. The export command makes this one, which is why
    // its mode can be tested.
    QString exported() const { return m_moveFolder.filePath(QStringLiteral("nord")); }

    // The file's metadata as the owner reads it, and its contents.
    static std::pair<Json, QByteArray> fileOf(RawHttp &http, const QString &session, const PlacedFile &file)
    {
        const QString path = QStringLiteral("/storage/buckets/%1/files/%2").arg(QLatin1String(file.bucket), file.id);
        return {http.call("GET", path, session).json(),
                http.call("GET", path + QStringLiteral("/download"), session).body};
    }

    TestServer m_source{TestStore::Embedded};
    // A pointer, because this server can be made only once Postgres is known to be ready.
    std::unique_ptr<TestServer> m_target;
    QTemporaryDir m_moveFolder;
    QTemporaryDir m_chainData;
    TestShop m_shop;
    TestShop m_otherShop;
    std::vector<PlacedFile> m_files;
};

TEST_F(ShopMoveTest, TheWholeShopMovesOntoAChainAndASecondMoveIsRefused)
{
    if (!ready())
        return;
    const auto before = shopDocuments(m_source.backend(), m_shop.databaseId);
    // Guards the comparisons below: two empty reads would agree with each other and prove nothing.
    ASSERT_GE(documentCount(before), kJobs + kCustomers);

    const auto [exportCode, exportOutput] = exportShop();
    ASSERT_EQ(exportCode, 0) << exportOutput.toStdString();
    // The export holds password hashes and secrets: its owner's only, and none of them on the terminal.
    EXPECT_EQ(modeOf(exported()), 0700u);
    EXPECT_EQ(modeOf(QDir(exported()).filePath(QStringLiteral("shop.json"))), 0600u);
    EXPECT_EQ(modeOf(QDir(exported()).filePath(QStringLiteral("files/0"))), 0600u);
    // Encoded Argon2 hashes carry the algorithm's name, so this word in the output would betray a
    // printed password hash.
    EXPECT_FALSE(exportOutput.contains(QStringLiteral("argon2"))) << exportOutput.toStdString();
    EXPECT_FALSE(exportOutput.contains(QStringLiteral("smtp-geheim")));

    const auto [importCode, importOutput] = importShop();
    ASSERT_EQ(importCode, 0) << importOutput.toStdString();
    EXPECT_FALSE(importOutput.contains(QStringLiteral("argon2"))) << importOutput.toStdString();

    // Every document field by field, with its id, times and permissions; the shop that stayed did not travel.
    const auto moved = shopDocuments(m_target->backend(), m_shop.databaseId);
    // The loop below walks only the collections of the first read, so the total is what reveals
    // documents in a collection that read did not have.
    EXPECT_EQ(documentCount(moved), documentCount(before));
    for (const auto &[collection, texts] : before)
        EXPECT_EQ(firstDifference(texts, moved.at(collection)), "") << collection;
    EXPECT_FALSE(m_target->backend().storage().database(m_otherShop.databaseId.toStdString()));
    EXPECT_EQ(mailPasswords(m_target->backend(), m_shop.storeId), mailPasswords(m_source.backend(), m_shop.storeId));

    // The staff sign in with their old passwords and keep their ids and rights; the files are byte-equal.
    RawHttp sourceHttp(m_source);
    RawHttp targetHttp(*m_target);
    const QString sourceOwner = sourceHttp.signIn(m_shop.ownerEmail, m_shop.ownerPassword);
    const QString targetOwner = targetHttp.signIn(m_shop.ownerEmail, m_shop.ownerPassword);
    ASSERT_FALSE(targetOwner.isEmpty());
    for (const Staff &staff : kStaff) {
        const QString session = targetHttp.signIn(staff.email, staff.password);
        ASSERT_FALSE(session.isEmpty()) << staff.email.toStdString();
        // The same person signs in on each server separately, and both must report the same
        // account id.
        EXPECT_EQ(targetHttp.call("GET", QStringLiteral("/account"), session).json().value("$id", std::string()),
                  sourceHttp.call("GET", QStringLiteral("/account"), sourceHttp.signIn(staff.email, staff.password))
                      .json()
                      .value("$id", std::string()));
    }
    const QString teamPath = QStringLiteral("/teams/%1/memberships").arg(m_shop.teamId);
    EXPECT_EQ(targetHttp.call("GET", teamPath, targetOwner).json(),
              sourceHttp.call("GET", teamPath, sourceOwner).json());
    for (const PlacedFile &file : m_files) {
        const auto [targetMeta, targetBytes] = fileOf(targetHttp, targetOwner, file);
        // Compared with the bytes uploaded at the start and not with a download from the source,
        // so a fault common to both servers would still show.
        EXPECT_EQ(targetBytes, file.bytes) << file.bucket;
        EXPECT_EQ(targetMeta, fileOf(sourceHttp, sourceOwner, file).first) << file.bucket;
    }

    // The next job number follows the old shop's last one.
    const RawReply number = targetHttp.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(server::functions::kBackOfficeId)),
        targetOwner,
        Json{
            {"body",
             dumpJson(
                 Json{{"action", "reserveNumber"}, {"counter", "jobNumber"}, {"storeID", m_shop.storeId.toStdString()}})
                 .toStdString()}});
    ASSERT_EQ(number.status, 201) << number.body.toStdString();
    // The function's answer is JSON text inside a JSON reply, so it is parsed a second time. The
    // default of 0 makes a missing number fail the check.
    EXPECT_EQ(parseJson(QByteArray::fromStdString(number.json().value("responseBody", std::string())))
                  .value("number", qint64(0)),
              kLastJobNumber + 1);

    // A second move into the same chain is refused and changes nothing there.
    const auto afterMove = shopDocuments(m_target->backend(), m_shop.databaseId);
    const QStringList contents = entriesOf(m_target->backend().contentsFolder());
    const auto [againCode, againOutput] = importShop();
    // Exactly 1, an orderly refusal: runServer() reports a crash as -1, which would fail here.
    EXPECT_EQ(againCode, 1);
    EXPECT_TRUE(againOutput.contains(QStringLiteral("on the target already"))) << againOutput.toStdString();
    EXPECT_TRUE(shopDocuments(m_target->backend(), m_shop.databaseId) == afterMove);
    EXPECT_EQ(entriesOf(m_target->backend().contentsFolder()), contents);
    EXPECT_FALSE(targetHttp.signIn(kStaff.front().email, kStaff.front().password).isEmpty());
}

} // namespace
} // namespace corvalind::testing
