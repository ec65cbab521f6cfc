/*
 * Sends HTTP requests to a test server as different callers and checks the status, the error type
 * and whether private text of a shop shows up in the reply. Two tables drive most of the tests: a
 * row holds one request and the answer expected for each caller, and a parameterised test sends it
 * for all of them. The fixtures build one World per suite and keep the ids of what they created in
 * static members. The rows read those ids through functions called while a test runs, because the
 * tables are built before a World exists. Tests of a suite share their World, so a request that
 * succeeds must leave in place what the other rows need.
 */
#include "world.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

// The answer a caller must get. Leaving the type out, as in {200}, means that only the status is
// compared.
struct Expect
{
    int status;
    std::string type = {};
};

// One request, sent by a guest, by the owner of the other shop and by a worker of shop A. `secret` is a text
// of shop A: the worker sees it in a successful answer, the others never see it.
struct Scenario
{
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores, as googletest demands.
    const char *name;
    QByteArray method;
    // A function and not a finished path, because the database and document ids in it are known
    // only once the suite's World is up. It is called once per caller, so it may also create
    // something new for each of them.
    std::function<QString(World &)> path;
    std::function<Json(World &)> body;
    Expect guest;
    Expect other;
    Expect member;
    // Left empty where a row has no text to look for; the test then skips that check.
    std::function<QString(World &)> secret = {};
};

// googletest finds this by argument-dependent lookup when it prints a parameter, which is why it
// stands in the same namespace as Scenario. Without it the report would show the raw bytes of the
// struct.
void PrintTo(const Scenario &value, std::ostream *out) { *out << value.name; }

// Stored both as a field of shop A's job and inside the content of its file, so the same search
// text serves the rows on jobs and those on downloads.
constexpr const char *kSecretModel = "Nord-Geheimnis-Modell";

// Holds one World with a job and a file of shop A for all rows. The members are static since
// googletest makes a new fixture object for each test, and public since the table's functions read
// them from outside the class.
class AccessTest : public ::testing::TestWithParam<Scenario>
{
public:
    static void SetUpTestSuite()
    {
        s_world = new World;
        // The document id "unique()" leaves the choice of the id to the server, so the real one is
        // taken from the reply's $id.
        const RawReply job = s_world->http.call(
            "POST", World::documentsPath(s_world->shopA.databaseId, QLatin1String(World::kJobs)), s_world->ownerA,
            Json{{"documentId", "unique()"}, {"data", {{"modell", kSecretModel}}}});
        s_jobId = toQString(job.json()["$id"].get<std::string>());
        // The model text follows the PNG signature in the uploaded bytes; that is how the download
        // and view rows can recognise shop A's content in the reply.
        const RawReply file = s_world->upload(s_world->ownerA, QLatin1String(World::kLogoBucket),
                                              QStringLiteral("logo.png"),
                                              QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(kSecretModel));
        s_fileId = toQString(file.json()["$id"].get<std::string>());
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        // Reset so that no dangling pointer stays behind once the suite is over.
        s_world = nullptr;
    }

    static World *s_world;
    static QString s_jobId;
    static QString s_fileId;
};

World *AccessTest::s_world = nullptr;
QString AccessTest::s_jobId;
QString AccessTest::s_fileId;

QString jobsOfA(World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs)); }
// Stores of all shops live in one collection of the main database, whereas jobs and conditions
// live in a database per shop. That is why a foreign store gives other errors than a foreign job
// in the table.
QString storesPath()
{
    return World::documentsPath(QLatin1String(World::kMainDatabase), QLatin1String(World::kStores));
}
QString storeOfA(World &w) { return storesPath() + u'/' + w.shopA.storeId; }
// The suffix picks the form of the request: "" asks for the file's details, "/download" and
// "/view" for its content. The World is unused and only there to match the other helpers.
QString fileOfA(World &, const char *suffix)
{
    // The three values go into one arg() call, which replaces the placeholders in a single pass; a
    // percent sign inside an id would not be taken for another placeholder.
    return QStringLiteral("/storage/buckets/%1/files/%2%3")
        .arg(QLatin1String(World::kLogoBucket), AccessTest::s_fileId, QLatin1String(suffix));
}
// Makes a new condition as shop A's owner on every call and returns its path. The delete row needs
// that: the test calls the path function once for the guest, once for the other shop and once for
// the worker, so each has a document that exists, and a 404 cannot come from an earlier caller's
// delete.
QString freshConditionOfA(World &w)
{
    const RawReply created = w.http.call(
        "POST", World::documentsPath(w.shopA.databaseId, QLatin1String(World::kConditions)), w.ownerA,
        Json{{"documentId", "unique()"}, {"data", {{"name", "Kratzer"}, {"index", 1}}}});
    return World::documentsPath(w.shopA.databaseId, QLatin1String(World::kConditions)) + u'/' +
        toQString(created.json()["$id"].get<std::string>());
}
// A JSON null stands for a request without a body.
Json noBody(World &) { return nullptr; }
QString secretText(World &) { return QLatin1String(kSecretModel); }
// Serves as the secret for the store rows: the id must be in the worker's answer and missing from
// the others', including the text of an error about that very store.
QString storeIdOfA(World &w) { return w.shopA.storeId; }

// Both constants must stay above the tables that copy them, since objects in one source file are
// initialised in the order they are written.
const Expect kGuestDenied{401, "user_unauthorized"};
// Another shop's database is answered as if it did not exist, so the reply does not confirm that
// the id is real.
const Expect kDatabaseHidden{404, "database_not_found"};

// The three expectations of a row are in the order guest, other shop, worker of shop A. In
// UnknownCollection the other shop gets the error for the database and only the worker learns that
// the collection is missing, so the database is judged first. In ListStores both signed-in callers
// get 200, and the secret tells them apart: the other shop's list must not hold shop A's store.
const Scenario kScenarios[] = {
    {"ListJobs", "GET", jobsOfA, noBody, kGuestDenied, kDatabaseHidden, {200}, secretText},
    {"GetJob",
     "GET",
     [](World &w) { return jobsOfA(w) + u'/' + AccessTest::s_jobId; },
     noBody,
     kGuestDenied,
     kDatabaseHidden,
     {200},
     secretText},
    {"CreateCondition",
     "POST",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::kConditions)); },
     [](World &) {
         // A worker may add to this collection, which makes the refusal for the blocked statuses
         // further down a matter of the collection and not of the whole database.
         return Json{{"documentId", "unique()"}, {"data", {{"name", "Displaybruch"}, {"index", 2}}}};
     },
     kGuestDenied,
     kDatabaseHidden,
     {201}},
    {"UpdateJob",
     "PATCH",
     [](World &w) { return jobsOfA(w) + u'/' + AccessTest::s_jobId; },
     [](World &) {
         // Changes the colour alone, yet the row looks for the model text in the worker's answer:
         // an update replies with the whole document, not just the changed field.
         return Json{{"data", {{"color", "schwarz"}}}};
     },
     kGuestDenied,
     kDatabaseHidden,
     {200},
     secretText},
    {"DeleteCondition", "DELETE", freshConditionOfA, noBody, kGuestDenied, kDatabaseHidden, {204}},
    {"UnknownCollection",
     "GET",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QStringLiteral("nope")); },
     noBody,
     kGuestDenied,
     kDatabaseHidden,
     {404, "collection_not_found"}},
    {"ListStores", "GET", [](World &) { return storesPath(); }, noBody, kGuestDenied, {200}, {200}, storeIdOfA},
    {"GetOwnStore", "GET", storeOfA, noBody, kGuestDenied, {404, "document_not_found"}, {200}, storeIdOfA},
    {"RenameStore",
     "PATCH",
     storeOfA,
     [](World &) {
         // The worker may change this field. The next two rows patch the same store with other
         // fields and are refused, so the right to update depends on which fields are sent.
         return Json{{"data", {{"storeName", "Reparatur Nord"}}}};
     },
     kGuestDenied,
     {404, "document_not_found"},
     {200},
     storeIdOfA},
    {"MoveStoreToAnotherTeam",
     "PATCH",
     storeOfA,
     [](World &w) {
         // The team decides who a store belongs to. If a worker could set it to shop B's team, the
         // store would change hands, so even a member gets 401 here.
         return Json{{"data", {{"teamID", w.shopB.teamId.toStdString()}}}};
     },
     kGuestDenied,
     {404, "document_not_found"},
     {401, "user_unauthorized"}},
    {"WorkerWritesProfilePictures",
     "PATCH",
     storeOfA,
     [](World &) {
         // An empty list is refused as well: what counts is that the field is present, not what it
         // would be set to.
         return Json{{"data", {{"userProfilePics", Json::array()}}}};
     },
     kGuestDenied,
     {404, "document_not_found"},
     {401, "user_unauthorized"}},
    {"CreateStore",
     "POST",
     [](World &) { return storesPath(); },
     [](World &) {
         // Signing in is not enough to create a store, so the owner of the other shop and the
         // worker get the same refusal.
         return Json{{"documentId", "unique()"}, {"data", {{"storeName", "Neu"}}}};
     },
     kGuestDenied,
     {401, "user_unauthorized"},
     {401, "user_unauthorized"}},
    {"DeleteStore", "DELETE", storeOfA, noBody, kGuestDenied, {401, "user_unauthorized"}, {401, "user_unauthorized"}},
    {"QueueOwnImages",
     "POST",
     [](World &) {
         return World::documentsPath(QLatin1String(World::kMainDatabase), QLatin1String(World::kImageQueue));
     },
     [](World &w) {
         // The entry names the database it is for, and here that is shop A's for both callers. The
         // worker of A may queue it; the owner of B is refused although the collection is shared.
         return Json{{"documentId", "unique()"},
                     {"data", {{"storeSpecificDatabase", w.shopA.databaseId.toStdString()}, {"jobID", "j"}}}};
     },
     kGuestDenied,
     {401, "user_unauthorized"},
     {201}},
    {"ReadTemplateDatabase",
     "GET",
     [](World &) {
         // This database belongs to no single shop, so both signed-in callers may read it; the
         // next row checks that neither may write to it.
         return World::documentsPath(QLatin1String(World::kTemplateDatabase), QLatin1String(World::kPublishedVersion));
     },
     noBody,
     kGuestDenied,
     {200},
     {200}},
    {"WriteTemplateDatabase",
     "POST",
     [](World &) {
         return World::documentsPath(QLatin1String(World::kTemplateDatabase), QLatin1String(World::kPublishedVersion));
     },
     [](World &) {
         return Json{{"documentId", "unique()"}, {"data", {{"version", "9.9.9"}}}};
     },
     kGuestDenied,
     {401, "user_unauthorized"},
     {401, "user_unauthorized"}},
    {"WorkerWritesBlockedStatuses",
     "POST",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::kBlockedStatuses)); },
     [](World &) {
         // Same database and same kind of request as CreateCondition, but this collection is
         // closed to a worker without further rights.
         return Json{{"documentId", "unique()"}, {"data", {{"user_id", "u"}}}};
     },
     kGuestDenied,
     kDatabaseHidden,
     {401, "user_unauthorized"}},
    {"GetFile",
     "GET",
     [](World &w) { return fileOfA(w, ""); },
     noBody,
     kGuestDenied,
     {404, "storage_file_not_found"},
     {200}},
    {"DownloadFile",
     "GET",
     [](World &w) { return fileOfA(w, "/download"); },
     noBody,
     kGuestDenied,
     {404, "storage_file_not_found"},
     {200},
     secretText},
    {"ViewFile",
     "GET",
     [](World &w) { return fileOfA(w, "/view"); },
     noBody,
     kGuestDenied,
     {404, "storage_file_not_found"},
     {200},
     secretText},
    {"UnknownBucket",
     "GET",
     [](World &) { return QStringLiteral("/storage/buckets/nope/files/x"); },
     noBody,
     kGuestDenied,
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
    World &w = *s_world;
    // An empty session means the request goes out without signing in. The order matches the
    // columns of the table.
    const std::pair<const char *, std::pair<QString, Expect>> callers[] = {{"guest", {QString(), scenario.guest}},
                                                                           {"other shop", {w.ownerB, scenario.other}},
                                                                           {"member", {w.workerA, scenario.member}}};
    // All three requests go to the same World one after the other, so a change by an earlier
    // caller would be visible to the later ones. EXPECT is used in the loop so that a failure for
    // one caller does not hide the answers of the rest.
    for (const auto &[role, sessionAndExpect] : callers) {
        const auto &[session, expect] = sessionAndExpect;
        const RawReply reply = w.http.call(scenario.method, scenario.path(w), session, scenario.body(w));
        // The reply's text is added to the message, as a wrong status alone seldom tells which
        // rule answered.
        EXPECT_EQ(reply.status, expect.status) << role << ": " << reply.body.toStdString();
        if (!expect.type.empty()) {
            EXPECT_EQ(reply.type(), expect.type) << role;
        }
        if (scenario.secret) {
            // Searches the raw reply and not a parsed field, so a leak in an error message or in a
            // field nobody thought of is found too.
            const bool shows = reply.body.contains(scenario.secret(w).toUtf8());
            // Works in both directions: the text must be missing for the guest and the other shop,
            // and it must be present for the member. The second half proves that the search text
            // is really in the data, without which the first half would pass on nothing.
            EXPECT_EQ(shows, std::string(role) == "member") << role << " and shop A's data";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, AccessTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario> &testCase) {
                             // Gives tests names such as
                             // Callers/AccessTest.AnswersEachCallerAsItsRightsAllow/GetJob, which
                             // can be picked with a filter, in place of a running number.
                             return std::string(testCase.param.name);
                         });

// The web program, by its key, reads the public view of a store whose kiosk is on and that store's logo; nothing
// else, and never a secret of the store. A guest without the key reads nothing of a shop.
class GuestAccessTest : public ::testing::Test
{
public:
    // These values are chosen to be found by a plain text search. None has a quote or a backslash,
    // so they look the same even when nested in a JSON text that is escaped once more.
    static constexpr const char *kSmtpPassword = "smtp-Geheim-991";
    static constexpr const char *kExitPin = "40815";
    static constexpr const char *kBcc = "kopie-geheim@example.com";
    static constexpr const char *kAccounting = "org-geheim-77";
    static constexpr const char *kCustomerName = "Kundin-Geheim";

    static void SetUpTestSuite()
    {
        s_world = new World;
        World &w = *s_world;
        // Made directly in the server's account service, not over HTTP. The key carries one scope
        // and belongs to no user or team, so what it can read of a shop does not come from a
        // membership.
        s_programKey = w.server.backend()
                           .accounts()
                           .createApiKey(QStringLiteral("web"), {QStringLiteral("execution.write")})
                           .secret;
        // Both shops upload the same bytes; a different answer for the two logos therefore comes
        // from the store's settings and not from the content.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x');
        s_logoA = fileIdOf(w.upload(w.ownerA, QLatin1String(World::kLogoBucket), QStringLiteral("logo_a.png"), png));
        s_letterA = fileIdOf(
            w.upload(w.ownerA, QLatin1String(World::kLetterPaperBucket), QStringLiteral("brief.pdf"), "%PDF-1.4 x"));
        s_logoB = fileIdOf(w.upload(w.ownerB, QLatin1String(World::kLogoBucket), QStringLiteral("logo_b.png"), png));
        s_catalogueA = fileIdOf(w.upload(w.ownerA, QLatin1String(World::kPackagesBucket), QStringLiteral("geraete.cvd"),
                                         QByteArray(R"({"devices":[]})")));
        const RawReply customer = w.http.call(
            "POST", World::documentsPath(w.shopA.databaseId, QLatin1String(kCustomers)), w.ownerA,
            Json{{"documentId", "unique()"}, {"data", {{"firstName", "Erika"}, {"lastName", kCustomerName}}}});
        s_customerA = fileIdOf(customer);
        // What the guest cases find kRefused is there: the shop's own staff reads it.
        ASSERT_EQ(w.http.call("GET", filePath(World::kPackagesBucket, s_catalogueA), w.ownerA).status, 200);
        ASSERT_EQ(w.http
                      .call("GET",
                            World::documentsPath(w.shopA.databaseId, QLatin1String(kCustomers)) + u'/' + s_customerA,
                            w.ownerA)
                      .status,
                  200);
        // Becomes one text field of the store: the object is dumped to a string below, so the
        // password sits inside a JSON text within the JSON document.
        const Json smtp{{"userName", "laden"},
                        {"password", kSmtpPassword},
                        {"host", "smtp.example.com"},
                        {"port", 587},
                        {"ssl", true}};
        // Has to come after the uploads, as the store's logo field takes the id of the uploaded
        // file. That field is what links a file in the bucket to the store whose kiosk is on.
        setStore(
            w.shopA.storeId, w.ownerA,
            Json{{"enableExternalKiosk", true},
                 {"logo", s_logoA.toStdString()},
                 {"customSMTP", dumpJson(smtp).toStdString()},
                 {"addCustomerPin", kExitPin},
                 {"bccEmail", kBcc},
                 {"lexOrganizationId", kAccounting},
                 {"url", "https://nord.example.com"},
                 {"userProfilePics", Json::array({"u1;;;f1"})},
                 {"storeNotices", Json::array({R"({"groups":"Alle","message":"Willkommen","errorBased":false})"})}});
        // Shop B has a logo set just like shop A and differs in the kiosk switch, so the rows on
        // shop B show the effect of the switch and not of a missing logo.
        setStore(w.shopB.storeId, w.ownerB, Json{{"enableExternalKiosk", false}, {"logo", s_logoB.toStdString()}});
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

    static QString fileIdOf(const RawReply &reply) { return toQString(reply.json()["$id"].get<std::string>()); }
    // Returns nothing because ASSERT_EQ, which leaves the function on failure, can only be used in
    // a function returning void.
    static void setStore(const QString &storeId, const QString &session, const Json &data)
    {
        const RawReply reply = s_world->http.call("PATCH", storesPath() + u'/' + storeId, session,
                                                  Json{{"data", data}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }
    static QString filePath(const char *bucket, const QString &id, const char *suffix = "")
    {
        return QStringLiteral("/storage/buckets/%1/files/%2%3").arg(QLatin1String(bucket), id, QLatin1String(suffix));
    }
    // A request as the web program sends it: no session, its key.
    static RawReply asProgram(const QByteArray &method, const QString &path, const Json &body = nullptr,
                              const QString &key = s_programKey)
    {
        return s_world->http.call(method, path, QString(), body, {{"X-Appwrite-Key", key.toLatin1()}});
    }

    static constexpr const char *kCustomers = backend_ids::collection::kCustomersAndSuppliers;
    static World *s_world;
    static QString s_programKey;
    static QString s_logoA, s_letterA, s_logoB, s_catalogueA, s_customerA;
};

World *GuestAccessTest::s_world = nullptr;
QString GuestAccessTest::s_programKey;
QString GuestAccessTest::s_logoA;
QString GuestAccessTest::s_letterA;
QString GuestAccessTest::s_logoB;
QString GuestAccessTest::s_catalogueA;
QString GuestAccessTest::s_customerA;

// Compares the view of the program with what the owner gets for the same store. Public fields must
// be equal, some private ones are present but emptied, and others must be missing altogether.
TEST_F(GuestAccessTest, PublicViewHoldsThePublicKeysAndEmptyRequiredOnes)
{
    World &w = *s_world;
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
        // Stops here if the key is missing, since operator[] on a const JSON object requires the
        // key to exist.
        ASSERT_TRUE(view.contains(key)) << key;
        EXPECT_EQ(view[key], stored[key]) << key;
    }
    // These keys stay in the view with an empty value of their own type, so a reader that expects
    // them finds a string or a list and not a gap.
    const std::pair<const char *, Json> emptied[] = {
        {"teamID", ""}, {"storeSpecificDatabase", ""}, {"addCustomerPin", ""}, {"userProfilePics", Json::array()}};
    for (const auto &[key, empty] : emptied) {
        // Makes sure the owner sees a real value, for example a list with one entry for
        // userProfilePics; otherwise an empty view would prove nothing.
        EXPECT_NE(stored[key], empty) << key << " is a real value for staff";
        EXPECT_EQ(view[key], empty) << key;
    }
    for (const char *secret :
         {"customSMTP", "bccEmail", "lexOrganizationId", "jobEmail", "invoiceText", "jobNumber", "$permissions"})
        EXPECT_FALSE(view.contains(secret)) << secret;
    const RawReply selected = asProgram(
        "GET", storeOfA(w) + RawHttp::queryString({Json{{"method", "select"}, {"values", {"storeName"}}}}));
    // The whole reply must equal the one chosen field, so a select also drops $id and the emptied
    // keys and does not bring hidden ones back.
    EXPECT_EQ(selected.json(), (Json{{"storeName", stored["storeName"]}}));
}

TEST_F(GuestAccessTest, AKeyTheServerDoesNotKnowReadsNothing)
{
    World &w = *s_world;
    // The program's real key gets 200 on both paths, so the 401 here is due to the key alone. A
    // wrong key is treated like no key at all.
    for (const QString &path : {storeOfA(w), filePath(World::kLogoBucket, s_logoA, "/download")}) {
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

// Adds parameters to the existing fixture. googletest runs the inherited SetUpTestSuite once more
// for this suite, so these rows work on a World of their own, apart from the one the tests above
// used.
class GuestRequestTest
    : public GuestAccessTest
    , public ::testing::WithParamInterface<GuestCase>
{ };

const Expect kRefused{401, "user_unauthorized"};
// Expected for a store whose kiosk is off and for an id that does not exist. The same answer for
// both keeps the program from learning that the first one is there.
const Expect kNotFound{404, "document_not_found"};

QString logoOfA(const char *suffix)
{
    return GuestAccessTest::filePath(World::kLogoBucket, GuestAccessTest::s_logoA, suffix);
}

// The expectations are in the order guest, program. The writes are refused for both callers, so
// the store and the logo are still there for the other rows, whatever order they run in.
const GuestCase kGuestCases[] = {
    {"KioskStore", "GET", storeOfA, kRefused, {200}},
    {"StoreWithKioskOff", "GET", [](World &w) { return storesPath() + u'/' + w.shopB.storeId; }, kRefused, kNotFound},
    {"UnknownStore", "GET", [](World &) { return storesPath() + QStringLiteral("/nichtda"); }, kRefused, kNotFound},
    {"ListStores", "GET", [](World &) { return storesPath(); }, kRefused, kRefused},
    {"UpdateStore", "PATCH", storeOfA, kRefused, kRefused},
    {"DeleteStore", "DELETE", storeOfA, kRefused, kRefused},
    {"ImageQueue", "GET",
     [](World &) {
         return World::documentsPath(QLatin1String(World::kMainDatabase), QLatin1String(World::kImageQueue));
     },
     kRefused, kRefused},
    {"JobsOfKioskStore", "GET", jobsOfA, kRefused, kRefused},
    {"CustomerOfKioskStore", "GET",
     [](World &w) {
         // The document exists, as the setup read it as the owner. The refusal is therefore about
         // rights, even though the customer belongs to the store whose kiosk is on.
         return World::documentsPath(w.shopA.databaseId, QLatin1String(GuestAccessTest::kCustomers)) + u'/' +
             GuestAccessTest::s_customerA;
     },
     kRefused, kRefused},
    {"CustomersOfKioskStore", "GET",
     [](World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(GuestAccessTest::kCustomers)); },
     kRefused, kRefused},
    {"CatalogueFile", "GET",
     [](World &) {
         // The catalogue also belongs to the store whose kiosk is on; being a file of that store
         // does not open it to the program.
         return GuestAccessTest::filePath(World::kPackagesBucket, GuestAccessTest::s_catalogueA, "/download");
     },
     kRefused, kRefused},
    {"LogoDetails", "GET", [](World &) { return logoOfA(""); }, kRefused, {200}},
    {"LogoDownload", "GET", [](World &) { return logoOfA("/download"); }, kRefused, {200}},
    {"LogoView", "GET", [](World &) { return logoOfA("/view"); }, kRefused, {200}},
    {"LogoDelete", "DELETE", [](World &) { return logoOfA(""); }, kRefused, kRefused},
    {"LetterPaper", "GET",
     [](World &) {
         // A real file of shop A in another bucket. The row after it asks this bucket for the
         // logo's id, so a public id must not open a door in a bucket that is not public.
         return GuestAccessTest::filePath(World::kLetterPaperBucket, GuestAccessTest::s_letterA, "/download");
     },
     kRefused, kRefused},
    {"LogoIdInAnotherBucket", "GET",
     [](World &) { return GuestAccessTest::filePath(World::kLetterPaperBucket, GuestAccessTest::s_logoA); }, kRefused,
     kRefused},
    {"LogoOfStoreWithKioskOff", "GET",
     [](World &) { return GuestAccessTest::filePath(World::kLogoBucket, GuestAccessTest::s_logoB, "/download"); },
     kRefused, kRefused},
};

TEST_P(GuestRequestTest, OnlyTheProgramReachesThePublicStoreAndLogo)
{
    const GuestCase &c = GetParam();
    // Only an update needs a body. The name in it differs from the ones the setup works with, and
    // the row expects that neither caller can write it.
    const Json body = c.method == "PATCH" ? Json{{"data", {{"storeName", "Übernommen"}}}} : Json(nullptr);
    // The elements of a braced list are evaluated from left to right, so the guest's request is
    // sent first. Both replies are in before the first check.
    const std::pair<const char *, RawReply> replies[] = {
        {"guest", s_world->http.call(c.method, c.path(*s_world), QString(), body)},
        {"program", asProgram(c.method, c.path(*s_world), body)}};
    for (const auto &[who, reply] : replies) {
        const Expect &expected = std::string_view(who) == "guest" ? c.guest : c.program;
        EXPECT_EQ(reply.status, expected.status) << who << ": " << reply.body.toStdString();
        if (!expected.type.empty()) {
            EXPECT_EQ(reply.type(), expected.type) << who;
        }
        // Checked on refusals too, not only on the rows that answer 200, and over the whole text
        // of the reply.
        for (const char *secret : {kSmtpPassword, kExitPin, kBcc, kAccounting, kCustomerName})
            EXPECT_FALSE(reply.body.contains(secret)) << who << ": " << secret;
    }
}

INSTANTIATE_TEST_SUITE_P(Guest, GuestRequestTest, ::testing::ValuesIn(kGuestCases),
                         [](const ::testing::TestParamInfo<GuestCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// Needs no shop and thus starts a bare server. The requests use send() with their headers spelled
// out, so that the project header can be wrong or left out.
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
    // This error means the project was accepted and the missing sign-in was the next obstacle. Had
    // the header "x" been used, the answer would be project_not_found as in the first request.
    EXPECT_EQ(byQuery.type(), "general_unauthorized_scope");
    // Sent without a project header, which shows that this route answers before or without the
    // project check.
    const RawReply ping = http.send("GET", QStringLiteral("/ping"));
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, "Pong!");
}

} // namespace
} // namespace corvalind::testing
