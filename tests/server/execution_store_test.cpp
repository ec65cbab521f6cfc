/*
 * Runs one ordered table of steps against an execution store, once on SQLite and once on
 * PostgreSQL, and expects the same answer texts from both. The steps share the stored rows: e1
 * from the first step is still read after the restart, so a step cannot be moved or run alone. A
 * restart goes through a callback because it differs by database: SQLite keeps its store object,
 * PostgreSQL replaces server and connection. One more PostgreSQL test keeps several servers open
 * to see whose runs are failed.
 */
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "server/functions/sqlite_execution_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_execution_store.h"
#include "server/storage/sqlite.h"

#include "support/postgres_test.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace corvalind::testing {
namespace {

using server::ExecutionStore;
using server::PgDatabase;
using server::PgExecutionStore;
using namespace Qt::StringLiterals;

// The store a server has open; `restart` stops that server and starts another on the same data, whose store it
// answers.
struct Executions
{
    // The answer must be assigned to `store` before the next call: on PostgreSQL the old store is
    // destroyed by then.
    std::function<ExecutionStore &()> restart;
    ExecutionStore *store = nullptr;
};

// Sets no `$updatedAt` or `errors`, so `found` shows both as "" until the store writes them
// itself.
Json execution(const std::string &id, const std::string &functionId, const std::string &status)
{
    return {{"$id", id}, {"functionId", functionId}, {"status", status}, {"responseStatusCode", 0}};
}

// Who owns it and what it shows, or "none".
std::string found(const Executions &e, const QString &functionId, const QString &id)
{
    const auto stored = e.store->find(functionId, id);
    if (!stored)
        return "none";
    const Json &shown = stored->execution;
    // The steps compare this text as a whole, so the order of the keys here is part of every
    // expected answer.
    return dumpJson(Json{{"user", stored->userId.toStdString()},
                         {"status", shown.value("status", "")},
                         {"code", shown.value("responseStatusCode", 0)},
                         {"errors", shown.value("errors", "")},
                         {"updated", shown.value("$updatedAt", "")}})
        .toStdString();
}

struct ExecutionStep
{
    const char *name;
    // A plain function pointer: the lambdas capture nothing, and all they share passes through
    // `Executions`.
    std::string (*run)(Executions &);
    const char *answer;
};

const ExecutionStep kExecutionSteps[] = {
    {"CreatedAndReadBackByIdAndFunction",
     [](Executions &e) {
         e.store->insert(u"u1"_s, execution("e1", "f", "waiting"));
         return found(e, u"f"_s, u"e1"_s);
     },
     R"({"user":"u1","status":"waiting","code":0,"errors":"","updated":""})"},
    {"AnotherFunctionsIdFindsNothing",
     [](Executions &e) { return found(e, u"g"_s, u"e1"_s) + ' ' + found(e, u"f"_s, u"e9"_s); }, "none none"},
    {"UpdatedInPlace",
     [](Executions &e) {
         Json done = execution("e1", "f", "completed");
         done["responseStatusCode"] = 200;
         e.store->update(done);
         return found(e, u"f"_s, u"e1"_s);
     },
     R"({"user":"u1","status":"completed","code":200,"errors":"","updated":""})"},
    {"RunsCutShortByARestartFail",
     [](Executions &e) {
         e.store->insert(u"u2"_s, execution("e2", "f", "processing"));
         // An empty user id marks a guest's execution, so e3 also counts among the guest
         // executions of the next step.
         e.store->insert({}, execution("e3", "f", "waiting"));
         e.store = &e.restart();
         // Both unfinished states fail, "processing" and "waiting", with code 500, the given text
         // and the clock's time. The completed e1 keeps its code 200 and its empty update time.
         e.store->failInterrupted(u"Neustart"_s);
         return found(e, u"f"_s, u"e2"_s) + ' ' + found(e, u"f"_s, u"e3"_s) + ' ' + found(e, u"f"_s, u"e1"_s);
     },
     R"({"user":"u2","status":"failed","code":500,"errors":"Neustart","updated":"2026-03-01T12:00:00.000+00:00"} )"
     R"({"user":"","status":"failed","code":500,"errors":"Neustart","updated":"2026-03-01T12:00:00.000+00:00"} )"
     R"({"user":"u1","status":"completed","code":200,"errors":"","updated":""})"},
    {"OnlyTheNewestGuestExecutionsAreKept",
     [](Executions &e) {
         // Inserts g0 to g1004. Together with e3 that makes 1006 guest executions, of which the
         // oldest six go: e3 and g0 to g4. So g4 is gone and g5 is the oldest one kept, while e2
         // stays because it has a user.
         for (int i = 0; i < ExecutionStore::kKeptGuestExecutions + 5; ++i)
             e.store->insert({}, execution("g" + std::to_string(i), "f", "completed"));
         return std::to_string(e.store->guestExecutionCount()) + ' ' + found(e, u"f"_s, u"g4"_s) + ' ' +
             std::to_string(e.store->find(u"f"_s, u"g5"_s).has_value()) + ' ' +
             std::to_string(e.store->find(u"f"_s, u"e2"_s).has_value());
     },
     "1000 none 1 1"},
};

void expectExecutionAnswers(Executions &executions)
{
    // Fixed before the first step, so that the time written by `failInterrupted` can be compared
    // as text.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    executions.store->createTables();
    for (const ExecutionStep &step : kExecutionSteps)
        EXPECT_EQ(step.run(executions), step.answer) << step.name;
}

TEST(ExecutionStoreSqlite, AnswersEveryStep)
{
    QTemporaryDir folder;
    server::SqliteDatabase db(folder.filePath(u"store.db"_s));
    server::SqliteExecutionStore store(db);
    // The database stays open and the same store is answered, so here `failInterrupted` meets rows
    // which that very store inserted.
    Executions executions{[&]() -> ExecutionStore & { return store; }, &store};
    expectExecutionAnswers(executions);
}

class ExecutionStorePostgres : public PostgresTest
{
protected:
    // A server's own connection and executions.
    struct Server
    {
        explicit Server(const QString &uri)
            : db(uri)
            , executions(db)
        {
            // `expectExecutionAnswers` creates the tables again on the same database, so creating
            // them twice has to work.
            executions.createTables();
        }
        // Declared before `executions`, which is built on it and must be destroyed first.
        PgDatabase db;
        PgExecutionStore executions;
    };

    // Stops the server and waits until PostgreSQL has let its connection go, as it has long before a server that
    // stopped is started again.
    void stop(std::unique_ptr<Server> &server) const
    {
        // Asked while the connection is still open; after the reset there is nothing left to ask.
        const qint64 pid = server->db.query("SELECT pg_backend_pid()").integer(0, 0);
        server.reset();
        PgDatabase watcher(m_uri);
        ASSERT_TRUE(waitUntil(
            [&] { return watcher.query("SELECT 1 FROM pg_stat_activity WHERE pid = $1", {pid}).rows() == 0; }));
    }
};

TEST_F(ExecutionStorePostgres, AnswersEveryStepAsOnSqlite)
{
    auto server = std::make_unique<Server>(m_uri);
    // Captures the pointer `server` by reference, so each restart replaces the server that the
    // test itself owns.
    Executions executions{[&]() -> ExecutionStore & {
                              stop(server);
                              server = std::make_unique<Server>(m_uri);
                              return server->executions;
                          },
                          &server->executions};
    expectExecutionAnswers(executions);
}

// A server starting beside running ones fails only the runs of a server that is gone; every server reads what
// another stored.
TEST_F(ExecutionStorePostgres, AStartingServerFailsOnlyTheRunsOfGoneServers)
{
    // Stays open to the end of the test: its live connection is what sets "live" apart from "cut".
    Server running(m_uri);
    running.executions.insert(u"u1"_s, execution("live", "f", "processing"));
    auto stopped = std::make_unique<Server>(m_uri);
    stopped->executions.insert(u"u1"_s, execution("cut", "f", "processing"));
    stop(stopped);
    Server starting(m_uri);
    starting.executions.failInterrupted(u"Neustart"_s);

    // Read crosswise, each row through a server that did not insert it.
    const auto live = starting.executions.find(u"f"_s, u"live"_s);
    const auto cut = running.executions.find(u"f"_s, u"cut"_s);
    ASSERT_TRUE(live && cut);
    EXPECT_EQ(live->execution["status"], "processing");
    EXPECT_EQ(live->userId, u"u1"_s);
    EXPECT_EQ(cut->execution["status"], "failed");
    EXPECT_EQ(cut->execution["errors"], "Neustart");
}

} // namespace
} // namespace corvalind::testing
