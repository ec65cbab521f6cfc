// Imports of a shop whose two servers share one PostgreSQL database: a run of the shop on one server and its
// retry, a writer, or the shop's next run on the other.

#include "chain_pair.h"
#include "world.h"

#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "support/postgres_test.h"
#include "support/server_process.h"
#include "support/wait_until.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvalind::testing {
namespace {

const QString kOwner = QStringLiteral("inhaber@import-kette.example");
const QString kPassword = QStringLiteral("import-kette-1");
constexpr const char *kConditions = backend_ids::collection::kConditions;

// Conditions without ids, as the CSV import writes them: a thousand to a transaction. `refusedLast`: the last one
// holds a text where a number belongs, so the run is refused once everything before it was written.
QByteArray conditionsPackage(int rows, bool refusedLast = false)
{
    Json list = Json::array();
    for (int i = 0; i < rows; ++i)
        list.push_back(Json{{"index", i}, {"name", "Z" + std::to_string(i)}});
    if (refusedLast)
        list.back()["index"] = "keine Zahl";
    return dumpJson(Json{{"conditions", list}});
}

class PgBulkChainTest : public ChainPairTest
{
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        if (!ready())
            return;
        makeShopAndStart(QStringLiteral("Kette Import"), kOwner, kPassword);
        m_session = m_httpA.signIn(kOwner, kPassword);
        ASSERT_FALSE(m_session.isEmpty());
    }

    static QString executions()
    {
        return QStringLiteral("/functions/%1/executions").arg(QLatin1String(backend_ids::function::kRecordPackages));
    }

    QString conditionsPath() const { return World::documentsPath(m_databaseId, QLatin1String(kConditions)); }

    // Uploads the package through `http` and starts its run there; the execution's id.
    std::string startImport(RawHttp &http, const QByteArray &package, const QString &runId)
    {
        const RawReply file = uploadFileChunked(
            http, kChainProject, {m_session, QLatin1String(World::kPackagesBucket), QStringLiteral("upload.cvd")},
            package);
        EXPECT_EQ(file.status, 201) << file.body.toStdString();
        const Json body{{"storeID", m_storeId.toStdString()},
                        {"cvdID", file.json().value("$id", "")},
                        {"runID", runId.toStdString()},
                        {"deleteFile", true}};
        const RawReply started = http.call("POST", executions(), m_session,
                                           Json{{"body", dumpJsonString(body).toStdString()}, {"async", true}});
        EXPECT_EQ(started.status, 202) << started.body.toStdString();
        return started.json().value("$id", "");
    }

    Json execution(RawHttp &http, const std::string &executionId)
    {
        return http.call("GET", executions() + u'/' + QString::fromStdString(executionId), m_session).json();
    }

    bool finished(RawHttp &http, const std::string &executionId)
    {
        const std::string status = execution(http, executionId).value("status", "");
        return status == "completed" || status == "failed";
    }

    // What the run answered once it ended: {"written": ...} or {"error": text}; null when it did not complete.
    Json answerOf(RawHttp &http, const std::string &executionId)
    {
        const QDeadlineTimer deadline(300000);
        while (!finished(http, executionId) && !deadline.hasExpired()) { }
        const Json ended = execution(http, executionId);
        EXPECT_EQ(ended.value("status", ""), "completed") << ended.dump();
        return tryParseJson(QByteArray::fromStdString(ended.value("responseBody", ""))).value_or(Json());
    }

    std::string importState(RawHttp &http, const QString &runId)
    {
        const Json body{{"importState", true}, {"storeID", m_storeId.toStdString()}, {"runID", runId.toStdString()}};
        const RawReply asked = http.call("POST", executions(), m_session,
                                         Json{{"body", dumpJsonString(body).toStdString()}});
        return tryParseJson(QByteArray::fromStdString(asked.json().value("responseBody", "")))
            .value_or(Json())
            .value("state", "");
    }

    // The shop's conditions, counted page by page through `http` (a list's total stops at 5,000).
    qint64 conditionCount(RawHttp &http) { return http.countDocuments(conditionsPath(), m_session); }

    QString m_session;
};

// The application retries a run whose answer it lost through whichever server the proxy picks: started there while
// the first try still writes, or after it ended, the retry is answered with the first try's answer and writes
// nothing.
TEST_F(PgBulkChainTest, AnImportRetriedThroughTheOtherServerHoldsItsRowsOnce)
{
    if (!ready())
        return;
    constexpr int kRows = 20000;
    const QByteArray package = conditionsPackage(kRows);
    for (const bool whileRunning : {true, false}) {
        SCOPED_TRACE(whileRunning ? "retried while the first try runs" : "retried after it ended");
        const QString runId = QStringLiteral("kette-%1").arg(whileRunning ? 1 : 2);
        const std::string first = startImport(m_httpA, package, runId);
        Json firstAnswer;
        if (!whileRunning)
            firstAnswer = answerOf(m_httpA, first);
        const Json retryAnswer = answerOf(m_httpB, startImport(m_httpB, package, runId));
        if (whileRunning)
            firstAnswer = answerOf(m_httpA, first);
        EXPECT_EQ(firstAnswer, (Json{{"written", {{"conditions", kRows}}}}));
        EXPECT_EQ(retryAnswer, firstAnswer);
        EXPECT_EQ(importState(m_httpA, runId), "whole");
        EXPECT_EQ(importState(m_httpB, runId), "whole");
    }
    EXPECT_EQ(conditionCount(m_httpB), 2 * kRows);
}

// A refused import takes back the rows it wrote and nothing else: what another server wrote into the same
// collection meanwhile stays, every document of it.
TEST_F(PgBulkChainTest, ARefusedImportTakesBackItsOwnRowsAndNoneWrittenBesideIt)
{
    if (!ready())
        return;
    const std::string run = startImport(m_httpA, conditionsPackage(30000, true), QStringLiteral("abgelehnt"));
    std::vector<std::string> beside;
    while (!finished(m_httpA, run)) {
        const std::string id = "nebenher-" + std::to_string(beside.size());
        const RawReply written = m_httpB.call(
            "POST", conditionsPath(), m_session,
            Json{{"documentId", id}, {"data", {{"index", -1}, {"name", id}, {"storeID", m_storeId.toStdString()}}}});
        ASSERT_EQ(written.status, 201) << written.body.toStdString();
        beside.push_back(id);
    }
    const Json answer = answerOf(m_httpA, run);
    EXPECT_NE(answer.value("error", "").find("Datensatz 30000 von conditions"), std::string::npos) << answer.dump();
    ASSERT_GE(beside.size(), 5U) << "the import ended before anything was written beside it";
    EXPECT_EQ(conditionCount(m_httpB), qint64(beside.size()));
    std::vector<std::string> lost;
    for (const std::string &id : beside) {
        if (m_httpA.call("GET", conditionsPath() + u'/' + QString::fromStdString(id), m_session).status != 200)
            lost.push_back(id);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << beside.size() << " lost, the first " << lost.front();
    EXPECT_EQ(importState(m_httpB, QStringLiteral("abgelehnt")), "absent");
}

// A run is written in one transaction: a server killed while it writes leaves nothing of it for the other to
// serve, the other tells it as absent, and the other's next run of the shop writes as if it had never begun.
TEST_F(PgBulkChainTest, AServerKilledDuringARunLeavesNothingOfIt)
{
    if (!ready())
        return;
    const QString cutId = QStringLiteral("abgebrochen");
    const std::string cut = startImport(m_httpA, conditionsPackage(200000), cutId);
    const QDeadlineTimer deadline(120000);
    while (importState(m_httpB, cutId) != "running" && !deadline.hasExpired()) { }
    // PostgreSQL shows nothing of a run before its end, so a time is all that takes it into its writing.
    constexpr unsigned long kIntoItsWritingMs = 300;
    QThread::msleep(kIntoItsWritingMs);
    ASSERT_FALSE(finished(m_httpA, cut)) << "the run ended before it could be cut short";
    m_a->kill();
    EXPECT_EQ(conditionCount(m_httpB), 0);
    // As soon as PostgreSQL saw the server go, the other tells the run as absent.
    EXPECT_TRUE(waitUntil([&] { return importState(m_httpB, cutId) == "absent"; }, 5000));

    const Json answer = answerOf(m_httpB, startImport(m_httpB, conditionsPackage(10), QStringLiteral("danach")));
    EXPECT_EQ(answer, (Json{{"written", {{"conditions", 10}}}}));
    EXPECT_EQ(conditionCount(m_httpB), 10);
    EXPECT_EQ(importState(m_httpB, cutId), "absent");
}

// The killed server's run stays "processing" in the database: the other server fails it within a minute, with the
// German reason that the application shows for it (through "checkForErrors", as it asks).
TEST_F(PgBulkChainTest, TheRunOfAKilledServerIsFailedByTheOtherWithinAMinute)
{
    if (!ready())
        return;
    const QString runId = QStringLiteral("ausgefallen");
    const std::string cut = startImport(m_httpA, conditionsPackage(200000), runId);
    ASSERT_TRUE(waitUntil([&] { return importState(m_httpB, runId) == "running"; }, 120000));
    ASSERT_EQ(execution(m_httpB, cut).value("status", ""), "processing") << "the run ended before it could be cut";
    m_a->kill();

    EXPECT_TRUE(waitUntil([&] { return execution(m_httpB, cut).value("status", "") == "failed"; }, 60000))
        << execution(m_httpB, cut).dump();
    const std::string reason = execution(m_httpB, cut).value("errors", "");
    EXPECT_EQ(reason, "Die Ausführung wurde abgebrochen: Der Server, der sie ausführte, ist ausgefallen.");
    const Json check{{"checkForErrors", true}, {"executionId", cut}};
    const RawReply checked = m_httpB.call("POST", executions(), m_session,
                                          Json{{"body", dumpJsonString(check).toStdString()}});
    EXPECT_EQ(tryParseJson(QByteArray::fromStdString(checked.json().value("responseBody", ""))).value_or(Json()),
              (Json{{"errors", reason}}));
}

} // namespace
} // namespace corvalind::testing
