/*
 * Runs the client library's Functions class against a test server and checks that both agree on
 * how executions start, finish and fail. The suite setup registers an action that either answers
 * or throws, depending on the body. Tests call createExecution through the clients of the shared
 * world, and for queued runs poll reads the execution until it is final. Calls that should be
 * refused go through failureOf, which gives the status code and error type to compare.
 */
#include "support/backend_fixture.h"

#include "appwrite/functions.h"
#include "server/functions/project_functions.h"
#include "server/server_app.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace appwrite;
using namespace server::functions;

class FunctionsContract : public BackendSuite
{
protected:
    // Hides the base class's static function of the same name, so that one has to be called
    // explicitly, and first: it provides the world whose registry is used next.
    static void SetUpTestSuite()
    {
        BackendSuite::SetUpTestSuite();
        // The action answers with an empty error list, or throws when the body has "kaputt" set.
        // The exception is what turns a run into a failed one.
        world->server.backend().functions().addAction(QLatin1String(kRecordPackagesId), QLatin1String(kProcessAction),
                                                      [](const server::FunctionRequest &, const Json &body) {
                                                          if (jsonBool(body, "kaputt"))
                                                              throw std::runtime_error("Paket beschädigt");
                                                          return Json{{"errors", ""}};
                                                      });
    }

    // Reads the execution every 50 ms until it is final, as the application does every 5 s.
    static Execution poll(Client &client, const QString &functionId, const QString &executionId)
    {
        Functions functions(client);
        // At most 100 reads with 50 ms between them, so roughly five seconds plus the time of the
        // requests. After that an empty Execution is returned, and the caller's comparison of ids
        // fails.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const Execution execution = await(functions.getExecution(functionId, executionId));
            if (execution.isFinished())
                return execution;
            // A nested event loop instead of a sleep, so that network and timer events on this
            // thread are still handled during the pause.
            QEventLoop pause;
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
        }
        return {};
    }
};

TEST_F(FunctionsContract, AwaitedAndAsynchronousExecutionsFinishWithTheirAnswer)
{
    Functions functions(*world->ownerA);
    const QString function = QLatin1String(kRecordPackagesId);
    struct Case
    {
        const char *body;
        const char *status;
        // A failed run has an empty responseBody, since the handler threw before it could answer.
        const char *responseBody;
    } cases[] = {{R"({"cvdID":"f"})", "completed", R"({"errors":""})"},
                 {R"({"cvdID":"f","kaputt":true})", "failed", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const Execution awaited = await(functions.createExecution(function, QString::fromLatin1(c.body)));
        EXPECT_EQ(awaited.status, QLatin1String(c.status));
        EXPECT_EQ(awaited.responseBody, QLatin1String(c.responseBody));

        // The third argument makes the run asynchronous: the call returns at once with "waiting",
        // and the result has to be fetched by id. It must end just like the awaited run of the
        // same body.
        const Execution queued = await(functions.createExecution(function, QString::fromLatin1(c.body), true));
        EXPECT_EQ(queued.status, QStringLiteral("waiting"));
        const Execution done = poll(*world->ownerA, function, queued.id);
        EXPECT_EQ(done.id, queued.id);
        EXPECT_EQ(done.status, QLatin1String(c.status));
        EXPECT_EQ(done.responseBody, QLatin1String(c.responseBody));
    }
    // An action the function does not have answers with an error text, which is a completed run.
    const Execution unknown = await(
        functions.createExecution(QLatin1String(kBackOfficeId), QStringLiteral(R"({"action":"keineSolcheAktion"})")));
    EXPECT_EQ(unknown.status, QStringLiteral("completed"));
    EXPECT_EQ(parseJson(unknown.responseBody), Json({{"error", "Unbekannte Aktion"}}));
}

TEST_F(FunctionsContract, GuestsRunOnlyTheFunctionsOpenToThem)
{
    Functions functions(*world->guest);
    struct Case
    {
        const char *functionId;
        // 0 stands for a call that did not fail. An empty body is enough, because an open function
        // answers even when it finds no action in it.
        int code;
    } cases[] = {{kBackOfficeId, 0},       {kOutsideRepairerId, 0},  {kAccountingTokensId, 0},
                 {kUserManagementId, 401}, {kRecordPackagesId, 401}, {kDataMigrationId, 401}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.functionId);
        EXPECT_EQ(failureOf(functions.createExecution(QLatin1String(c.functionId), QStringLiteral("{}"))).first,
                  c.code);
    }
    // A guest may start this function but not read the execution back, not even its own. The
    // answer of the awaited call is therefore all a guest gets.
    const Execution mine = await(
        functions.createExecution(QLatin1String(kBackOfficeId), QStringLiteral(R"({"action":"x"})")));
    EXPECT_EQ(failureOf(functions.getExecution(QLatin1String(kBackOfficeId), mine.id)),
              std::make_pair(401, QStringLiteral("general_unauthorized_scope")));
}

TEST_F(FunctionsContract, ServerHeadersCannotBeSpoofed)
{
    for (Client *client : {world->ownerA.get(), world->guest.get()}) {
        // Two spellings, because header names are case-insensitive and a check for one exact form
        // would let the other through.
        for (const char *name : {"x-appwrite-user-id", "X-Appwrite-User-JWT"}) {
            SCOPED_TRACE(name);
            // Posted directly, so that the body can carry a headers field. The value is a real
            // user id, which shows that the name alone leads to the refusal, for a signed-in
            // client and a guest alike.
            const Json body{
                {"body", "{}"}, {"async", false}, {"headers", {{name, world->shopA.ownerUserId.toStdString()}}}};
            EXPECT_EQ(failureOf(client->post(
                          QStringLiteral("/functions/%1/executions").arg(QLatin1String(kBackOfficeId)), body)),
                      std::make_pair(400, QStringLiteral("general_argument_invalid")));
        }
    }
}

} // namespace
} // namespace corvalind::testing
