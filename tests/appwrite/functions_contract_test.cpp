/*
 * Runs function executions end to end: a client starts a run, and a handler registered in the
 * suite setup answers it on the server. The handler replies with the caller's id and the body it
 * got, so a test can read from the response whom the server took the caller for and whether the
 * text arrived unchanged. One test awaits the run, the other starts it asynchronously and polls it
 * by its id.
 */
#include "backend_fixture.h"

#include "appwrite/account.h"
#include "appwrite/functions.h"
#include "server/server_app.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace appwrite;

class Executions : public BackendSuite
{
public:
    static constexpr const char *kBackOffice = "65723a5ba372242d7631";

    static void SetUpTestSuite()
    {
        // The base setup comes first, because the registration below already goes through
        // world->server.
        BackendSuite::SetUpTestSuite();
        // Stands in for the function's real work: answers who called and echoes the body.
        world->server.backend().functions().add(kBackOffice, [](const server::ExecutionRequest &request) {
            // The exception ends the run as failed, yet createExecution still delivers an
            // Execution to the caller, not an error.
            if (request.body == u"boom")
                throw std::runtime_error("exploded");
            const Json answer{{"caller", request.caller.user ? request.caller.user->id.toStdString() : "guest"},
                              {"body", request.body.toStdString()}};
            return server::ExecutionResult{200, dumpJsonString(answer), Json::object(), {}, {}};
        });
    }

protected:
    QString function = QString::fromLatin1(kBackOffice);
    // The keys are not in alphabetical order and the text holds umlauts and a plus, so a body that
    // was re-sorted or wrongly encoded on its way would no longer equal the echo.
    const QString body = QStringLiteral(R"({"action":"loadDevices","z":1,"a":"Ä+ö"})");
};

TEST_F(Executions, AwaitedRunGivesTheAnswerOfTheCaller)
{
    const QString workerId = jsonString(await(Account(*world->workerA).get()), "$id");
    for (const auto &[client, caller] : {std::pair{world->workerA.get(), workerId}, {world->guest.get(), QStringLiteral("guest")}}) {
        const Execution execution = await(Functions(*client).createExecution(function, body));
        EXPECT_EQ(execution.status, QStringLiteral("completed"));
        EXPECT_FALSE(execution.id.isEmpty());
        const Json answer = parseJson(execution.responseBody);
        EXPECT_EQ(jsonString(answer, "caller"), caller);
        EXPECT_EQ(jsonString(answer, "body"), body);
    }
    EXPECT_EQ(await(Functions(*world->workerA).createExecution(function, QStringLiteral("boom"))).status, QStringLiteral("failed"));
}

TEST_F(Executions, AsynchronousRunIsPolledUntilFinished)
{
    Functions functions(*world->workerA);
    const Execution started = await(functions.createExecution(function, body, true));
    EXPECT_FALSE(started.isFinished());
    Execution latest = started;
    // Each poll replaces latest, so the checks below see the finished state; the wait gives up
    // after 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        latest = await(functions.getExecution(function, started.id));
        return latest.isFinished();
    }, 5000));
    EXPECT_EQ(latest.status, QStringLiteral("completed"));
    EXPECT_EQ(jsonString(parseJson(latest.responseBody), "body"), body);

    // The same id is refused in two ways: the guest lacks the scope altogether, while another
    // signed-in account is told that no such execution exists.
    EXPECT_EQ(failureOf(Functions(*world->guest).getExecution(function, started.id)),
              std::make_pair(401, QStringLiteral("general_unauthorized_scope")));
    EXPECT_EQ(failureOf(Functions(*world->ownerB).getExecution(function, started.id)),
              std::make_pair(404, QStringLiteral("execution_not_found")));
    EXPECT_EQ(failureOf(functions.createExecution(QStringLiteral("nope"), body)),
              std::make_pair(404, QStringLiteral("function_not_found")));
}

} // namespace
} // namespace corvalind::testing
