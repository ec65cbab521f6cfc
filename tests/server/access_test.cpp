#include "world.h"

#include "server/server_app.h"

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
        const RawReply job = world->http.call(
            "POST", World::documentsPath(world->shopA.databaseId, QLatin1String(World::jobs)), world->ownerA,
            Json{{"documentId", "unique()"}, {"data", {{"modell", secretModel}}}});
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
    return QStringLiteral("/storage/buckets/%1/files/%2%3")
        .arg(QLatin1String(World::logoBucket), AccessTest::fileId, QLatin1String(suffix));
}
QString freshConditionOfA(World &w)
{
    const RawReply created = w.http.call(
        "POST", World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)), w.ownerA,
        Json{{"documentId", "unique()"}, {"data", {{"name", "Kratzer"}, {"index", 1}}}});
    return World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)) + u'/' +
        toQString(created.json()["$id"].get<std::string>());
}
Json noBody(World &) { return nullptr; }
QString secretText(World &) { return QLatin1String(secretModel); }
QString storeIdOfA(World &w) { return w.shopA.storeId; }

const Expect guestDenied{401, "user_unauthorized"};
const Expect databaseHidden{404, "database_not_found"};

const Scenario scenarios[] = {
    {"ListJobs", "GET", jobsOfA, noBody, guestDenied, databaseHidden, {200}, secretText},
    {"GetJob",
     "GET",
     [](World &w) { return jobsOfA(w) + u'/' + AccessTest::jobId; },
     noBody,
     guestDenied,
     databaseHidden,
     {200},
     secretText},
    {"CreateCondition",
     "POST",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)); },
     [](World &) {
         return Json{{"documentId", "unique()"}, {"data", {{"name", "Displaybruch"}, {"index", 2}}}};
     },
     guestDenied,
     databaseHidden,
     {201}},
    {"UpdateJob",
     "PATCH",
     [](World &w) { return jobsOfA(w) + u'/' + AccessTest::jobId; },
     [](World &) {
         return Json{{"data", {{"color", "schwarz"}}}};
     },
     guestDenied,
     databaseHidden,
     {200},
     secretText},
    {"DeleteCondition", "DELETE", freshConditionOfA, noBody, guestDenied, databaseHidden, {204}},
    {"UnknownCollection",
     "GET",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QStringLiteral("nope")); },
     noBody,
     guestDenied,
     databaseHidden,
     {404, "collection_not_found"}},
    {"ListStores", "GET", [](World &) { return storesPath(); }, noBody, guestDenied, {200}, {200}, storeIdOfA},
    {"GetOwnStore", "GET", storeOfA, noBody, guestDenied, {404, "document_not_found"}, {200}, storeIdOfA},
    {"RenameStore",
     "PATCH",
     storeOfA,
     [](World &) {
         return Json{{"data", {{"storeName", "Reparatur Nord"}}}};
     },
     guestDenied,
     {404, "document_not_found"},
     {200},
     storeIdOfA},
    {"MoveStoreToAnotherTeam",
     "PATCH",
     storeOfA,
     [](World &w) {
         return Json{{"data", {{"teamID", w.shopB.teamId.toStdString()}}}};
     },
     guestDenied,
     {404, "document_not_found"},
     {401, "user_unauthorized"}},
    {"WorkerWritesProfilePictures",
     "PATCH",
     storeOfA,
     [](World &) {
         return Json{{"data", {{"userProfilePics", Json::array()}}}};
     },
     guestDenied,
     {404, "document_not_found"},
     {401, "user_unauthorized"}},
    {"CreateStore",
     "POST",
     [](World &) { return storesPath(); },
     [](World &) {
         return Json{{"documentId", "unique()"}, {"data", {{"storeName", "Neu"}}}};
     },
     guestDenied,
     {401, "user_unauthorized"},
     {401, "user_unauthorized"}},
    {"DeleteStore", "DELETE", storeOfA, noBody, guestDenied, {401, "user_unauthorized"}, {401, "user_unauthorized"}},
    {"QueueOwnImages",
     "POST",
     [](World &) { return World::documentsPath(QLatin1String(World::mainDatabase), QLatin1String(World::imageQueue)); },
     [](World &w) {
         return Json{{"documentId", "unique()"},
                     {"data", {{"storeSpecificDatabase", w.shopA.databaseId.toStdString()}, {"jobID", "j"}}}};
     },
     guestDenied,
     {401, "user_unauthorized"},
     {201}},
    {"ReadTemplateDatabase",
     "GET",
     [](World &) {
         return World::documentsPath(QLatin1String(World::templateDatabase), QLatin1String(World::publishedVersion));
     },
     noBody,
     guestDenied,
     {200},
     {200}},
    {"WriteTemplateDatabase",
     "POST",
     [](World &) {
         return World::documentsPath(QLatin1String(World::templateDatabase), QLatin1String(World::publishedVersion));
     },
     [](World &) {
         return Json{{"documentId", "unique()"}, {"data", {{"version", "9.9.9"}}}};
     },
     guestDenied,
     {401, "user_unauthorized"},
     {401, "user_unauthorized"}},
    {"WorkerWritesBlockedStatuses",
     "POST",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::blockedStatuses)); },
     [](World &) {
         return Json{{"documentId", "unique()"}, {"data", {{"user_id", "u"}}}};
     },
     guestDenied,
     databaseHidden,
     {401, "user_unauthorized"}},
    {"GetFile",
     "GET",
     [](World &w) { return fileOfA(w, ""); },
     noBody,
     guestDenied,
     {404, "storage_file_not_found"},
     {200}},
    {"DownloadFile",
     "GET",
     [](World &w) { return fileOfA(w, "/download"); },
     noBody,
     guestDenied,
     {404, "storage_file_not_found"},
     {200},
     secretText},
    {"ViewFile",
     "GET",
     [](World &w) { return fileOfA(w, "/view"); },
     noBody,
     guestDenied,
     {404, "storage_file_not_found"},
     {200},
     secretText},
    {"UnknownBucket",
     "GET",
     [](World &) { return QStringLiteral("/storage/buckets/nope/files/x"); },
     noBody,
     guestDenied,
     {404, "storage_bucket_not_found"},
     {404, "storage_bucket_not_found"}},
    {"UnknownRoute",
     "GET",
     [](World &) { return QStringLiteral("/nothing/here"); },
     noBody,
     {404, "general_route_not_found"},
     {404, "general_route_not_found"},
     {404, "general_route_not_found"}},
};

TEST_P(AccessTest, AnswersEachCallerAsItsRightsAllow)
{
    const Scenario &scenario = GetParam();
    World &w = *world;
    const std::pair<const char *, std::pair<QString, Expect>> callers[] = {{"guest", {QString(), scenario.guest}},
                                                                           {"other shop", {w.ownerB, scenario.other}},
                                                                           {"member", {w.workerA, scenario.member}}};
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
                         [](const ::testing::TestParamInfo<Scenario> &testCase) {
                             return std::string(testCase.param.name);
                         });

// The web program, by its key, reads the public view of a store whose kiosk is on and that store's logo; nothing
// else, and never a secret of the store. A guest without the key reads nothing of a shop.
class GuestAccessTest : public ::testing::Test
{
public:
    static constexpr const char *smtpPassword = "smtp-Geheim-991";
    static constexpr const char *exitPin = "40815";
    static constexpr const char *bcc = "kopie-geheim@example.com";
    static constexpr const char *accounting = "org-geheim-77";
    static constexpr const char *customerName = "Kundin-Geheim";

    static void SetUpTestSuite()
    {
        world = new World;
        World &w = *world;
        programKey = w.server.backend()
                         .accounts()
                         .createApiKey(QStringLiteral("web"), {QStringLiteral("execution.write")})
                         .secret;
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x');
        logoA = fileIdOf(w.upload(w.ownerA, QLatin1String(World::logoBucket), QStringLiteral("logo_a.png"), png));
        letterA = fileIdOf(
            w.upload(w.ownerA, QLatin1String(World::letterPaperBucket), QStringLiteral("brief.pdf"), "%PDF-1.4 x"));
        logoB = fileIdOf(w.upload(w.ownerB, QLatin1String(World::logoBucket), QStringLiteral("logo_b.png"), png));
        catalogueA = fileIdOf(w.upload(w.ownerA, QLatin1String(World::packagesBucket), QStringLiteral("geraete.cvd"),
                                       QByteArray(R"({"devices":[]})")));
        const RawReply customer = w.http.call(
            "POST", World::documentsPath(w.shopA.databaseId, QLatin1String(customers)), w.ownerA,
            Json{{"documentId", "unique()"}, {"data", {{"firstName", "Erika"}, {"lastName", customerName}}}});
        customerA = fileIdOf(customer);
        // What the guest cases find refused is there: the shop's own staff reads it.
        ASSERT_EQ(w.http.call("GET", filePath(World::packagesBucket, catalogueA), w.ownerA).status, 200);
        ASSERT_EQ(w.http
                      .call("GET",
                            World::documentsPath(w.shopA.databaseId, QLatin1String(customers)) + u'/' + customerA,
                            w.ownerA)
                      .status,
                  200);
        const Json smtp{{"userName", "laden"},
                        {"password", smtpPassword},
                        {"host", "smtp.example.com"},
                        {"port", 587},
                        {"ssl", true}};
        setStore(
            w.shopA.storeId, w.ownerA,
            Json{{"enableExternalKiosk", true},
                 {"logo", logoA.toStdString()},
                 {"customSMTP", dumpJson(smtp).toStdString()},
                 {"addCustomerPin", exitPin},
                 {"bccEmail", bcc},
                 {"lexOrganizationId", accounting},
                 {"url", "https://nord.example.com"},
                 {"userProfilePics", Json::array({"u1;;;f1"})},
                 {"storeNotices", Json::array({R"({"groups":"Alle","message":"Willkommen","errorBased":false})"})}});
        setStore(w.shopB.storeId, w.ownerB, Json{{"enableExternalKiosk", false}, {"logo", logoB.toStdString()}});
    }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }

    static QString fileIdOf(const RawReply &reply) { return toQString(reply.json()["$id"].get<std::string>()); }
    static void setStore(const QString &storeId, const QString &session, const Json &data)
    {
        const RawReply reply = world->http.call("PATCH", storesPath() + u'/' + storeId, session, Json{{"data", data}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }
    static QString filePath(const char *bucket, const QString &id, const char *suffix = "")
    {
        return QStringLiteral("/storage/buckets/%1/files/%2%3").arg(QLatin1String(bucket), id, QLatin1String(suffix));
    }
    // A request as the web program sends it: no session, its key.
    static RawReply asProgram(const QByteArray &method, const QString &path, const Json &body = nullptr,
                              const QString &key = programKey)
    {
        return world->http.call(method, path, QString(), body, {{"X-Appwrite-Key", key.toLatin1()}});
    }

    static constexpr const char *customers = backend_ids::collection::kCustomersAndSuppliers;
    static World *world;
    static QString programKey;
    static QString logoA, letterA, logoB, catalogueA, customerA;
};

World *GuestAccessTest::world = nullptr;
QString GuestAccessTest::programKey;
QString GuestAccessTest::logoA;
QString GuestAccessTest::letterA;
QString GuestAccessTest::logoB;
QString GuestAccessTest::catalogueA;
QString GuestAccessTest::customerA;

TEST_F(GuestAccessTest, PublicViewHoldsThePublicKeysAndEmptyRequiredOnes)
{
    World &w = *world;
    const RawReply staff = w.http.call("GET", storeOfA(w), w.ownerA);
    const RawReply program = asProgram("GET", storeOfA(w));
    ASSERT_EQ(program.status, 200) << program.body.toStdString();
    const Json stored = staff.json();
    const Json view = program.json();
    for (const char *key : {"$id",
                            "$createdAt",
                            "$updatedAt",
                            "storeName",
                            "street",
                            "plz",
                            "city",
                            "telephoneNumber",
                            "email",
                            "url",
                            "storeNumber",
                            "appColor",
                            "secondaryColor",
                            "repeatColor",
                            "logo",
                            "enableExternalKiosk",
                            "showPrices",
                            "forcePin",
                            "showIMEI",
                            "reducedColor",
                            "enableNoCode",
                            "customNames",
                            "storeNotices"}) {
        ASSERT_TRUE(view.contains(key)) << key;
        EXPECT_EQ(view[key], stored[key]) << key;
    }
    const std::pair<const char *, Json> emptied[] = {
        {"teamID", ""}, {"storeSpecificDatabase", ""}, {"addCustomerPin", ""}, {"userProfilePics", Json::array()}};
    for (const auto &[key, empty] : emptied) {
        EXPECT_NE(stored[key], empty) << key << " is a real value for staff";
        EXPECT_EQ(view[key], empty) << key;
    }
    for (const char *secret :
         {"customSMTP", "bccEmail", "lexOrganizationId", "jobEmail", "invoiceText", "jobNumber", "$permissions"})
        EXPECT_FALSE(view.contains(secret)) << secret;
    const RawReply selected = asProgram(
        "GET", storeOfA(w) + RawHttp::queryString({Json{{"method", "select"}, {"values", {"storeName"}}}}));
    EXPECT_EQ(selected.json(), (Json{{"storeName", stored["storeName"]}}));
}

TEST_F(GuestAccessTest, AKeyTheServerDoesNotKnowReadsNothing)
{
    World &w = *world;
    for (const QString &path : {storeOfA(w), filePath(World::logoBucket, logoA, "/download")}) {
        const RawReply reply = asProgram("GET", path, nullptr, QStringLiteral("nicht-der-schluessel"));
        EXPECT_EQ(reply.status, 401) << path.toStdString();
        EXPECT_EQ(reply.type(), "user_unauthorized") << path.toStdString();
    }
}

// One request, sent by a guest and by the web program with its key.
struct GuestCase
{
    const char *name;
    QByteArray method;
    std::function<QString(World &)> path;
    Expect guest;
    Expect program;
};

void PrintTo(const GuestCase &value, std::ostream *out) { *out << value.name; }

class GuestRequestTest
    : public GuestAccessTest
    , public ::testing::WithParamInterface<GuestCase>
{ };

const Expect refused{401, "user_unauthorized"};
const Expect notFound{404, "document_not_found"};

QString logoOfA(const char *suffix)
{
    return GuestAccessTest::filePath(World::logoBucket, GuestAccessTest::logoA, suffix);
}

const GuestCase guestCases[] = {
    {"KioskStore", "GET", storeOfA, refused, {200}},
    {"StoreWithKioskOff", "GET", [](World &w) { return storesPath() + u'/' + w.shopB.storeId; }, refused, notFound},
    {"UnknownStore", "GET", [](World &) { return storesPath() + QStringLiteral("/nichtda"); }, refused, notFound},
    {"ListStores", "GET", [](World &) { return storesPath(); }, refused, refused},
    {"UpdateStore", "PATCH", storeOfA, refused, refused},
    {"DeleteStore", "DELETE", storeOfA, refused, refused},
    {"ImageQueue", "GET",
     [](World &) { return World::documentsPath(QLatin1String(World::mainDatabase), QLatin1String(World::imageQueue)); },
     refused, refused},
    {"JobsOfKioskStore", "GET", jobsOfA, refused, refused},
    {"CustomerOfKioskStore", "GET",
     [](World &w) {
         return World::documentsPath(w.shopA.databaseId, QLatin1String(GuestAccessTest::customers)) + u'/' +
             GuestAccessTest::customerA;
     },
     refused, refused},
    {"CustomersOfKioskStore", "GET",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(GuestAccessTest::customers)); },
     refused, refused},
    {"CatalogueFile", "GET",
     [](World &) { return GuestAccessTest::filePath(World::packagesBucket, GuestAccessTest::catalogueA, "/download"); },
     refused, refused},
    {"LogoDetails", "GET", [](World &) { return logoOfA(""); }, refused, {200}},
    {"LogoDownload", "GET", [](World &) { return logoOfA("/download"); }, refused, {200}},
    {"LogoView", "GET", [](World &) { return logoOfA("/view"); }, refused, {200}},
    {"LogoDelete", "DELETE", [](World &) { return logoOfA(""); }, refused, refused},
    {"LetterPaper", "GET",
     [](World &) { return GuestAccessTest::filePath(World::letterPaperBucket, GuestAccessTest::letterA, "/download"); },
     refused, refused},
    {"LogoIdInAnotherBucket", "GET",
     [](World &) { return GuestAccessTest::filePath(World::letterPaperBucket, GuestAccessTest::logoA); }, refused,
     refused},
    {"LogoOfStoreWithKioskOff", "GET",
     [](World &) { return GuestAccessTest::filePath(World::logoBucket, GuestAccessTest::logoB, "/download"); }, refused,
     refused},
};

TEST_P(GuestRequestTest, OnlyTheProgramReachesThePublicStoreAndLogo)
{
    const GuestCase &c = GetParam();
    const Json body = c.method == "PATCH" ? Json{{"data", {{"storeName", "Übernommen"}}}} : Json(nullptr);
    const std::pair<const char *, RawReply> replies[] = {
        {"guest", world->http.call(c.method, c.path(*world), QString(), body)},
        {"program", asProgram(c.method, c.path(*world), body)}};
    for (const auto &[who, reply] : replies) {
        const Expect &expected = std::string_view(who) == "guest" ? c.guest : c.program;
        EXPECT_EQ(reply.status, expected.status) << who << ": " << reply.body.toStdString();
        if (!expected.type.empty()) {
            EXPECT_EQ(reply.type(), expected.type) << who;
        }
        for (const char *secret : {smtpPassword, exitPin, bcc, accounting, customerName})
            EXPECT_FALSE(reply.body.contains(secret)) << who << ": " << secret;
    }
}

INSTANTIATE_TEST_SUITE_P(Guest, GuestRequestTest, ::testing::ValuesIn(guestCases),
                         [](const ::testing::TestParamInfo<GuestCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

TEST(AccessProject, UnknownOrMissingProjectIsRefused)
{
    TestServer server;
    RawHttp http(server);
    const RawReply unknown = http.send("GET", QStringLiteral("/account"), {{"X-Appwrite-Project", "someone-else"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.type(), "project_not_found");
    EXPECT_EQ(http.send("GET", QStringLiteral("/account")).type(), "project_not_found");
    // The query parameter wins over the header.
    const RawReply byQuery = http.send("GET", QStringLiteral("/account?project=92c4f22ef12009688257"),
                                       {{"X-Appwrite-Project", "x"}});
    EXPECT_EQ(byQuery.type(), "general_unauthorized_scope");
    const RawReply ping = http.send("GET", QStringLiteral("/ping"));
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, "Pong!");
}

} // namespace
} // namespace corvalind::testing
