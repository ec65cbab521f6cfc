/*
 * Runs server functions over HTTP and checks what the caller gets back: a finished execution, a
 * waiting one that must be polled, or a refusal. The fixture puts its own handler behind
 * backOffice in a World made anew for each test, and registers none for userManagement. The
 * handler reports the caller as the server worked it out and echoes the body, so a test can read
 * both from responseBody.
 */
#include "world.h"

#include "server/server_app.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *backOffice = "65723a5ba372242d7631";    // anyone may run it
constexpr const char *userManagement = "656e4c8e0edf2ef0a078"; // signed-in users only

class FunctionsTest : public ::testing::Test
{
protected:
    FunctionsTest()
    {
        // Answers who called, as the server worked it out, and echoes the body.
        w.server.backend().functions().add(backOffice, [](const server::ExecutionRequest &request) {
            if (request.body == u"boom")
                throw std::runtime_error("exploded");
            const Json answer{{"caller", request.caller.user ? request.caller.user->id.toStdString() : "guest"},
                              {"body", request.body.toStdString()}};
            return server::ExecutionResult{200, QString::fromUtf8(dumpJson(answer)), Json::object(), {}, {}};
        });
    }
    RawReply execute(const char *function, const QString &session, Json body)
    {
        return w.http.call("POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(function)), session, body);
    }
    World w;
};

TEST_F(FunctionsTest, SynchronousRunAnswersTheFinishedExecution)
{
    const RawReply staff = execute(backOffice, w.workerA, Json{{"body", R"({"action":"loadDevices"})"}, {"async", false}});
    ASSERT_EQ(staff.status, 201) << staff.body.toStdString();
    const Json execution = staff.json();
    EXPECT_EQ(execution["status"], "completed");
    EXPECT_EQ(execution["functionId"], backOffice);
    EXPECT_EQ(execution["responseStatusCode"], 200);
    // responseBody is text that itself holds JSON, so it needs a second parse to get at the
    // handler's answer.
    const Json answer = parseJson(QByteArray::fromStdString(execution["responseBody"].get<std::string>()));
    EXPECT_NE(answer["caller"], "guest");
    EXPECT_EQ(answer["body"], R"({"action":"loadDevices"})");

    const Json guest = parseJson(QByteArray::fromStdString(execute(backOffice, {}, Json{{"body", "{}"}}).json()["responseBody"].get<std::string>()));
    EXPECT_EQ(guest["caller"], "guest");

    // The handler's exception still yields an execution as the reply: its status is failed and the
    // exception's text lands in errors.
    const RawReply failed = execute(backOffice, w.workerA, Json{{"body", "boom"}});
    EXPECT_EQ(failed.json()["status"], "failed");
    EXPECT_EQ(failed.json()["errors"], "exploded");
    EXPECT_EQ(execute(userManagement, w.workerA, Json{{"body", "{}"}}).json()["status"], "failed") << "no handler registered";
}

TEST_F(FunctionsTest, AsynchronousRunIsReadByItsCallerOnly)
{
    const RawReply started = execute(backOffice, w.workerA, Json{{"body", "spaeter"}, {"async", true}});
    ASSERT_EQ(started.status, 202);
    EXPECT_EQ(started.json()["status"], "waiting");
    const QString path = QStringLiteral("/functions/%1/executions/%2")
                             .arg(QLatin1String(backOffice), toQString(started.json()["$id"].get<std::string>()));
    // Polls for up to 3000 ms while Qt goes on handling events, since the 202 reply does not say
    // when the run ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.http.call("GET", path, w.workerA).json()["status"] == "completed"; }, 3000));
    EXPECT_NE(w.http.call("GET", path, w.workerA).json()["responseBody"].get<std::string>().find("spaeter"), std::string::npos);

    // Signed-in users who did not start the execution are told that it does not exist, ownerA
    // included, while a guest gets 401.
    const RawReply guest = w.http.call("GET", path);
    EXPECT_EQ(guest.status, 401);
    EXPECT_EQ(guest.type(), "general_unauthorized_scope");
    EXPECT_EQ(w.http.call("GET", path, w.ownerB).type(), "execution_not_found");
    EXPECT_EQ(w.http.call("GET", path, w.ownerA).type(), "execution_not_found");
}

TEST_F(FunctionsTest, RefusedExecutions)
{
    const RawReply unknown = execute("nope", w.workerA, Json{{"body", "{}"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.type(), "function_not_found");
    // The answer is 401 and not a failed execution, so the caller is judged before the absence of
    // a handler matters.
    const RawReply guest = execute(userManagement, {}, Json{{"body", "{}"}});
    EXPECT_EQ(guest.status, 401);
    EXPECT_EQ(guest.type(), "user_unauthorized");
    // Guests may run backOffice, so the extra header is the one ground for the 400. The differing
    // spellings show that upper and lower case make no difference.
    for (const char *header : {"x-appwrite-user-id", "X-Appwrite-Key", "X-APPWRITE-TRIGGER"}) {
        const RawReply forged = execute(backOffice, {}, Json{{"body", "{}"}, {"headers", {{header, "admin"}}}});
        EXPECT_EQ(forged.status, 400) << header;
    }
}

} // namespace
} // namespace corvalind::testing
