/*
 * Sends malformed, oversized and forged requests to a running server and checks the status and
 * error type of each refusal, then that the server still answers. Table entries are functions that
 * build or send their request from a World, because project id, sessions and paths exist only once
 * the suite has set one up. Requests that a normal HTTP client would not send go out as raw bytes
 * through RawSocket, the others through the World's client. Further tests cover the permitted
 * neighbours of the refused requests and the limits of ranges, integers and file ids. The World is
 * shared within a suite, so data written by one test is still there for the next.
 */
#include "raw_socket.h"
#include "world.h"

#include "server/functions/project_functions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

constexpr int kTooDeep = 60000; // far beyond the limit, as a stack-breaking body would be

// Gives well-formed JSON whose one peculiarity is its depth: nested(2) is "[[]]". The text takes
// two bytes per level, which matters where it has to fit into a header.
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Headers a request of the given session carries ("" for a guest).
QByteArray carriers(World &w, const QString &session = {})
{
    // Each header brings its own line end, so callers can append further headers directly.
    QByteArray headers = "X-Appwrite-Project: " + w.server.projectId().toUtf8() + "\r\n";
    if (!session.isEmpty())
        headers += "X-Appwrite-Session: " + session.toUtf8() + "\r\n";
    return headers;
}

// The extra headers are joined on as they are, so each of them must end in CRLF or it would run
// into what follows.
QByteArray jsonPost(World &w, const QByteArray &path, const QByteArray &body, const QString &session = {},
                    const QByteArray &extra = {})
{
    return rawRequest("POST", path, carriers(w, session) + "Content-Type: application/json\r\n" + extra, body);
}

// The "/v1" is part of the path here because a raw request is sent with exactly the path it is
// given.
QByteArray jobsPath(World &w)
{
    return "/v1" + World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs)).toUtf8();
}

QByteArray executionsPath(const char *functionId) { return QByteArray("/v1/functions/") + functionId + "/executions"; }

// A new job whose data holds the given JSON text.
QByteArray jobWith(const QByteArray &data) { return "{\"documentId\":\"unique()\",\"data\":" + data + '}'; }

// A request no well-behaved client sends: it must get the protocol's error body with its status, and the
// server must go on serving.
struct HostileCase
{
    const char *name;
    // Called inside the test and not while the table is built: the table is a global, initialised
    // before any World exists.
    std::function<QByteArray(World &)> request;
    int status;
    std::string type;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const HostileCase &value, std::ostream *out) { *out << value.name; }

// Serves both the TEST_P table and the plain TEST_F tests below. GoogleTest treats these as
// separate suites, so each gets its own World, set up once and shared by the tests in it. The
// plain tests have no parameter and must not call GetParam. Tests that write should use ids no
// other test relies on.
class HostileInputTest : public ::testing::TestWithParam<HostileCase>
{
public:
    static void SetUpTestSuite() { s_world = new World; }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }
    static World *s_world;
};

World *HostileInputTest::s_world = nullptr;

// Builds a complete WebSocket handshake, so that the origin is what decides the answer. The
// project is named in the query, as a browser has to do it, since it cannot add headers of its own
// to a WebSocket request.
QByteArray realtimeUpgrade(World &w, const QByteArray &origin)
{
    return rawRequest("GET", "/v1/realtime?project=" + w.server.projectId().toUtf8() + "&channels[]=account",
                      "Origin: " + origin +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n");
}

// The depth cases pin the limit at 64 levels. jobWith adds two objects around the value, so
// nested(62) makes 2 + 62 = 64 levels, is parsed and fails only because the document's structure
// is wrong, while nested(63) makes 65 and is refused as unreadable. The two error types tell these
// apart although both statuses are 400. The integer 9223372036854775808 is 2^63, one more than a
// signed 64-bit value holds; it too is refused as a matter of structure.
const std::vector<HostileCase> kHostileCases{
    {"DeepJsonInSignIn", [](World &w) { return jsonPost(w, "/v1/account/sessions/email", nested(kTooDeep)); }, 400,
     "general_argument_invalid"},
    {"DeepJsonInGuestExecution",
     [](World &w) { return jsonPost(w, executionsPath(server::functions::kBackOfficeId), nested(kTooDeep)); }, 400,
     "general_argument_invalid"},
    {"DeepJsonInExecutionOfUnknownFunction",
     [](World &w) { return jsonPost(w, executionsPath("000000000000000000ff"), nested(kTooDeep)); }, 400,
     "general_argument_invalid"},
    {"DeepJsonInDocumentData",
     [](World &w) { return jsonPost(w, jobsPath(w), jobWith("{\"modell\":" + nested(kTooDeep) + '}'), w.ownerA); }, 400,
     "general_argument_invalid"},
    {"JsonJustOverTheDepthLimit",
     [](World &w) { return jsonPost(w, jobsPath(w), jobWith("{\"modell\":" + nested(63) + '}'), w.ownerA); }, 400,
     "general_argument_invalid"},
    {"JsonAtTheDepthLimitIsReadAndJudged",
     [](World &w) { return jsonPost(w, jobsPath(w), jobWith("{\"modell\":" + nested(62) + '}'), w.ownerA); }, 400,
     "document_invalid_structure"},
    {"DeepJsonInFallbackCookie",
     [](World &w) {
         // 30000 levels make 60000 bytes, small enough to escape the 431 that a 100 KiB header
         // gets. The cookies are then judged by their content, and unreadable ones count as no
         // session at all.
         return rawRequest("GET", "/v1/account", carriers(w) + "X-Fallback-Cookies: " + nested(30000) + "\r\n");
     },
     401, "general_unauthorized_scope"},
    {"DeepJsonInSessionCredential",
     [](World &w) {
         // The JSON has 6 + 46000 + 14 = 46020 bytes, which Base64 turns into 61360 characters.
         // More levels could push the header over the size limit, and the case would end in 431
         // without testing the credential.
         const QByteArray credential = ("{\"id\":" + nested(23000) + ",\"secret\":\"x\"}").toBase64();
         return rawRequest("GET", "/v1/account", carriers(w) + "X-Appwrite-Session: " + credential + "\r\n");
     },
     401, "general_unauthorized_scope"},
    {"IntegerBeyondSixtyFourBits",
     [](World &w) { return jsonPost(w, jobsPath(w), jobWith("{\"pin\":9223372036854775808}"), w.ownerA); }, 400,
     "document_invalid_structure"},
    {"DeclaredBodyTooLarge",
     [](World &w) {
         // Declares 256 MiB but sends a single byte. The refusal has to come from the declared
         // length, since a server waiting for the rest would never answer.
         return "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\n" + carriers(w) +
             "Content-Length: 268435456\r\n\r\n{";
     },
     413, "general_request_body_too_large"},
    {"OneHugeHeaderWithAValidSession",
     [](World &w) {
         // The session is valid, so the size of the padding, 102400 bytes, is what draws the
         // refusal and not a missing sign-in.
         return rawRequest("GET", "/v1/account",
                           carriers(w, w.ownerA) + "X-Padding: " + QByteArray(100 * 1024, 'a') + "\r\n");
     },
     431, "general_request_header_fields_too_large"},
    {"TooManyHeaders",
     [](World &w) {
         // Here the number of headers counts and not their size: the longest, "X-H199: 1" with its
         // line end, has 11 bytes, so all 200 stay below 2200 bytes.
         QByteArray headers = carriers(w, w.ownerA);
         for (int i = 0; i < 200; ++i)
             headers += "X-H" + QByteArray::number(i) + ": 1\r\n";
         return rawRequest("GET", "/v1/account", headers);
     },
     431, "general_request_header_fields_too_large"},
    {"RequestLineTooLong",
     [](World &w) { return rawRequest("GET", "/v1/account?x=" + QByteArray(100 * 1024, 'a'), carriers(w)); }, 414,
     "general_request_uri_too_long"},
    {"ChunkedBody",
     [](World &w) {
         // The chunks are well formed, one of five bytes and the closing empty one. The request is
         // refused because it uses chunks in place of a declared length.
         return rawRequest("POST", "/v1/account/sessions/email", carriers(w) + "Transfer-Encoding: chunked\r\n") +
             "5\r\nhello\r\n0\r\n\r\n";
     },
     411, "general_length_required"},
    {"ContradictingContentLengths",
     [](World &w) {
         // The body has two bytes, so the first length would even fit. Neither may be picked,
         // because the two disagree about where the next request begins.
         return rawRequest("POST", "/v1/account/sessions/email",
                           carriers(w) + "Content-Length: 2\r\nContent-Length: 3\r\n") +
             "{}";
     },
     400, "general_argument_invalid"},
    {"NegativeContentLength",
     [](World &w) { return rawRequest("POST", "/v1/account/sessions/email", carriers(w) + "Content-Length: -1\r\n"); },
     400, "general_argument_invalid"},
    {"GarbageRequestLine", [](World &) { return QByteArray("\x01\x02 nonsense\r\n\r\n"); }, 400,
     "general_argument_invalid"},
    {"UnknownHttpVersion", [](World &w) { return rawRequest("GET", "/v1/account", carriers(w), {}, "HTTP/9.9"); }, 400,
     "general_argument_invalid"},
    {"ForeignOriginWrites",
     [](World &w) {
         // Session and body are both valid, so the 403 can only stem from the origin. The same
         // origin may read, as a later test shows.
         return jsonPost(w, jobsPath(w), jobWith("{\"modell\":\"x\"}"), w.ownerA, "Origin: https://evil.example\r\n");
     },
     403, "general_unknown_origin"},
    {"ForeignOriginOpensRealtime", [](World &w) { return realtimeUpgrade(w, "https://evil.example"); }, 403,
     "general_unknown_origin"},
    {"LoopbackLookalikeOriginOpensRealtime",
     [](World &w) { return realtimeUpgrade(w, "http://localhost.evil.example"); }, 403, "general_unknown_origin"},
    {"CrossSiteCookieNamesProjectInQuery",
     [](World &w) {
         // The cookie carries a genuine session, and browsers attach cookies to requests started
         // by other sites. The project named in the query is therefore not accepted for a
         // cross-site request, and the account is not served.
         return rawRequest("GET", "/v1/account?project=" + w.server.projectId().toUtf8(),
                           "Cookie: a_session_" + w.server.projectId().toUtf8() + '=' + w.ownerA.toUtf8() +
                               "\r\nSec-Fetch-Site: cross-site\r\n");
     },
     404, "project_not_found"},
};

TEST_P(HostileInputTest, AnswersWithTheProtocolErrorAndServesOn)
{
    const HostileCase &test = GetParam();
    RawSocket socket(s_world->server.port());
    ASSERT_TRUE(socket.isConnected());
    socket.send(test.request(*s_world));
    const auto response = socket.readResponse();
    ASSERT_TRUE(response) << "no answer; received: " << socket.pending().left(200).toStdString();
    EXPECT_EQ(response->status, test.status) << response->body.toStdString();
    EXPECT_EQ(response->type(), test.type);
    // The error body repeats the HTTP status as code, and the two must agree.
    EXPECT_EQ(response->json()["code"], test.status);
    EXPECT_EQ(response->header("Content-Type"), "application/json; charset=UTF-8");

    // A new connection is used because the refusal may have closed the first one. An answer here
    // shows that the server outlived the request.
    RawSocket next(s_world->server.port());
    next.send(rawRequest("GET", "/v1/ping"));
    const auto pong = next.readResponse();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->body, "Pong!");
}

// The case's name becomes the last part of the test's name, so it must be unique and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, HostileInputTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto &param) { return std::string(param.param.name); });

// A request that carries a NUL character in a text, wherever it is read.
struct NulCase
{
    const char *name;
    std::function<RawReply(World &)> send;
};

// The length is given explicitly: built from "\0" alone, the string would end at the NUL and be
// empty.
const std::string kNul("\0", 1);

// Shop A's store document and jobs.
QString shopAStoreDocument(World &w)
{
    return World::documentsPath(QLatin1String(World::kMainDatabase), QLatin1String(World::kStores)) + u'/' +
        w.shopA.storeId;
}

QString shopAJobs(World &w) { return QString::fromUtf8(jobsPath(w).mid(3)); } // without the "/v1" RawHttp adds

const std::vector<NulCase> kNulCases{
    {"SignInEmail",
     [](World &w) {
         return w.http.call("POST", QStringLiteral("/account/sessions/email"), {},
                            Json{{"email", "inhaber" + kNul + "@example.com"}, {"password", "geheim-123"}});
     }},
    {"NewWorkersEmailInAFunctionsBody",
     [](World &w) {
         // The worker's data travels as JSON text inside the outer JSON. There the NUL is only an
         // escape sequence, so it becomes a character again when the inner text is parsed, not
         // when the request is.
         const Json worker{{"createUser", true},
                           {"teamID", w.shopA.teamId.toStdString()},
                           {"storeSpecificDatabase", w.shopA.databaseId.toStdString()},
                           {"email", "nul-neu" + kNul + "@example.com"},
                           {"password", "neu-pass-123"},
                           {"firstName", "Nul"},
                           {"lastName", "Neumann"},
                           {"admin", false},
                           {"branchID", ""}};
         return w.http.call(
             "POST",
             QStringLiteral("/functions/%1/executions").arg(QLatin1String(server::functions::kUserManagementId)),
             w.ownerA, Json{{"body", dumpJson(worker).toStdString()}});
     }},
    {"SmtpPassword",
     [](World &w) {
         // As with the new worker, the NUL is hidden in an inner JSON text, this time in a
         // document attribute.
         const Json smtp{{"host", "smtp.nul.example"}, {"port", 587}, {"userName", "nul"}, {"password", "ge" + kNul}};
         return w.http.call("PATCH", shopAStoreDocument(w), w.ownerA,
                            Json{{"data", {{"customSMTP", dumpJson(smtp).toStdString()}}}});
     }},
    {"FileName",
     [](World &w) {
         // The _s literal knows its full length, so the name goes on with ".pdf" after the NUL.
         return w.upload(w.ownerA, QLatin1String(World::kLetterPaperBucket), u"brief\0.pdf"_s, "%PDF-1.4 nul");
     }},
    {"DocumentText",
     [](World &w) {
         return w.http.call("POST", shopAJobs(w), w.ownerA,
                            Json{{"documentId", "nul-job"}, {"data", {{"modell", "a" + kNul + "b"}}}});
     }},
    {"QueryValue",
     [](World &w) {
         // The NUL is put in as a raw byte, not as a JSON escape, and reaches the URL as %00
         // through the percent encoding.
         const QByteArray query = R"({"method":"equal","attribute":"modell","values":["a)" + QByteArray(1, '\0') +
             R"("]})";
         return w.http.call(
             "GET", shopAJobs(w) + u"?queries%5B0%5D="_s + QString::fromLatin1(query.toPercentEncoding()), w.ownerA);
     }},
};

// Neither store keeps a NUL in a text: wherever a request carries one it is refused with 400, on SQLite as on
// PostgreSQL, and nothing of the request is written.
TEST_F(HostileInputTest, ANulCharacterInAnyTextIsRefusedAndNothingIsWritten)
{
    World &w = *s_world;
    // Kept for the comparison at the end, which shows that the refused SMTP change left the store
    // document as it was.
    const RawReply storeBefore = w.http.call("GET", shopAStoreDocument(w), w.ownerA);
    ASSERT_EQ(storeBefore.status, 200);
    for (const NulCase &test : kNulCases) {
        SCOPED_TRACE(test.name);
        const RawReply refused = test.send(w);
        EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
        EXPECT_EQ(refused.json().value("type", std::string()), "general_argument_invalid");
        // Other faults share this status and type, so the message must name the NUL to show that
        // it was the reason.
        EXPECT_NE(refused.json().value("message", std::string()).find("NUL"), std::string::npos)
            << refused.body.toStdString();
    }
    // A raw NUL in a path segment, which no URL class would send as it is.
    RawSocket socket(w.server.port());
    // The length of 8 keeps the "job" behind the NUL, where a plain C string would stop at "/nul".
    socket.send(rawRequest("GET", jobsPath(w) + QByteArray("/nul\0job", 8), carriers(w, w.ownerA)));
    const auto refused = socket.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << refused->body.toStdString();
    EXPECT_EQ(refused->type(), "general_argument_invalid");

    const Json workers = w.runFunction(server::functions::kUserManagementId,
                                       Json{{"listUsers", true}, {"teamID", w.shopA.teamId.toStdString()}}, w.ownerA);
    ASSERT_TRUE(workers.contains("workers")) << workers.dump();
    // "nul-neu" is the part of the address before the NUL, so a worker saved with a cut-off
    // address would be found too.
    EXPECT_EQ(workers.dump().find("nul-neu"), std::string::npos) << workers.dump();
    EXPECT_EQ(w.http.call("GET", shopAJobs(w) + u"/nul-job"_s, w.ownerA).status, 404);
    // A missing customSMTP reads as null on both sides, so the check also holds for a store that
    // never had one.
    EXPECT_EQ(w.http.call("GET", shopAStoreDocument(w), w.ownerA).json().value("customSMTP", Json()),
              storeBefore.json().value("customSMTP", Json()));
}

// The legitimate neighbours of the hostile cases still work.
TEST_F(HostileInputTest, AllowedOriginsReadsFromAnywhereAndLargeIntegersAreServed)
{
    World &w = *s_world;
    // Loopback origins may write whatever their port, whether given by name, as IPv4 or as IPv6.
    for (const QByteArray origin : {"http://localhost:3000", "http://127.0.0.1:8081", "http://[::1]:9000"}) {
        RawSocket socket(w.server.port());
        socket.send(jsonPost(w, jobsPath(w), jobWith("{\"modell\":\"x\"}"), w.ownerA, "Origin: " + origin + "\r\n"));
        const auto response = socket.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 201) << origin.toStdString() << ' ' << response->body.toStdString();
    }
    RawSocket reader(w.server.port());
    // An unknown origin blocks writing and the realtime connection but not a plain read with a
    // valid session.
    reader.send(rawRequest("GET", jobsPath(w), carriers(w, w.ownerA) + "Origin: https://evil.example\r\n"));
    const auto read = reader.readResponse();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 200);

    RawSocket largest(w.server.port());
    // This is 2^63 - 1, the largest value that fits. It must come back exactly; a detour through
    // double would round it up to 2^63.
    largest.send(jsonPost(w, jobsPath(w), jobWith("{\"pin\":9223372036854775807}"), w.ownerA));
    const auto created = largest.readResponse();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 201) << created->body.toStdString();
    EXPECT_EQ(created->json()["pin"], std::numeric_limits<qint64>::max());
}

// The body of an execution is the function's input: nested without bound it is refused by the function,
// not by a crash.
TEST_F(HostileInputTest, DeepFunctionBodyIsAnsweredByTheFunction)
{
    World &w = *s_world;
    // The brackets are inside a JSON string, so the request itself is one level deep and passes
    // the check that stops the same brackets sent as a bare body. The function then reports the
    // bad input in its answer, which is why the execution counts as completed and not failed.
    const RawReply reply = w.http.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(server::functions::kBackOfficeId)),
        w.ownerA, Json{{"body", nested(kTooDeep).toStdString()}});
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    EXPECT_EQ(reply.json()["status"], "completed");
    EXPECT_EQ(reply.json()["responseBody"], "{\"error\":\"Ungültige Anfrage\"}");
}

TEST_F(HostileInputTest, ExecutionWithoutAsyncRunsAwaited)
{
    World &w = *s_world;
    // With async left out the reply is 201 and the finished execution, not the 202 and waiting of
    // an asynchronous run.
    const RawReply reply = w.http.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(server::functions::kBackOfficeId)),
        w.ownerA, Json{{"body", "{\"action\":\"x\"}"}});
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    EXPECT_EQ(reply.json()["status"], "completed");
}

// A range past any file size must neither wrap around to the file's start nor serve a truncated end.
TEST_F(HostileInputTest, OverflowingRangesGiveTheRightBytesOr416)
{
    World &w = *s_world;
    const QByteArray bytes = "0123456789abcdef";
    const RawReply uploaded = w.upload(w.ownerA, QLatin1String(World::kLetterPaperBucket), QStringLiteral("r.pdf"),
                                       bytes);
    ASSERT_EQ(uploaded.status, 201);
    const QString path = QStringLiteral("/storage/buckets/%1/files/%2/download")
                             .arg(QLatin1String(World::kLetterPaperBucket),
                                  toQString(uploaded.json()["$id"].get<std::string>()));
    // The file has 16 bytes, at offsets 0 to 15. A start beyond them gives 416; an end beyond them
    // is cut to 15, so "4-" with a huge end yields the 12 bytes from "4" to "f"; a suffix longer
    // than the file yields all of it. 18446744073709551616 is 2^64, which would wrap around to 0
    // in 64 bits. The range 2-3 includes both ends and gives two bytes.
    struct Case
    {
        QByteArray range;
        int status;
        QByteArray body;
    } cases[] = {
        {"bytes=99999999999999999999-", 416, {}},
        {"bytes=4-99999999999999999999", 206, "456789abcdef"},
        {"bytes=-99999999999999999999", 206, bytes},
        {"bytes=18446744073709551615-18446744073709551616", 416, {}},
        {"bytes=2-3", 206, "23"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        const RawReply reply = w.http.call("GET", path, w.ownerA, nullptr, {{"Range", c.range}});
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 206)
            EXPECT_EQ(reply.body, c.body);
        else
            EXPECT_EQ(reply.type(), "storage_invalid_range");
    }
    // Two Range headers contradict each other: neither is served.
    RawSocket socket(w.server.port());
    // The first range alone could be served, so the 416 shows that the server does not simply take
    // the first header.
    socket.send(rawRequest("GET", "/v1" + path.toUtf8(),
                           carriers(w, w.ownerA) + "Range: bytes=0-1\r\nRange: bytes=99999999999999999999-\r\n"));
    const auto twice = socket.readResponse();
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->status, 416);
}

// Whether another shop uses a file id must not show: the id is free in the caller's own shop.
TEST_F(HostileInputTest, AnotherShopsFileIdIsNotRevealed)
{
    World &w = *s_world;
    const QString bucket = QLatin1String(World::kLetterPaperBucket);
    const QString id = QStringLiteral("briefpapier-nord");
    ASSERT_EQ(w.upload(w.ownerA, bucket, QStringLiteral("a.pdf"), "from A", id).status, 201);
    // The same upload is made with an id shop A already uses and with one nobody uses. Equal
    // statuses mean that shop B learns nothing from the answer.
    const RawReply taken = w.upload(w.ownerB, bucket, QStringLiteral("b.pdf"), "from B", id);
    const RawReply fresh = w.upload(w.ownerB, bucket, QStringLiteral("c.pdf"), "from B", QStringLiteral("frei-123"));
    EXPECT_EQ(taken.status, fresh.status);
    EXPECT_EQ(taken.status, 201) << taken.body.toStdString();

    const auto download = [&](const QString &session) {
        return w.http.call("GET", QStringLiteral("/storage/buckets/%1/files/%2/download").arg(bucket, id), session);
    };
    // One id now stands for two files, and the session decides which of them is read.
    EXPECT_EQ(download(w.ownerA).body, "from A");
    EXPECT_EQ(download(w.ownerB).body, "from B");
    // Within one shop the id stays unique, so a second upload is refused and does not replace the
    // file.
    EXPECT_EQ(w.upload(w.ownerA, bucket, QStringLiteral("a.pdf"), "again", id).type(), "storage_file_already_exists");
    EXPECT_EQ(w.http.call("DELETE", QStringLiteral("/storage/buckets/%1/files/%2").arg(bucket, id), w.ownerB).status,
              204);
    EXPECT_EQ(download(w.ownerA).body, "from A") << "deleting B's file leaves A's";
}

} // namespace
} // namespace corvalind::testing
