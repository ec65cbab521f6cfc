/*
 * Tests the execution routes with raw HTTP requests, so that status codes, error types and the
 * exact JSON are visible. Each test gets a fresh server with one shop and a signed-in owner, and
 * may add its own handlers to the registry without affecting others. A request goes through
 * execute, the registry picks the action from the body, and the resulting execution is compared
 * directly or read back with read or awaitFinal. Time limits and rate limits are tested with a
 * timer as a gate and with a fixed clock.
 */
#include "support/raw_http.h"

#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/server_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace server::functions;

// The members are built in the order they are declared, and each needs the ones before it: the
// HTTP helper talks to the server, the shop is created on it, and the sign-in uses both. Moving
// m_staff up would sign in with an account that does not exist yet.
class FunctionsTest : public ::testing::Test
{
protected:
    TestServer m_server;
    RawHttp m_http{m_server};
    TestShop m_shop = m_server.createShop(QStringLiteral("Handy Ecke"), QStringLiteral("inhaber@example.com"),
                                          QStringLiteral("geheim-123"));
    QString m_staff = m_http.signIn(m_shop.ownerEmail, m_shop.ownerPassword);

    // The live registry of the running server: a handler added through it is used from the next
    // request on.
    server::FunctionRegistry &registry() { return m_server.backend().functions(); }

    // Posts one execution. The body travels as a string inside the request's JSON, so it is
    // serialised twice. With async false the reply already holds the final state; with true it is
    // only queued. An empty session makes the caller a guest.
    RawReply execute(const QString &functionId, const Json &body, const QString &session, bool async = false,
                     const Json &headers = Json::object())
    {
        return m_http.call("POST", QStringLiteral("/functions/%1/executions").arg(functionId), session,
                           Json{{"body", dumpJsonString(body).toStdString()}, {"async", async}, {"headers", headers}});
    }

    // Fetches a stored execution. The function id is part of the path and has to match the one the
    // execution was started with.
    RawReply read(const QString &functionId, const std::string &executionId, const QString &session)
    {
        return m_http.call(
            "GET", QStringLiteral("/functions/%1/executions/%2").arg(functionId, QString::fromStdString(executionId)),
            session);
    }

    // Polls as the client does until the execution reached a final state.
    Json awaitFinal(const QString &functionId, const std::string &executionId)
    {
        // Gives up after five seconds and returns a null value. Reads with the staff session, so
        // it only finds executions that this user may read.
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            const Json execution = read(functionId, executionId, m_staff).json();
            if (execution["status"] == "completed" || execution["status"] == "failed")
                return execution;
            // Work queued on this thread's event loop gets its turn between two reads.
            QCoreApplication::processEvents();
        }
        return Json();
    }
};

// One request body with the action it should lead to. Some bodies name the action in an "action"
// field, others select it by flags or by the lack of them.
struct DispatchCase
{
    const char *functionId;
    const char *body;
    const char *action; // the action the body selects
};

// Every function of the project exists, runs for staff, and routes its bodies to the actions they name.
TEST_F(FunctionsTest, BodiesReachTheActionTheyName)
{
    // Flags count by value, not just by presence: "uploadJob":false loads a job and true saves it.
    // Bodies without a deciding flag fall to a default, so a user management body with only a
    // database and a userID deletes the user. Keep that in mind when adding a flag, since a body
    // that is not recognised may end up there.
    const DispatchCase cases[] = {
        {kBackOfficeId, R"({"storeID":"s","action":"matchCustomer","firstName":"A"})", "matchCustomer"},
        {kBackOfficeId, R"({"storeID":"s","uploadJob":true,"customerExists":false})", kIntakeAction},
        {kOutsideRepairerId, R"({"uploadJob":false,"storeNumber":"1","jobNumber":"2","jobPin":"3"})", kLoadJobAction},
        {kOutsideRepairerId, R"({"storeNumber":"1","uploadJob":true,"jobID":"j"})", kSaveJobAction},
        {kOutsideRepairerId, R"({"createKva":true,"storeNumber":"1"})", kCreateKvaAction},
        {kUserManagementId, R"({"listUsers":true,"teamID":"t"})", kListUsersAction},
        {kUserManagementId, R"({"createUser":true,"teamID":"t"})", kCreateUserAction},
        {kUserManagementId, R"({"editUser":true,"workerID":"w"})", kEditUserAction},
        {kUserManagementId, R"({"storeSpecificDatabase":"d","userID":"u"})", kDeleteUserAction},
        {kRecordPackagesId, R"({"targetDatabase":"d","cvdID":"f","useTemplate":false})", kProcessAction},
        {kRecordPackagesId, R"({"checkForErrors":true,"executionId":"e"})", kCheckAction},
        {kAccountingTokensId, R"({"application":"lexoffice","code":"c"})", kCodeExchangeAction},
        {kAccountingTokensId, R"({"application":"lexoffice","createRefresh":true})", kRefreshAction},
        {kDataMigrationId, R"({"storeSpecificDatabase":"d","targetVersion":"2.0.x"})", kMigrateAction},
        {kDataMigrationId, R"({"checkForErrors":true,"executionId":"e"})", kCheckAction},
    };
    // Each case goes through the real routing, then compares the name that comes back with the
    // expected action.
    for (const auto &c : cases) {
        const QString function = QLatin1String(c.functionId);
        SCOPED_TRACE(c.body);
        const Json body = parseJson(QByteArray(c.body));

        // Before the feature arrives the action is unknown, which is an answer, not a failed run.
        RawReply reply;
        // Only actions without a handler are tried in this state; one that is already registered
        // would really run. Once every action has a handler, this branch is skipped.
        if (!registry().hasAction(function, QLatin1String(c.action))) {
            reply = execute(function, body, m_staff);
            ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
            EXPECT_EQ(reply.json()["status"], "completed");
            EXPECT_EQ(parseJson(reply.json()["responseBody"].get<std::string>()),
                      Json({{"error", "Unbekannte Aktion"}}));
        }

        // Puts an echo in place of whatever is registered for the action. It has to win over an
        // existing handler, because the comparison below expects the echo's answer.
        registry().addAction(function, QLatin1String(c.action),
                             [c](const server::FunctionRequest &request, const Json &sent) {
                                 return Json{{"action", c.action},
                                             {"sameBody", sent == parseJson(request.body)},
                                             {"user", request.caller.user->id.toStdString()}};
                             });
        reply = execute(function, body, m_staff);
        EXPECT_EQ(parseJson(reply.json()["responseBody"].get<std::string>()),
                  Json({{"action", c.action}, {"sameBody", true}, {"user", m_shop.ownerUserId.toStdString()}}));
    }
}

// Answers when `gate` fires: a handler waiting for a peer that does not answer in time.
QCoro::Task<Json> answerWhenOpened(QTimer *gate)
{
    // Suspends until the timer's next timeout. Restarting the timer meanwhile moves that moment,
    // which is how the test decides when the answer comes.
    co_await qCoro(*gate).waitForTimeout();
    co_return Json{{"spät", true}};
}

// The same wait for a handler registered for a whole function, which has to return a complete
// response instead of just the JSON of an action.
QCoro::Task<server::FunctionResponse> respondWhenOpened(QTimer *gate)
{
    const Json answer = co_await answerWhenOpened(gate);
    co_return server::FunctionResponse::json(answer);
}

// A handler that has not answered within the time limit fails the awaited execution with a clear text; its
// answer, when it comes at last, is dropped and the stored execution stays as it was answered.
TEST_F(FunctionsTest, AwaitedExecutionFailsAtTheTimeLimitAndDropsTheLateAnswer)
{
    using namespace std::chrono_literals;
    // The handlers below keep the address of this local timer, so none of them may run after the
    // test body has returned.
    QTimer gate;
    gate.setSingleShot(true);
    // Ten minutes is far beyond the limit set next, so the gate stays shut until it is restarted
    // on purpose.
    gate.start(10min);
    // 300 ms keeps the test short and shows up again in the expected error text as "0,3 Sekunden".
    m_server.backend().executions().setTimeLimit(300ms);

    struct Case
    {
        const char *name;
        const char *functionId;
        std::function<void()> install;
    };
    // A handler can be registered for one action or for a whole function, and the time limit has
    // to hold for both. Each case uses a different function, so the second registration leaves the
    // first in place for the end of the test.
    const Case cases[] = {
        {"action", kBackOfficeId,
         [&] {
             registry().addAsyncAction(QLatin1String(kBackOfficeId), QStringLiteral("loadDevices"),
                                       [&gate](server::FunctionRequest, Json) { return answerWhenOpened(&gate); });
         }},
        {"function", kOutsideRepairerId,
         [&] {
             registry().addAsync(QLatin1String(kOutsideRepairerId),
                                 [&gate](server::FunctionRequest) { return respondWhenOpened(&gate); });
         }},
    };
    // Keeps the executions as they were answered, to compare them again after the late answers
    // have arrived.
    std::vector<std::pair<QString, Json>> answered;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.install();
        // The call returns although the handler is still suspended: the limit ends the wait, not
        // the handler.
        const RawReply reply = execute(QLatin1String(c.functionId), Json{{"action", "loadDevices"}}, m_staff);
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
        const Json execution = reply.json();
        EXPECT_EQ(execution["status"], "failed");
        EXPECT_EQ(execution["errors"], "Die Funktion hat nicht innerhalb von 0,3 Sekunden geantwortet.");
        EXPECT_EQ(execution["responseBody"], "");
        // What is stored equals what was answered, before any late answer could change it.
        EXPECT_EQ(read(QLatin1String(c.functionId), execution["$id"], m_staff).json(), execution);
        answered.emplace_back(QLatin1String(c.functionId), execution);
    }

    // Fires on the next pass of the event loop and wakes both suspended handlers at once.
    gate.start(0);
    // Runs the event loop for 300 ms so that the late answers really get to the server before the
    // stored executions are read again.
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A single-shot timer is inactive once it has fired. Without this check the comparison below
    // would also pass if the handlers had never been woken.
    EXPECT_FALSE(gate.isActive());
    for (const auto &[functionId, execution] : answered)
        EXPECT_EQ(read(functionId, execution["$id"], m_staff).json(), execution) << functionId.toStdString();

    // Within the limit the same handler's answer is the execution's answer.
    m_server.backend().executions().setTimeLimit(server::FunctionsService::kDefaultTimeLimit);
    // The action handler from the first case is still registered and waits on the same timer, so
    // restarting it is enough. It has to be started before the call, because execute blocks until
    // the answer is there.
    gate.start(50ms);
    const Json inTime = execute(QLatin1String(kBackOfficeId), Json{{"action", "loadDevices"}}, m_staff).json();
    EXPECT_EQ(inTime["status"], "completed");
    EXPECT_EQ(parseJson(inTime["responseBody"].get<std::string>()), Json({{"spät", true}}));
}

TEST_F(FunctionsTest, AwaitedExecutionHasTheProtocolShape)
{
    // The action is unknown, which still gives a completed run with status code 200, so no handler
    // is needed to look at the shape.
    const RawReply reply = execute(QLatin1String(kBackOfficeId), Json{{"action", "x"}}, m_staff, false,
                                   Json{{"Content-Type", "application/json"}});
    ASSERT_EQ(reply.status, 201);
    const Json execution = reply.json();
    // The order counts too, as the keys are compared as a list. They are not sorted ($id stands
    // before $createdAt), so this relies on Json keeping the order in which they were received.
    const std::vector<std::string> keys{"$id",
                                        "$createdAt",
                                        "$updatedAt",
                                        "$permissions",
                                        "functionId",
                                        "trigger",
                                        "status",
                                        "requestMethod",
                                        "requestPath",
                                        "requestHeaders",
                                        "responseStatusCode",
                                        "responseBody",
                                        "responseHeaders",
                                        "logs",
                                        "errors",
                                        "duration",
                                        "scheduledAt"};
    std::vector<std::string> actual;
    for (const auto &[key, value] : execution.items())
        actual.push_back(key);
    EXPECT_EQ(actual, keys);
    EXPECT_EQ(execution["functionId"], kBackOfficeId);
    EXPECT_EQ(execution["trigger"], "http");
    EXPECT_EQ(execution["requestMethod"], "POST");
    EXPECT_EQ(execution["requestPath"], "/");
    // The header sent as "Content-Type" is recorded with a lower-case name, and nothing else is
    // listed.
    EXPECT_EQ(execution["requestHeaders"], Json::parse(R"([{"name":"content-type","value":"application/json"}])"));
    EXPECT_EQ(execution["responseStatusCode"], 200);
    // Only the user who started the execution may read it, which the two reads below depend on.
    EXPECT_EQ(execution["$permissions"], Json::array({"read(\"user:" + m_shop.ownerUserId.toStdString() + "\")"}));
    EXPECT_TRUE(execution["duration"].is_number_float());
    EXPECT_TRUE(execution["scheduledAt"].is_null());

    // The owner reads it back unchanged; another signed-in user does not find it.
    EXPECT_EQ(read(QLatin1String(kBackOfficeId), execution["$id"], m_staff).json(), execution);
    const TestShop other = m_server.createShop(QStringLiteral("Andere"), QStringLiteral("andere@example.com"),
                                               QStringLiteral("geheim-456"));
    // The foreign user gets 404 and not a refusal, so the reply does not tell that the execution
    // exists.
    const RawReply foreign = read(QLatin1String(kBackOfficeId), execution["$id"],
                                  m_http.signIn(other.ownerEmail, other.ownerPassword));
    EXPECT_EQ(foreign.status, 404);
    EXPECT_EQ(foreign.type(), "execution_not_found");
    // Even its owner does not find the execution under another function's id.
    EXPECT_EQ(read(QLatin1String(kUserManagementId), execution["$id"], m_staff).type(), "execution_not_found");
}

TEST_F(FunctionsTest, AsynchronousExecutionIsQueuedAndReachesItsFinalState)
{
    // The body has no checkForErrors, so it is routed to this action. The cvdID decides between an
    // answer and an exception, which covers both final states.
    registry().addAction(QLatin1String(kRecordPackagesId), QLatin1String(kProcessAction),
                         [](const server::FunctionRequest &, const Json &body) {
                             if (jsonString(body, "cvdID") == u"kaputt")
                                 throw std::runtime_error("Paket konnte nicht gelesen werden");
                             return Json{{"written", 3}};
                         });
    struct Case
    {
        const char *cvdId;
        const char *status;
        const char *errors;
        const char *responseBody;
    } cases[] = {{"gut", "completed", "", R"({"written":3})"},
                 {"kaputt", "failed", "Paket konnte nicht gelesen werden", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cvdId);
        const RawReply queued = execute(QLatin1String(kRecordPackagesId), Json{{"cvdID", c.cvdId}}, m_staff, true);
        // A queued run is accepted with 202, whereas an awaited one is answered with 201.
        ASSERT_EQ(queued.status, 202) << queued.body.toStdString();
        EXPECT_EQ(queued.json()["status"], "waiting");
        EXPECT_EQ(queued.json()["responseBody"], "");
        const Json done = awaitFinal(QLatin1String(kRecordPackagesId), queued.json()["$id"]);
        EXPECT_EQ(done["status"], c.status);
        EXPECT_EQ(done["errors"], c.errors);
        EXPECT_EQ(done["responseBody"], c.responseBody);
        // The final state belongs to the execution that was queued: its creation time stays that
        // of the queueing.
        EXPECT_EQ(done["$createdAt"], queued.json()["$createdAt"]);
    }
}

TEST_F(FunctionsTest, ThrowingHandlerGivesFailedAwaitedExecution)
{
    registry().addAction(
        QLatin1String(kUserManagementId), QLatin1String(kListUsersAction),
        [](const server::FunctionRequest &, const Json &) -> Json { throw std::out_of_range("Team fehlt"); });
    const RawReply reply = execute(QLatin1String(kUserManagementId), Json{{"listUsers", true}}, m_staff);
    // A failing handler does not make the request fail: HTTP still says 201, and the 500 is found
    // inside the execution, next to the text of the exception.
    ASSERT_EQ(reply.status, 201);
    EXPECT_EQ(reply.json()["status"], "failed");
    EXPECT_EQ(reply.json()["errors"], "Team fehlt");
    EXPECT_EQ(reply.json()["responseStatusCode"], 500);
    // The server keeps serving.
    EXPECT_EQ(execute(QLatin1String(kUserManagementId), Json{{"listUsers", false}}, m_staff).json()["status"],
              "completed");
}

TEST_F(FunctionsTest, GuestsRunOnlyFunctionsOpenToThemAndNeverReadExecutions)
{
    struct Case
    {
        const char *functionId;
        int status;
        const char *type;
    } cases[] = {
        {kBackOfficeId, 201, ""},
        {kOutsideRepairerId, 201, ""},
        {kAccountingTokensId, 201, ""},
        {kUserManagementId, 401, "user_unauthorized"},
        {kRecordPackagesId, 401, "user_unauthorized"},
        {kDataMigrationId, 401, "user_unauthorized"},
        {"000000000000000000ff", 404, "function_not_found"},
    };
    // Three outcomes: open functions run even though "x" is no known action, closed ones give 401,
    // and an id that belongs to no function gives 404.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.functionId);
        const RawReply reply = execute(QLatin1String(c.functionId), Json{{"action", "x"}}, {});
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        EXPECT_EQ(reply.type(), c.type);
        if (reply.status == 201) {
            // A guest has no user id to grant anything to, so the list is empty. Reading is
            // refused with another error type than starting a closed function: the guest lacks the
            // scope altogether.
            EXPECT_EQ(reply.json()["$permissions"], Json::array());
            const RawReply back = read(QLatin1String(c.functionId), reply.json()["$id"], {});
            EXPECT_EQ(back.status, 401);
            EXPECT_EQ(back.type(), "general_unauthorized_scope");
        }
    }
}

TEST_F(FunctionsTest, GuestExecutionsAreRateLimited)
{
    int accepted = 0;
    RawReply last;
    // Stops at the first 429, with 70 as an upper bound in case the limit never takes hold.
    for (int i = 0; i < 70 && last.status != 429; ++i) {
        last = execute(QLatin1String(kOutsideRepairerId), Json{{"jobPin", "123456"}}, {});
        accepted += last.status == 201;
    }
    // Exactly 60 runs are accepted and the 61st is refused. The test uses the real clock, so these
    // requests have to fall within one window.
    EXPECT_EQ(accepted, 60);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.type(), "general_rate_limit_exceeded");
    // Staff are not limited by the guests' budget.
    EXPECT_EQ(execute(QLatin1String(kOutsideRepairerId), Json{{"jobPin", "123456"}}, m_staff).status, 201);
}

// The limiter remembers an address per function only while its window lasts: guests of a minute ago leave
// nothing behind, and their budget is whole again.
TEST_F(FunctionsTest, GuestLimiterForgetsAddressesWhoseWindowPassed)
{
    // With the clock held still, all requests of the loop fall into the same window however long
    // they take.
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
    ScopedClock clock(start);
    auto &functions = m_server.backend().executions();
    for (const char *function : {kOutsideRepairerId, kAccountingTokensId, kBackOfficeId}) {
        for (int i = 0; i < 60; ++i)
            execute(QLatin1String(function), Json{{"jobPin", "123456"}}, {});
    }
    // 180 requests from one address leave three keys, one for each function. Each function has its
    // own budget of 60, so using one up does not touch the others.
    EXPECT_EQ(functions.guestLimiterKeyCount(), 3u);
    EXPECT_EQ(execute(QLatin1String(kOutsideRepairerId), Json{{"jobPin", "123456"}}, {}).status, 429);

    // One second more than a minute, so every entry from the start has expired. The next request
    // drops the old keys of all three functions and leaves only its own, hence the count of one.
    Clock::setFixedNow(start.addSecs(61));
    EXPECT_EQ(execute(QLatin1String(kOutsideRepairerId), Json{{"jobPin", "123456"}}, {}).status, 201)
        << "the window passed";
    EXPECT_EQ(functions.guestLimiterKeyCount(), 1u) << "only the address of the last window is kept";
}

TEST_F(FunctionsTest, CallersCannotSetServerHeaders)
{
    // Mixed spellings of names that begin with x-appwrite-, since header names are
    // case-insensitive.
    for (const char *name : {"x-appwrite-user-id", "X-Appwrite-Key", "X-APPWRITE-TRIGGER", "x-AppWrite-user-jwt"}) {
        SCOPED_TRACE(name);
        // The empty session is the guest: being signed in gives no right to set these headers
        // either.
        for (const QString &session : {m_staff, QString()}) {
            const RawReply reply = execute(QLatin1String(kBackOfficeId), Json{{"action", "x"}}, session, false,
                                           Json{{name, "spoofed"}});
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.type(), "general_argument_invalid");
        }
    }
}

TEST_F(FunctionsTest, PublishedVersionIsReadableBySignedInUsersOnly)
{
    const QString path = QStringLiteral("/databases/%1/collections/%2/documents/65592ea56acbac9dfe19")
                             .arg(QLatin1String(backend_ids::database::kTemplate),
                                  QLatin1String(backend_ids::collection::kPublishedVersion));
    // A signed-in account without any shop reads it too: the gate checks the version before the store.
    m_server.backend().accounts().createUser(QStringLiteral("neu@example.com"), QStringLiteral("geheim-789"),
                                             QStringLiteral("Neu"));
    // The second session belongs to an account created without a shop, so the permission must not
    // depend on team membership.
    for (const QString &session :
         {m_staff, m_http.signIn(QStringLiteral("neu@example.com"), QStringLiteral("geheim-789"))}) {
        const RawReply reply = m_http.call("GET", path, session);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        // The expected version is written out here, so it has to be changed together with the
        // published document.
        EXPECT_EQ(reply.json()["version"], "2.9.2");
        for (const char *platform : {"mac", "windows", "ios", "android"})
            EXPECT_EQ(reply.json()[platform], true);
    }
    // Without a session the same document is refused with 401.
    EXPECT_EQ(m_http.call("GET", path, {}).status, 401);
}

} // namespace
} // namespace corvalind::testing
