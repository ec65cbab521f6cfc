#include "world.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

struct Expect
{
    int status;
    std::string type = {};
};

// One request, sent by a guest, by the owner of the other shop and by a worker of shop A. `secret` is a text
// of shop A: the worker sees it in a successful answer, the others never see it.
struct Scenario
{
    const char *name;
    QByteArray method;
    std::function<QString(World &)> path;
    std::function<Json(World &)> body;
    Expect guest;
    Expect other;
    Expect member;
    std::function<QString(World &)> secret = {};
};

void PrintTo(const Scenario &value, std::ostream *out) { *out << value.name; }

constexpr const char *secretModel = "Nord-Geheimnis-Modell";

class AccessTest : public ::testing::TestWithParam<Scenario>
{
public:
    static void SetUpTestSuite()
    {
        world = new World;
        const RawReply job = world->http.call("POST", World::documentsPath(world->shopA.databaseId, QLatin1String(World::jobs)),
                                              world->ownerA, Json{{"documentId", "unique()"}, {"data", {{"modell", secretModel}}}});
        jobId = toQString(job.json()["$id"].get<std::string>());
        const RawReply file = world->upload(world->ownerA, QLatin1String(World::logoBucket), QStringLiteral("logo.png"),
                                            QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(secretModel));
        fileId = toQString(file.json()["$id"].get<std::string>());
    }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }

    static World *world;
    static QString jobId;
    static QString fileId;
};

World *AccessTest::world = nullptr;
QString AccessTest::jobId;
QString AccessTest::fileId;

QString jobsOfA(World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::jobs)); }
QString storesPath() { return World::documentsPath(QLatin1String(World::mainDatabase), QLatin1String(World::stores)); }
QString storeOfA(World &w) { return storesPath() + u'/' + w.shopA.storeId; }
QString fileOfA(World &, const char *suffix)
{
    return QStringLiteral("/storage/buckets/%1/files/%2%3").arg(QLatin1String(World::logoBucket), AccessTest::fileId, QLatin1String(suffix));
}
QString freshConditionOfA(World &w)
{
    const RawReply created = w.http.call("POST", World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)), w.ownerA,
                                         Json{{"documentId", "unique()"}, {"data", {{"name", "Kratzer"}, {"index", 1}}}});
    return World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)) + u'/'
           + toQString(created.json()["$id"].get<std::string>());
}
Json noBody(World &) { return nullptr; }
QString secretText(World &) { return QLatin1String(secretModel); }
QString storeIdOfA(World &w) { return w.shopA.storeId; }

const Expect guestDenied{401, "user_unauthorized"};
const Expect databaseHidden{404, "database_not_found"};

const Scenario scenarios[] = {
    {"ListJobs", "GET", jobsOfA, noBody, guestDenied, databaseHidden, {200}, secretText},
    {"GetJob", "GET", [](World &w) { return jobsOfA(w) + u'/' + AccessTest::jobId; }, noBody, guestDenied, databaseHidden, {200}, secretText},
    {"CreateCondition", "POST", [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)); },
     [](World &) { return Json{{"documentId", "unique()"}, {"data", {{"name", "Displaybruch"}, {"index", 2}}}}; },
     guestDenied, databaseHidden, {201}},
    {"UpdateJob", "PATCH", [](World &w) { return jobsOfA(w) + u'/' + AccessTest::jobId; },
     [](World &) { return Json{{"data", {{"color", "schwarz"}}}}; }, guestDenied, databaseHidden, {200}, secretText},
    {"DeleteCondition", "DELETE", freshConditionOfA, noBody, guestDenied, databaseHidden, {204}},
    {"UnknownCollection", "GET", [](World &w) { return World::documentsPath(w.shopA.databaseId, QStringLiteral("nope")); }, noBody,
     guestDenied, databaseHidden, {404, "collection_not_found"}},
    {"ListStores", "GET", [](World &) { return storesPath(); }, noBody, guestDenied, {200}, {200}, storeIdOfA},
    {"GetOwnStore", "GET", storeOfA, noBody, guestDenied, {404, "document_not_found"}, {200}, storeIdOfA},
    {"RenameStore", "PATCH", storeOfA, [](World &) { return Json{{"data", {{"storeName", "Reparatur Nord"}}}}; },
     guestDenied, {404, "document_not_found"}, {200}, storeIdOfA},
    {"MoveStoreToAnotherTeam", "PATCH", storeOfA, [](World &w) { return Json{{"data", {{"teamID", w.shopB.teamId.toStdString()}}}}; },
     guestDenied, {404, "document_not_found"}, {401, "user_unauthorized"}},
    {"WorkerWritesProfilePictures", "PATCH", storeOfA, [](World &) { return Json{{"data", {{"userProfilePics", Json::array()}}}}; },
     guestDenied, {404, "document_not_found"}, {401, "user_unauthorized"}},
    {"CreateStore", "POST", [](World &) { return storesPath(); },
     [](World &) { return Json{{"documentId", "unique()"}, {"data", {{"storeName", "Neu"}}}}; }, guestDenied, {401, "user_unauthorized"},
     {401, "user_unauthorized"}},
    {"DeleteStore", "DELETE", storeOfA, noBody, guestDenied, {401, "user_unauthorized"}, {401, "user_unauthorized"}},
    {"QueueOwnImages", "POST", [](World &) { return World::documentsPath(QLatin1String(World::mainDatabase), QLatin1String(World::imageQueue)); },
     [](World &w) { return Json{{"documentId", "unique()"}, {"data", {{"storeSpecificDatabase", w.shopA.databaseId.toStdString()}, {"jobID", "j"}}}}; },
     guestDenied, {401, "user_unauthorized"}, {201}},
    {"ReadTemplateDatabase", "GET",
     [](World &) { return World::documentsPath(QLatin1String(World::templateDatabase), QLatin1String(World::publishedVersion)); }, noBody,
     guestDenied, {200}, {200}},
    {"WriteTemplateDatabase", "POST",
     [](World &) { return World::documentsPath(QLatin1String(World::templateDatabase), QLatin1String(World::publishedVersion)); },
     [](World &) { return Json{{"documentId", "unique()"}, {"data", {{"version", "9.9.9"}}}}; }, guestDenied, {401, "user_unauthorized"},
     {401, "user_unauthorized"}},
    {"WorkerWritesBlockedStatuses", "POST", [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::blockedStatuses)); },
     [](World &) { return Json{{"documentId", "unique()"}, {"data", {{"user_id", "u"}}}}; }, guestDenied, databaseHidden,
     {401, "user_unauthorized"}},
    {"GetFile", "GET", [](World &w) { return fileOfA(w, ""); }, noBody, guestDenied, {404, "storage_file_not_found"}, {200}},
    {"DownloadFile", "GET", [](World &w) { return fileOfA(w, "/download"); }, noBody, guestDenied, {404, "storage_file_not_found"}, {200},
     secretText},
    {"ViewFile", "GET", [](World &w) { return fileOfA(w, "/view"); }, noBody, guestDenied, {404, "storage_file_not_found"}, {200}, secretText},
    {"UnknownBucket", "GET", [](World &) { return QStringLiteral("/storage/buckets/nope/files/x"); }, noBody, guestDenied,
     {404, "storage_bucket_not_found"}, {404, "storage_bucket_not_found"}},
    {"UnknownRoute", "GET", [](World &) { return QStringLiteral("/nothing/here"); }, noBody, {404, "general_route_not_found"},
     {404, "general_route_not_found"}, {404, "general_route_not_found"}},
};

TEST_P(AccessTest, AnswersEachCallerAsItsRightsAllow)
{
    const Scenario &scenario = GetParam();
    World &w = *world;
    const std::pair<const char *, std::pair<QString, Expect>> callers[] = {
        {"guest", {QString(), scenario.guest}}, {"other shop", {w.ownerB, scenario.other}}, {"member", {w.workerA, scenario.member}}};
    for (const auto &[role, sessionAndExpect] : callers) {
        const auto &[session, expect] = sessionAndExpect;
        const RawReply reply = w.http.call(scenario.method, scenario.path(w), session, scenario.body(w));
        EXPECT_EQ(reply.status, expect.status) << role << ": " << reply.body.toStdString();
        if (!expect.type.empty()) {
            EXPECT_EQ(reply.type(), expect.type) << role;
        }
        if (scenario.secret) {
            const bool shows = reply.body.contains(scenario.secret(w).toUtf8());
            EXPECT_EQ(shows, std::string(role) == "member") << role << " and shop A's data";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, AccessTest, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

TEST(AccessProject, UnknownOrMissingProjectIsRefused)
{
    TestServer server;
    RawHttp http(server);
    const RawReply unknown = http.send("GET", QStringLiteral("/account"), {{"X-Appwrite-Project", "someone-else"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.type(), "project_not_found");
    EXPECT_EQ(http.send("GET", QStringLiteral("/account")).type(), "project_not_found");
    // The query parameter wins over the header.
    const RawReply byQuery = http.send("GET", QStringLiteral("/account?project=92c4f22ef12009688257"), {{"X-Appwrite-Project", "x"}});
    EXPECT_EQ(byQuery.type(), "general_unauthorized_scope");
    const RawReply ping = http.send("GET", QStringLiteral("/ping"));
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, "Pong!");
}

} // namespace
} // namespace corvalind::testing
