/*
 * Drives a test server over HTTP and checks that bad requests are refused with the expected status
 * and error type and leave the stored documents as they were. Most cases are rows of a table: each
 * row builds its path and body from the running world, and one parameterised test sends it and
 * compares the job list before and after. The fixture shares one world and one prepared job among
 * the tests of a suite, so a test must not rely on the list holding only its own documents. The
 * sign-in tests build a world of their own, because failed attempts use up a limit that would
 * carry over to other tests.
 */
#include "world.h"

#include "core/utils/clock.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

// A request that must fail with the given status and type and change nothing.
struct ErrorCase
{
    // Used as the last part of the test name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char *name;
    QByteArray method;
    // A function rather than a string because the table is built during static initialisation,
    // before a world or a job id exists.
    std::function<QString(World &)> path;
    std::function<QByteArray(World &)> body; // raw body, so malformed JSON can be sent
    int status;
    std::string type;
    // Text that must occur somewhere in the error message; when left empty, the message is not
    // checked.
    std::string messagePart = {};
    // Sent in addition to the project, session and content type headers that the test adds itself.
    Headers headers = {};
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ErrorCase &value, std::ostream *out) { *out << value.name; }

QString jobs(World &w) { return World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs)); }
QString job(World &w);
QString jobsWith(World &w, std::vector<Json> queries) { return jobs(w) + RawHttp::queryString(queries); }
// Sends the bytes exactly as given. raw({}) gives an empty body, as used for the GET and DELETE
// rows.
std::function<QByteArray(World &)> raw(QByteArray body)
{
    return [body](World &) { return body; };
}
std::function<QByteArray(World &)> json(Json body)
{
    return [body](World &) { return dumpJson(body); };
}
// With "unique()" the server picks the id, so a caller that needs it must read $id from the reply.
Json create(Json data) { return Json{{"documentId", "unique()"}, {"data", std::move(data)}}; }
// A braced list becomes a JSON array: eq("pin", {"123456"}) gives
// {"method":"equal","attribute":"pin","values":["123456"]}, with the text kept as text.
Json eq(const char *attribute, Json values)
{
    return Json{{"method", "equal"}, {"attribute", attribute}, {"values", std::move(values)}};
}

// Used by both TEST_P and TEST_F. GoogleTest treats these as two suites, so the set-up runs once
// for each and the second gets a fresh world and job. GetParam() works only in the TEST_P body.
class ErrorTest : public ::testing::TestWithParam<ErrorCase>
{
public:
    static void SetUpTestSuite()
    {
        s_world = new World;
        // This job is the target of the update, delete and duplicate id rows. Its pin is a JSON
        // integer, the form that the text and fraction rows break.
        const RawReply created = s_world->http.call("POST", jobs(*s_world), s_world->ownerA,
                                                    create({{"number", "7"}, {"modell", "Vorher"}, {"pin", 123456}}));
        s_jobId = toQString(created.json()["$id"].get<std::string>());
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        // Cleared so that no pointer to the deleted world remains between the two suites.
        s_world = nullptr;
    }
    static World *s_world;
    static QString s_jobId;
};

World *ErrorTest::s_world = nullptr;
QString ErrorTest::s_jobId;

// Reads the id when called, so it is valid only after SetUpTestSuite has run; the table stores the
// function itself, not its result.
QString job(World &w) { return jobs(w) + u'/' + ErrorTest::s_jobId; }

// Each row should break one rule only, so that the expected type points to that rule.
// UpdateOneGoodOneBadKey pairs a valid modell with a bad pin: if the good key were stored before
// the bad one was refused, the list comparison would show it. The two stale rows send the same old
// moment, once ending in +00:00 and once in Z. 101 queries fail as a bad argument, whereas a
// single faulty query fails as a bad query.
const std::vector<ErrorCase> kErrorCases{
    {"SignInWhileSignedIn", "POST", [](World &) { return QStringLiteral("/account/sessions/email"); },
     json({{"email", "nord@example.com"}, {"password", "nord-pass-1"}}), 401, "user_session_already_exists",
     "user_session_already_exists"},
    {"UnknownDocument", "GET", [](World &w) { return jobs(w) + QStringLiteral("/doesnotexist"); }, raw({}), 404,
     "document_not_found"},
    {"PathLikeDocumentId", "GET", [](World &w) { return jobs(w) + QStringLiteral("/..%2F..%2Fcorvalind.sqlite"); },
     raw({}), 404, "document_not_found"},
    {"MalformedJson", "POST", jobs, raw("{\"documentId\": \"unique()\", \"data\": {"), 400, "general_argument_invalid"},
    {"BodyIsNotAnObject", "POST", jobs, raw("[1,2]"), 400, "general_argument_invalid"},
    {"UnknownAttribute", "POST", jobs, json(create({{"modell", "x"}, {"colour", "rot"}})), 400,
     "document_invalid_structure", "colour"},
    {"TextIntoInteger", "POST", jobs, json(create({{"pin", "123456"}})), 400, "document_invalid_structure", "pin"},
    {"FractionIntoInteger", "POST", jobs, json(create({{"pin", 1.5}})), 400, "document_invalid_structure", "pin"},
    {"NumberIntoText", "POST", jobs, json(create({{"modell", 5}})), 400, "document_invalid_structure", "modell"},
    {"ScalarIntoArray", "POST", jobs, json(create({{"usedParts", "p1"}})), 400, "document_invalid_structure",
     "usedParts"},
    {"WrongElementType", "POST", jobs, json(create({{"usedParts", {"p1", 2}}})), 400, "document_invalid_structure",
     "usedParts"},
    {"SystemKeyInData", "POST", jobs, json(create({{"$id", "mine"}, {"modell", "x"}})), 400,
     "document_invalid_structure"},
    {"EmptyData", "POST", jobs, json(create(Json::object())), 400, "document_missing_data"},
    {"MissingDocumentId", "POST", jobs, json({{"data", {{"modell", "x"}}}}), 400, "general_argument_invalid"},
    {"PathLikeNewId", "POST", jobs, json({{"documentId", "../evil"}, {"data", {{"modell", "x"}}}}), 400,
     "general_argument_invalid"},
    {"TooLongNewId", "POST", jobs, json({{"documentId", std::string(37, 'a')}, {"data", {{"modell", "x"}}}}), 400,
     "general_argument_invalid"},
    {"DuplicateId", "POST", jobs,
     [](World &) {
         // The id is read inside the lambda; json() would have captured it while the table was
         // built, when it was still empty.
         return dumpJson(Json{{"documentId", ErrorTest::s_jobId.toStdString()}, {"data", {{"modell", "x"}}}});
     },
     409, "document_already_exists"},
    {"UpdateWithNothing", "PATCH", job, json(Json::object()), 400, "document_missing_payload"},
    {"UpdateOneGoodOneBadKey", "PATCH", job, json({{"data", {{"modell", "Nachher"}, {"pin", "kein Integer"}}}}), 400,
     "document_invalid_structure"},
    {"UpdateUnknownDocument", "PATCH", [](World &w) { return jobs(w) + QStringLiteral("/missing"); },
     json({{"data", {{"modell", "x"}}}}), 404, "document_not_found"},
    {"StaleTimestamp",
     "PATCH",
     job,
     json({{"data", {{"modell", "Nachher"}}}}),
     409,
     "document_update_conflict",
     {},
     {{"X-Appwrite-Timestamp", "2020-01-01T00:00:00.000+00:00"}}},
    {"StaleTimestampOnDelete",
     "DELETE",
     job,
     raw({}),
     409,
     "document_update_conflict",
     {},
     {{"X-Appwrite-Timestamp", "2020-01-01T00:00:00.000Z"}}},
    {"OversizedBody", "POST", jobs,
     [](World &) {
         // Built only when the case runs, so the 17 MiB string is not held in the table and copied
         // with it.
         return dumpJson(create({{"modell", std::string(17 * 1024 * 1024, 'x')}}));
     },
     400, "general_argument_invalid"},
    {"QueryUnknownAttribute", "GET", [](World &w) { return jobsWith(w, {eq("colour", {"rot"})}); }, raw({}), 400,
     "general_query_invalid", "Invalid query: Attribute not found in schema: colour"},
    {"QuerySyntax", "GET", [](World &w) { return jobs(w) + QStringLiteral("?queries%5B0%5D=%7Bnot-json"); }, raw({}),
     400, "general_query_invalid", "Invalid query: Syntax error"},
    {"QueryEqualOnArray", "GET", [](World &w) { return jobsWith(w, {eq("usedParts", {"p1"})}); }, raw({}), 400,
     "general_query_invalid"},
    {"QueryTextForInteger", "GET", [](World &w) { return jobsWith(w, {eq("pin", {"123456"})}); }, raw({}), 400,
     "general_query_invalid"},
    {"QueryEqualWithoutValues", "GET", [](World &w) { return jobsWith(w, {eq("modell", Json::array())}); }, raw({}),
     400, "general_query_invalid"},
    {"QueryLimitZero", "GET",
     [](World &w) {
         return jobsWith(w, {Json{{"method", "limit"}, {"values", {0}}}});
     },
     raw({}), 400, "general_query_invalid"},
    {"QueryOrWithOneTerm", "GET",
     [](World &w) {
         // The nested query is valid by itself, so the refusal comes from "or" having a single
         // term.
         return jobsWith(w, {Json{{"method", "or"}, {"values", {eq("modell", {"x"})}}}});
     },
     raw({}), 400, "general_query_invalid"},
    {"TooManyQueries", "GET", [](World &w) { return jobsWith(w, std::vector<Json>(101, eq("modell", {"x"}))); },
     raw({}), 400, "general_argument_invalid"},
};

TEST_P(ErrorTest, FailsWithTheServiceErrorAndChangesNothing)
{
    const ErrorCase &test = GetParam();
    World &w = *s_world;
    // The raw bytes of the list are kept, so a changed value, an added job or a removed one makes
    // the final comparison fail.
    const QByteArray before = w.http.call("GET", jobs(w), w.ownerA).body;
    Headers headers = test.headers;
    headers.emplace_back("X-Appwrite-Project", w.server.projectId().toUtf8());
    // The owner is signed in for each row, so refusals are not due to a missing session.
    // SignInWhileSignedIn depends on this header.
    headers.emplace_back("X-Appwrite-Session", w.ownerA.toUtf8());
    headers.emplace_back("Content-Type", "application/json");
    // Uses send() with ready-made bytes, since call() is given JSON values here and could not
    // carry a malformed body; that is why the headers are set by hand.
    const RawReply reply = w.http.send(test.method, test.path(w), headers, test.body(w));
    EXPECT_EQ(reply.status, test.status) << reply.body.left(500).toStdString();
    EXPECT_EQ(reply.type(), test.type);
    const Json error = reply.json();
    EXPECT_EQ(error["code"], test.status);
    EXPECT_EQ(error["version"], "1.6.2");
    if (!test.messagePart.empty()) {
        EXPECT_NE(error["message"].get<std::string>().find(test.messagePart), std::string::npos) << error["message"];
    }
    EXPECT_EQ(w.http.call("GET", jobs(w), w.ownerA).body, before) << "a failed request left a trace";
}

INSTANTIATE_TEST_SUITE_P(Requests, ErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase> &testCase) {
                             // Gives names such as
                             // Requests/ErrorTest.FailsWithTheServiceErrorAndChangesNothing/EmptyData
                             // instead of a running index.
                             return std::string(testCase.param.name);
                         });

// Counterpart to the stale rows: sending back the stored $updatedAt unchanged must be accepted. It
// also shows that an update merges keys and takes null as a value. The attribute is "color"; the
// "colour" of the table is unknown to the schema.
TEST_F(ErrorTest, CurrentTimestampAllowsTheUpdate)
{
    const Json stored = s_world->http.call("GET", job(*s_world), s_world->ownerA).json();
    const RawReply reply = s_world->http.call(
        "PATCH", job(*s_world), s_world->ownerA, Json{{"data", {{"color", "blau"}, {"notes", nullptr}}}},
        {{"X-Appwrite-Timestamp", QByteArray::fromStdString(stored["$updatedAt"].get<std::string>())}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const Json updated = reply.json();
    EXPECT_EQ(updated["color"], "blau");
    EXPECT_EQ(updated["modell"], stored["modell"]) << "keys not given stay";
    EXPECT_EQ(updated["pin"], stored["pin"]);
    EXPECT_EQ(updated["$createdAt"], stored["$createdAt"]);
}

TEST_F(ErrorTest, TwoWritesInOneMillisecondStillConflict)
{
    // Two devices read the same state; the first writes, the second must be refused even when the clock has not moved.
    const ScopedClock frozen(QDateTime::currentDateTimeUtc());
    // Created after the clock is frozen, so creation and both updates happen at the same instant.
    const RawReply created = s_world->http.call("POST", jobs(*s_world), s_world->ownerA,
                                                Json{{"documentId", "unique()"}, {"data", {{"modell", "Vorher"}}}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const QString path = jobs(*s_world) + u'/' + QString::fromStdString(created.json()["$id"].get<std::string>());
    const QByteArray readStamp = QByteArray::fromStdString(created.json()["$updatedAt"].get<std::string>());
    const Json change{{"data", {{"modell", "Nachher"}}}};
    EXPECT_EQ(s_world->http.call("PATCH", path, s_world->ownerA, change, {{"X-Appwrite-Timestamp", readStamp}}).status,
              200);
    // Sends the same stamp that was just accepted. Comparing it with plain clock time would not
    // reveal the first write, as that time is still the same.
    const RawReply second = s_world->http.call("PATCH", path, s_world->ownerA, change,
                                               {{"X-Appwrite-Timestamp", readStamp}});
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.type(), "document_update_conflict");
}

TEST(SignInLimit, TenAttemptsPerHourAndEmail)
{
    World world;
    world.server.createStaff(world.shopA, QStringLiteral("neu@example.com"), QStringLiteral("neu-pass-1"),
                             QStringLiteral("Neu"), false);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const RawReply wrong = world.http.call("POST", QStringLiteral("/account/sessions/email"), {},
                                               Json{{"email", "neu@example.com"}, {"password", "falsch-falsch"}});
        ASSERT_EQ(wrong.status, 401) << attempt;
        EXPECT_EQ(wrong.type(), "user_invalid_credentials");
        // Counts down from 9 after the first attempt to 0 after the tenth, which is still answered
        // with 401; the eleventh is the first to be blocked.
        EXPECT_EQ(wrong.header("X-RateLimit-Remaining"), QByteArray::number(10 - attempt));
    }
    // The capitals check that a different spelling of the address shares the same count rather
    // than starting a new one.
    const RawReply blocked = world.http.call("POST", QStringLiteral("/account/sessions/email"), {},
                                             Json{{"email", "NEU@example.com"}, {"password", "neu-pass-1"}});
    EXPECT_EQ(blocked.status, 429) << "even the right password waits";
    EXPECT_EQ(blocked.type(), "general_rate_limit_exceeded");
    EXPECT_FALSE(world.http.signIn(QStringLiteral("sued@example.com"), QStringLiteral("sued-pass-1")).isEmpty())
        << "another e-mail is not affected";
}

TEST(SignInErrors, WrongPasswordUnknownUserAndShortPassword)
{
    World world;
    const auto attempt = [&](const char *email, const char *password) {
        return world.http.call("POST", QStringLiteral("/account/sessions/email"), {},
                               Json{{"email", email}, {"password", password}});
    };
    // A wrong password and an unknown address must give the same error type, so the type does not
    // reveal whether an account exists.
    EXPECT_EQ(attempt("nord@example.com", "falsches-passwort").type(), "user_invalid_credentials");
    EXPECT_EQ(attempt("niemand@example.com", "irgendein-passwort").type(), "user_invalid_credentials");
    // Four characters are refused as an invalid argument, not reported as wrong credentials.
    const RawReply shortPassword = attempt("nord@example.com", "kurz");
    EXPECT_EQ(shortPassword.status, 400);
    EXPECT_EQ(shortPassword.type(), "general_argument_invalid");
}

} // namespace
} // namespace corvalind::testing

namespace corvalind::testing {
namespace {

TEST_F(ErrorTest, InjectedWriteFailureHitsOnlyTheNextWriteOfItsCollection)
{
    // Arms one failure for the jobs collection. The write to the other collection must come first,
    // while the failure is still pending, or its success would prove nothing.
    s_world->server.backend().databases().failNextWrite(World::kJobs);
    const Json body{{"documentId", "unique()"}, {"data", {{"modell", "Injiziert"}}}};
    const RawReply conditionWrite = s_world->http.call(
        "POST", World::documentsPath(s_world->shopA.databaseId, QString::fromLatin1(World::kConditions)),
        s_world->ownerA, Json{{"documentId", "unique()"}, {"data", {{"name", "Kratzer"}}}});
    EXPECT_EQ(conditionWrite.status, 201) << "another collection is not affected";
    const RawReply failed = s_world->http.call("POST", jobs(*s_world), s_world->ownerA, body);
    EXPECT_EQ(failed.status, 500);
    // Must be read before the retry below, which sends the same body and does store an "Injiziert"
    // job.
    const Json page = s_world->http.call("GET", jobs(*s_world), s_world->ownerA).json();
    for (const Json &document : page["documents"])
        EXPECT_NE(document.value("modell", ""), "Injiziert") << "the failed write stored nothing";
    EXPECT_EQ(s_world->http.call("POST", jobs(*s_world), s_world->ownerA, body).status, 201)
        << "only the next write fails";
}

} // namespace
} // namespace corvalind::testing
