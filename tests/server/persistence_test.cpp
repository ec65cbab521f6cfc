/*
 * Checks what outlives a server and what a change leaves behind: documents, files and sessions
 * after a restart or a kill, the documents a new shop starts with, sessions after a password
 * reset, and the events of committed changes. Most tests talk over HTTP to the in-process server
 * of a World and reach into its backend where a route would not do. The kill test runs the real
 * executable on a temporary folder instead, since only a separate process can be killed without
 * taking the test along.
 */
#include "world.h"

#include "support/server_process.h"

#include "corvalind/backend_ids.h"
#include "server/admin/admin_cli.h"
#include "server/server_app.h"
#include "server/services/change_hub.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// Writes a document and a file, restarts the server and reads both back with the session from
// before, so a lost session fails the test just as lost data does.
TEST(Persistence, RestartKeepsDocumentsFilesAndSessions)
{
    World world;
    const QString jobs = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kJobs));
    const RawReply job = world.http.call("POST", jobs, world.workerA,
                                         Json{{"documentId", "auftrag-1"}, {"data", {{"modell", "Bleibt"}}}});
    ASSERT_EQ(job.status, 201);
    const RawReply file = world.upload(world.workerA, QLatin1String(World::kLogoBucket), QStringLiteral("logo.png"),
                                       "bleibt auch");
    ASSERT_EQ(file.status, 201);
    const quint16 port = world.server.port();

    world.server.restart();

    // The same HTTP client goes on after the restart without being told a new address, so the
    // server has to come back on its old port.
    EXPECT_EQ(world.server.port(), port);
    const RawReply again = world.http.call("GET", jobs + QStringLiteral("/auftrag-1"), world.workerA);
    ASSERT_EQ(again.status, 200) << "the session survived the restart";
    EXPECT_EQ(again.json()["modell"], "Bleibt");
    // An equal creation time shows that the stored document came back, not one made anew with the
    // same content.
    EXPECT_EQ(again.json()["$createdAt"], job.json()["$createdAt"]);
    const QString download = QStringLiteral("/storage/buckets/%1/files/%2/download")
                                 .arg(QLatin1String(World::kLogoBucket),
                                      toQString(file.json()["$id"].get<std::string>()));
    EXPECT_EQ(world.http.call("GET", download, world.workerA).body, "bleibt auch");
}

// Runs one admin command of the real executable against a data folder, password on stdin.
QString runAdmin(const QString &folder, const QStringList &arguments, const QByteArray &input = {},
                 int *exitCode = nullptr)
{
    // The data folder goes before the command and its own options. The program's output is
    // returned, and callers search it for what the command reported.
    return runProgram(QStringLiteral(CORVALIND_SERVER_EXE), QStringList{QStringLiteral("--data"), folder} + arguments,
                      input, exitCode);
}

// Sets up a shop through the admin command, writes to it through one server process, kills that
// process and counts the documents through a second one on the same folder. The remaining admin
// commands then run on that folder.
TEST(Persistence, KilledProcessLosesNoCommittedWrite)
{
    QTemporaryDir folder;
    // Starts at a value that is not success, so an exit code that was never filled in cannot pass
    // for 0.
    int exitCode = -1;
    const QString created = runAdmin(folder.path(),
                                     {QStringLiteral("create-shop"), QStringLiteral("--name"),
                                      QStringLiteral("Kiosk Köln"), QStringLiteral("--email"),
                                      QStringLiteral("koeln@example.com")},
                                     "koeln-pass-1\n", &exitCode);
    ASSERT_EQ(exitCode, 0) << created.toStdString();
    // Without a match captured(1) is empty, so the assertion below stops the test with the
    // command's output instead of letting it go on with a broken path.
    const QString databaseId = QRegularExpression(QStringLiteral("database id: +(\\S+)")).match(created).captured(1);
    ASSERT_FALSE(databaseId.isEmpty()) << created.toStdString();

    // Port 0 lets the system pick a free port. The second process may get another one, which is
    // why each process has its own RawHttp.
    const QStringList arguments{QStringLiteral("--data"), folder.path(), QStringLiteral("--port"), QStringLiteral("0")};
    const QString project = QString::fromLatin1(backend_ids::kProject);
    const QString jobs = World::documentsPath(databaseId, QLatin1String(World::kJobs));
    QString session;
    {
        // The scope ends the first process object before the second server opens the same folder;
        // only the session string is carried over.
        ServerProcess first(QStringLiteral(CORVALIND_SERVER_EXE), arguments);
        RawHttp http(first.endpoint(), project);
        session = http.signIn(QStringLiteral("koeln@example.com"), QStringLiteral("koeln-pass-1"));
        ASSERT_FALSE(session.isEmpty());
        // Each of the 20 writes is answered with 201 before the kill, so the server has confirmed
        // all of them and none may be missing later.
        for (int i = 0; i < 20; ++i) {
            const RawReply createdJob = http.call(
                "POST", jobs, session, Json{{"documentId", "unique()"}, {"data", {{"number", std::to_string(i)}}}});
            ASSERT_EQ(createdJob.status, 201);
        }
        first.kill();
    }

    ServerProcess second(QStringLiteral(CORVALIND_SERVER_EXE), arguments);
    RawHttp http(second.endpoint(), project);
    // The limit of 1 keeps the page short, while the total still counts every match: one document
    // is returned and the total has to be 20. The session made by the killed process is used here
    // too.
    const RawReply listed = http.call("GET", jobs + RawHttp::queryString({Json{{"method", "limit"}, {"values", {1}}}}),
                                      session);
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.json()["total"], 20);
    second.kill();

    // The other admin commands on the same folder.
    EXPECT_TRUE(runAdmin(folder.path(), {QStringLiteral("list-shops")}).contains(QStringLiteral("Kiosk Köln")));
    EXPECT_TRUE(
        runAdmin(folder.path(),
                 {QStringLiteral("reset-password"), QStringLiteral("--email"), QStringLiteral("KOELN@example.com")},
                 "neues-pass-1\n", &exitCode)
            .contains(QStringLiteral("changed")));
    EXPECT_EQ(exitCode, 0);
    // An address without an account has to end in exit code 1. The password is a valid one, so the
    // address alone can be the cause.
    runAdmin(folder.path(),
             {QStringLiteral("reset-password"), QStringLiteral("--email"), QStringLiteral("niemand@example.com")},
             "neues-pass-1\n", &exitCode);
    EXPECT_EQ(exitCode, 1);
    // Here the address exists and "kurz" has four characters, so the refusal can only come from
    // the password's length.
    runAdmin(folder.path(),
             {QStringLiteral("reset-password"), QStringLiteral("--email"), QStringLiteral("koeln@example.com")},
             "kurz\n", &exitCode);
    EXPECT_EQ(exitCode, 1) << "passwords under 8 characters are refused";
}

// Resets the password in the backend of the running server. The session opened before must then be
// refused with 401, the old password must no longer sign in, and the new one must.
TEST(Persistence, ResetPasswordEndsOldSessions)
{
    World world;
    server::CorvalindServer &backend = world.server.backend();
    EXPECT_TRUE(
        backend.provisioning().resetPassword(QStringLiteral("werker@example.com"), QStringLiteral("ganz-neu-1")));
    EXPECT_EQ(world.http.call("GET", QStringLiteral("/account"), world.workerA).status, 401);
    EXPECT_TRUE(world.http.signIn(QStringLiteral("werker@example.com"), QStringLiteral("werker-pass")).isEmpty());
    EXPECT_FALSE(world.http.signIn(QStringLiteral("werker@example.com"), QStringLiteral("ganz-neu-1")).isEmpty());
}

// Reads a freshly provisioned shop over HTTP with its worker's session, so the values are checked
// as a client receives them and the worker's right to read them is checked as well.
TEST(Provisioning, NewShopHasEveryRequiredStoreKeyCountersAndStatuses)
{
    World world;
    const Json store = world.http
                           .call("GET",
                                 World::documentsPath(QLatin1String(World::kMainDatabase),
                                                      QLatin1String(World::kStores)) +
                                     u'/' + world.shopA.storeId,
                                 world.workerA)
                           .json();
    // Only the type is checked here, so an empty string passes, as addCustomerPin does below; a
    // missing key or a null fails.
    for (const char *key : {"storeName", "street", "plz", "city", "telephoneNumber", "email", "appColor",
                            "secondaryColor", "teamID", "storeSpecificDatabase", "addCustomerPin"})
        EXPECT_TRUE(store[key].is_string()) << key;
    EXPECT_EQ(store["storeNumber"], world.shopA.storeNumber.toLongLong());
    // The World's two shops have to get consecutive store numbers.
    EXPECT_EQ(world.shopB.storeNumber.toLongLong(), world.shopA.storeNumber.toLongLong() + 1);
    EXPECT_EQ(store["userProfilePics"], Json::array());
    EXPECT_EQ(store["FirstTime"], true);
    EXPECT_EQ(store["jobNumber"], 120000);
    EXPECT_EQ(store["customerNumber"], 23000);
    EXPECT_EQ(store["deliveryNumber"], 69999);
    EXPECT_EQ(store["invoiceNumber"], 1200000);
    // The kiosk exit PIN is the shop's to set, when it first opens a customer mode.
    EXPECT_EQ(store["addCustomerPin"], "");
    // Made in the present layout: nothing awaits the migration.
    EXPECT_EQ(store["2Ready"], true);

    const Json statuses = world.http
                              .call("GET",
                                    World::documentsPath(world.shopA.databaseId,
                                                         QString::fromLatin1(backend_ids::collection::kStatuses)),
                                    world.workerA)
                              .json();
    // A set, because the order of the statuses does not matter and several may share a type. Types
    // 1, 5 and 6 have to be among them; further ones are allowed.
    std::set<int> types;
    for (const auto &status : statuses["documents"])
        types.insert(status["type"].get<int>());
    EXPECT_TRUE(types.count(1) && types.count(5) && types.count(6)) << statuses.dump();

    const Json version = world.http
                             .call("GET",
                                   World::documentsPath(QLatin1String(World::kTemplateDatabase),
                                                        QLatin1String(World::kPublishedVersion)) +
                                       QStringLiteral("/65592ea56acbac9dfe19"),
                                   world.workerA)
                             .json();
    EXPECT_TRUE(version["version"].is_string());
    EXPECT_EQ(version["windows"], true);
}

// Sends five requests and expects three events. The create with a number as its name and the
// second delete of the same document change nothing, so neither may publish.
TEST(ChangeHub, PublishesCommittedChangesOnly)
{
    World world;
    std::vector<server::ChangeEvent> events;
    world.server.backend().changes().subscribe([&](const server::ChangeEvent &event) { events.push_back(event); });
    const QString conditions = World::documentsPath(world.shopA.databaseId, QLatin1String(World::kConditions));
    world.http.call("POST", conditions, world.workerA,
                    Json{{"documentId", "kratzer"}, {"data", {{"name", "Kratzer"}, {"index", 1}}}});
    world.http.call("POST", conditions, world.workerA, Json{{"documentId", "kaputt"}, {"data", {{"name", 5}}}});
    world.http.call("PATCH", conditions + QStringLiteral("/kratzer"), world.workerA, Json{{"data", {{"index", 2}}}});
    world.http.call("DELETE", conditions + QStringLiteral("/kratzer"), world.workerA);
    world.http.call("DELETE", conditions + QStringLiteral("/kratzer"), world.workerA);

    // Stops the test on a wrong count, since the checks below index the first three events.
    ASSERT_EQ(events.size(), 3u);
    using Kind = server::ChangeEvent::Kind;
    EXPECT_EQ(events[0].kind, Kind::Create);
    EXPECT_EQ(events[1].kind, Kind::Update);
    EXPECT_EQ(events[2].kind, Kind::Delete);
    for (const auto &event : events) {
        EXPECT_EQ(event.databaseId, world.shopA.databaseId.toStdString());
        EXPECT_EQ(event.collectionId, World::kConditions);
        EXPECT_EQ(event.documentId, "kratzer");
        EXPECT_EQ(event.readTeams, QStringList{world.shopA.teamId});
    }
    // The index was created as 1 and patched to 2, so the delete event has to show 2.
    EXPECT_EQ(events[2].document["index"], 2) << "a delete carries the last state";
}

} // namespace
} // namespace corvalind::testing
