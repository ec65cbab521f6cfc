// A backup of a shop past the service's 5,000 (its cap on offsets and totals) holds every document.

#include "world.h"

#include "server/functions/project_functions.h"
#include "server/server_app.h"
#include "server/storage/document_storage.h"

#include <gtest/gtest.h>

#include <set>

namespace corvalind::testing {
namespace {

// Writes the customers into the store, has the export function build the package over HTTP as the
// owner, downloads the file it names and compares the ids in it with those written.
TEST(BackupScale, ABackupOfMoreThanFiveThousandCustomersHoldsEachOnce)
{
    World world;
    constexpr int kCustomers = 5234;
    // Written straight into the store in one transaction: the backup reads them as any other.
    server::DocumentStorage &store = world.server.backend().storage();
    const auto database = store.database(world.shopA.databaseId.toStdString());
    ASSERT_TRUE(database);
    const server::Collection *customers = store.collection(*database, backend_ids::collection::kCustomersAndSuppliers);
    ASSERT_NE(customers, nullptr);
    std::vector<Json> data;
    // documents holds pointers to the elements of data, so data must not reallocate while it
    // grows; without this reserve the earlier pointers would dangle by the time createMany() reads
    // them.
    data.reserve(kCustomers);
    std::vector<server::NewDocument> documents;
    std::set<std::string> written;
    for (int i = 0; i < kCustomers; ++i) {
        // Every tenth shares its number and name with the one before: nothing but the id tells them apart.
        const int shown = i - (i % 10 == 9 ? 1 : 0);
        data.push_back(Json{{"number", std::to_string(shown)}, {"lastName", "Kunde " + std::to_string(shown)}});
        const QString id = QStringLiteral("kunde%1").arg(i);
        documents.push_back({id, &data.back()});
        written.insert(id.toStdString());
    }
    Json permissions = Json::array();
    for (const char *right : {"read", "update", "delete"})
        permissions.push_back(std::string(right) + "(\"team:" + world.shopA.teamId.toStdString() + "\")");
    store.createMany(*database, *customers, documents, permissions);

    const Json body{{"exportBackup", true}, {"storeID", world.shopA.storeId.toStdString()}, {"keys", {"customers"}}};
    // With async false the reply already carries the function's result. responseBody is itself
    // JSON text inside the JSON reply, so it is parsed a second time.
    const RawReply run = world.http.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(server::functions::kRecordPackagesId)),
        world.ownerA, Json{{"body", dumpJsonString(body).toStdString()}, {"async", false}});
    ASSERT_EQ(run.status, 201) << run.body.toStdString();
    const Json answer = parseJson(QByteArray::fromStdString(run.json()["responseBody"].get<std::string>()));
    ASSERT_TRUE(answer.contains("fileID")) << answer.dump();

    const RawReply file = world.http.call(
        "GET",
        QStringLiteral("/storage/buckets/%1/files/%2/download")
            .arg(QLatin1String(World::kPackagesBucket), toQString(answer["fileID"].get<std::string>())),
        world.ownerA);
    ASSERT_EQ(file.status, 200) << file.body.left(300).toStdString();
    const Json package = parseJson(file.body);
    ASSERT_TRUE(package["customers"].is_array());
    // A multiset keeps repeated ids, so the size shows a customer exported twice. The set
    // comparison after it is needed as well: one customer missing and another doubled would still
    // give 5,234.
    std::multiset<std::string> backedUp;
    for (const Json &customer : package["customers"])
        backedUp.insert(customer["$id"].get<std::string>());
    EXPECT_EQ(backedUp.size(), std::size_t(kCustomers));
    EXPECT_EQ(std::set<std::string>(backedUp.begin(), backedUp.end()), written);
}

} // namespace
} // namespace corvalind::testing
