#include "shop_process_test.h"
#include "world.h"

#include "core/utils/iso_date.h"
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "support/shop_process.h"
#include "support/wait_until.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvalind::testing {
namespace {

constexpr const char *kFunction = backend_ids::function::kRecordPackages;
constexpr const char *kConditions = backend_ids::collection::kConditions;

// What a restore must keep of a document: when it was created and last changed, as its JSON says them.
struct Times
{
    std::string created;
    std::string updated;
    bool operator==(const Times &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Times &times)
{
    return out << "created " << times.created << ", updated " << times.updated;
}

class ImportRunTest : public ShopProcessTest
{
protected:
    // The package's file id in the record-package bucket.
    std::string upload(const QByteArray &package)
    {
        const std::string id = m_server.upload(package);
        EXPECT_FALSE(id.empty()) << "the upload was refused";
        return id;
    }

    // Starts a run of the record-package function for the server's shop; answers the execution's id.
    std::string startRun(Json body)
    {
        body["deleteFile"] = true;
        const std::string id = m_server.startRun(std::move(body));
        EXPECT_FALSE(id.empty()) << "the run was refused";
        return id;
    }

    // Uploads the package and starts its run; answers the execution's id.
    std::string startImport(const QByteArray &package, const QString &runId, bool overwrite = false)
    {
        return startRun({{"cvdID", upload(package)}, {"runID", runId.toStdString()}, {"overwrite", overwrite}});
    }

    // What a finished run answered: {"written": ...} or {"error": text}.
    Json answerOf(const std::string &executionId)
    {
        awaitFinished(executionId);
        return m_server.answerOf(executionId);
    }

    QString storePath() const
    {
        return World::documentsPath(QLatin1String(backend_ids::database::kMain),
                                    QLatin1String(backend_ids::collection::kStores)) +
            u'/' + m_server.storeId;
    }

    // The shop's store document, with its number counters.
    Json storeDocument()
    {
        const RawReply store = m_server.http.call("GET", storePath(), m_server.session);
        EXPECT_EQ(store.status, 200) << store.body.toStdString();
        return store.json();
    }

    std::string status(const std::string &executionId) { return m_server.status(executionId); }

    bool finished(const std::string &executionId) { return m_server.finished(executionId); }

    void awaitFinished(const std::string &executionId) { ASSERT_TRUE(m_server.awaitCompleted(executionId)); }

    // Counted page by page: the list's total stops at 5,000, as the service's does.
    qint64 conditionCount()
    {
        return m_server.http.countDocuments(World::documentsPath(m_server.databaseId, QLatin1String(kConditions)),
                                            m_server.session);
    }

    QString jobsPath() const { return World::documentsPath(m_server.databaseId, QLatin1String(World::kJobs)); }

    struct BesideImport
    {
        std::string execution;
        std::vector<qint64> healthMs; // each health check's wait
        int writes = 0; // jobs written
    };

    // Another client's health checks, writes and reads while the import runs, until it ends. Each read asks for
    // the job just written: what the readers then keep is a few pages, however long the import runs, so the
    // memory measured after it is the import's.
    BesideImport serveBeside(std::string execution)
    {
        BesideImport served{std::move(execution), {}, 0};
        while (!finished(served.execution)) {
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(m_server.http.call("GET", QStringLiteral("/health")).status, 200);
            served.healthMs.push_back(timer.elapsed());
            const RawReply written = m_server.http.call(
                "POST", jobsPath(), m_server.session,
                Json{{"documentId", "unique()"}, {"data", {{"modell", "nebenher"}}}});
            EXPECT_EQ(written.status, 201) << written.body.toStdString();
            served.writes += written.status == 201 ? 1 : 0;
            const RawReply read = m_server.http.call(
                "GET", jobsPath() + u'/' + QString::fromStdString(written.json().value("$id", "")), m_server.session);
            EXPECT_EQ(read.status, 200) << read.body.toStdString();
            EXPECT_EQ(read.json().value("modell", ""), "nebenher");
        }
        return served;
    }

    // Another shop on the same server, with its owner signed in.
    std::pair<ShopProcess::Shop, QString> otherShop(const QString &name, const QString &email)
    {
        ShopProcess::Shop shop = m_server.createShop(name, email);
        EXPECT_FALSE(shop.databaseId.isEmpty()) << "the shop was not made";
        QString session = shop.signIn(m_server.http);
        EXPECT_FALSE(session.isEmpty());
        return {std::move(shop), std::move(session)};
    }

    // The execution of a function called at once.
    Json execution(const char *function, const Json &body)
    {
        const RawReply asked = m_server.http.call(
            "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(function)), m_server.session,
            Json{{"body", dumpJsonString(body).toStdString()}});
        EXPECT_EQ(asked.status, 201) << asked.body.toStdString();
        return asked.json();
    }

    static Json answerIn(const Json &execution)
    {
        return tryParseJson(QByteArray::fromStdString(execution.value("responseBody", ""))).value_or(Json());
    }

    // What a function called at once answered.
    Json called(const char *function, const Json &body) { return answerIn(execution(function, body)); }

    std::string importState(const QString &runId)
    {
        const Json asked = execution(
            kFunction,
            {{"importState", true}, {"storeID", m_server.storeId.toStdString()}, {"runID", runId.toStdString()}});
        const Json answer = answerIn(asked);
        EXPECT_TRUE(answer.is_object()) << asked.dump();
        return answer.is_object() ? answer.value("state", "") : std::string();
    }

    // The execution of a booking of the next job number; it answers {"number": n} or {"error": text}.
    Json reserveJobNumber()
    {
        return execution(
            backend_ids::function::kBackOffice,
            {{"action", "reserveNumber"}, {"counter", "jobNumber"}, {"storeID", m_server.storeId.toStdString()}});
    }

    // Every document's times in a collection of a few, by id.
    std::map<std::string, Times> timesIn(const QString &path)
    {
        std::map<std::string, Times> times;
        const RawReply listed = m_server.http.call("GET", path, m_server.session);
        EXPECT_EQ(listed.status, 200) << listed.body.toStdString();
        for (const Json &document : listed.json().value("documents", Json::array()))
            times[document.value("$id", "")] = {document.value("$createdAt", ""), document.value("$updatedAt", "")};
        return times;
    }

    // What a restore of the package answered.
    Json restored(const Json &package, const char *runId, bool overwrite = true)
    {
        return answerOf(startRun({{"restoreBackup", true},
                                  {"cvdIDs", {upload(dumpJson(package))}},
                                  {"runID", runId},
                                  {"overwrite", overwrite}}));
    }

    // Starts a restore (an overwrite) of a backup of `count` jobs numbered from `first`, or else an overwriting
    // import of the same package, whose records name their ids; answers the execution's id once the run has begun.
    std::string startRestore(int count, qint64 first, const char *runId, bool restore = true)
    {
        Json jobs = Json::array();
        for (int i = 0; i < count; ++i)
            jobs.push_back(Json{{"$id", "auftrag" + std::to_string(i)}, {"number", std::to_string(first + i)}});
        const std::string part = upload(dumpJson(Json{{"jobs", jobs}}));
        const std::string execution = startRun(
            restore ? Json{{"restoreBackup", true}, {"cvdIDs", {part}}, {"runID", runId}, {"overwrite", true}}
                    : Json{{"cvdID", part}, {"runID", runId}, {"overwrite", true}});
        const QDeadlineTimer deadline(60000);
        while (status(execution) == "waiting" && !deadline.hasExpired()) { }
        return execution;
    }
};

// What a write refused while another work holds the shop's data says, in part.
constexpr const char *kTryAgain = "Bitte gleich noch einmal versuchen";

// A write to a shop beside a run that holds its writes: answered as done, or refused with the 503 to try again.
void expectAnsweredOrHeld(const RawReply &write)
{
    if (write.status == 201)
        return;
    EXPECT_EQ(write.status, 503) << write.body.toStdString();
    EXPECT_NE(write.json().value("message", "").find(kTryAgain), std::string::npos) << write.body.toStdString();
}

TEST_P(ImportRunTest, OthersAreServedDuringALargeImportAndItsMemoryReturns)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    // Warm: a small import with the same callers beside it makes the threads, connections and caches a server
    // keeps whatever it imports; what the large one takes beyond them must go again.
    const BesideImport warm = serveBeside(startImport(conditionsPackage(2000), QStringLiteral("klein-1")));
    ASSERT_EQ(status(warm.execution), "completed");
    const qint64 before = m_server.anonymousMemory();
    const QByteArray package = conditionsPackage(200'000);
    QElapsedTimer importing;
    importing.start();
    const BesideImport large = serveBeside(startImport(package, QStringLiteral("gross-1")));
    RecordProperty("import_ms", int(importing.elapsed()));
    ASSERT_EQ(status(large.execution), "completed");
    // What is left above is the heap's scattered free pages: a tenth, or two megabytes of a small heap (a server on
    // PostgreSQL keeps no pages of a store file in it). Each thread's heap keeps up to its trim threshold (128 kB)
    // at its top, and on a busy machine more threads serve the callers beside the import at once, so half a
    // megabyte was exceeded with nothing kept. The writer's heap left at its peak is about five megabytes more.
    constexpr qint64 kScatteredKb = 2048;
    qint64 after = 0;
    const bool returned = waitUntil([&] {
        after = m_server.anonymousMemory();
        return after < before + std::max(before / 10, kScatteredKb);
    });
    RecordProperty("memory_before_kb", int(before));
    RecordProperty("memory_after_kb", int(after));
    EXPECT_EQ(conditionCount(), 202'000);
    std::vector<qint64> healthMs = large.healthMs;
    ASSERT_GE(healthMs.size(), 20U) << "the import ended before it could be watched";
    std::sort(healthMs.begin(), healthMs.end());
    EXPECT_LT(healthMs[healthMs.size() * 95 / 100], 50) << "health waited for the import";
    RecordProperty("health_p95_ms", int(healthMs[healthMs.size() * 95 / 100]));
    RecordProperty("health_max_ms", int(healthMs.back()));
    RecordProperty("writes_beside", large.writes);
    const RawReply listed = m_server.http.call("GET", jobsPath(), m_server.session);
    EXPECT_EQ(listed.json().value("total", 0), warm.writes + large.writes) << "every write beside the import is kept";
#ifndef __SANITIZE_ADDRESS__
    // The sanitizer's allocator keeps freed memory in quarantine, so only a plain build shows it returned.
    EXPECT_TRUE(returned) << "before " << before << " kB, after " << after << " kB";
#else
    (void)returned;
#endif
}

TEST_P(ImportRunTest, ARetryAfterTheAnswerWasLostWritesOnce)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    const QByteArray package = conditionsPackage(2000);
    awaitFinished(startImport(package, QStringLiteral("lauf-1")));
    m_server.kill(); // the answer never reaches the application
    m_server.start();
    EXPECT_EQ(importState(QStringLiteral("lauf-1")), "whole");

    awaitFinished(startImport(package, QStringLiteral("lauf-1")));
    EXPECT_EQ(conditionCount(), 2000);
}

TEST_P(ImportRunTest, ARestartDuringARunLeavesNothingOfIt)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    constexpr int kRecords = 200'000;
    // A CSV import into the empty shop; then a restore over a few conditions, which on SQLite writes beside them.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "import");
        const QString runId = restore ? QStringLiteral("lauf-3") : QStringLiteral("lauf-2");
        if (restore)
            awaitFinished(startImport(conditionsPackage(3), QStringLiteral("vorher")));
        const qint64 before = conditionCount();
        const auto start = [&] {
            if (!restore)
                return startImport(conditionsPackage(kRecords), runId);
            return startRun({{"restoreBackup", true},
                             {"cvdIDs", {upload(conditionsPackage(kRecords, true))}},
                             {"runID", runId.toStdString()},
                             {"overwrite", true}});
        };
        const std::string execution = start();
        // Until it wrote part of the package: SQLite's import commits a thousand records at a time, a restore
        // there writes beside the shop and PostgreSQL's runs show nothing before their end, so these are given a
        // while once they began.
        const auto underway = [&] {
            if (GetParam() == Store::sqlite && !restore)
                return conditionCount() > 0;
            if (importState(runId) != "running")
                return false;
            constexpr unsigned long kIntoItsWritingMs = 300;
            QThread::msleep(kIntoItsWritingMs);
            return true;
        };
        const QDeadlineTimer deadline(120000);
        while (!underway() && !deadline.hasExpired()) { }
        ASSERT_FALSE(finished(execution)) << "the run ended before it could be cut short";
        m_server.kill();
        m_server.start();
        EXPECT_EQ(conditionCount(), before);
        EXPECT_EQ(importState(runId), "absent");
        if (!restore)
            continue;
        // Tried again, nothing the cut run left is in the way.
        EXPECT_EQ(answerOf(start()), (Json{{"written", {{"conditions", kRecords}}}}));
        EXPECT_EQ(importState(runId), "whole");
    }
}

// "parts" and "partInfos" are both products. The overwrite empties the collection for the first family, which
// then writes without looking its ids up; the second still finds what the first wrote and updates it.
TEST_P(ImportRunTest, TwoFamiliesOfOneCollectionNamingOneDocumentLeaveItOnce)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    const Json package{
        {"parts", Json::array({Json{{"$id", "teil1"}, {"name", "Display"}}, Json{{"$id", "teil2"}, {"name", "Akku"}}})},
        {"partInfos", Json::array({Json{{"$id", "teil1"}, {"price", 129.5}}})}};
    awaitFinished(startImport(dumpJson(package), QStringLiteral("teile-1"), true));

    const QString products = World::documentsPath(m_server.databaseId,
                                                  QLatin1String(backend_ids::collection::kProducts));
    EXPECT_EQ(m_server.http.call("GET", products, m_server.session).json().value("total", 0), 2);
    const RawReply display = m_server.http.call("GET", products + QStringLiteral("/teil1"), m_server.session);
    ASSERT_EQ(display.status, 200) << display.body.toStdString();
    EXPECT_EQ(display.json().value("name", ""), "Display");
    EXPECT_EQ(display.json().value("price", 0.0), 129.5);
}

// A package naming one id twice is refused with the row of the repeat, and writes nothing of it: neither when both
// fall into one slice of records nor when the repeat comes a slice later, after the first was written.
TEST_P(ImportRunTest, APackageRepeatingAnIdWritesNothing)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    const RawReply before = m_server.http.call(
        "POST", World::documentsPath(m_server.databaseId, QLatin1String(kConditions)), m_server.session,
        Json{{"documentId", "vorher"}, {"data", {{"index", -1}, {"name", "vorher"}}}});
    ASSERT_EQ(before.status, 201) << before.body.toStdString();
    struct Repeat
    {
        int at; // the row (from 0) that names again
        int named; // the row whose id it names
    };
    for (const Repeat repeat : {Repeat{10, 5}, Repeat{1200, 3}}) {
        Json list = Json::array();
        for (int i = 0; i < 1500; ++i) {
            const int named = i == repeat.at ? repeat.named : i;
            list.push_back(Json{{"$id", "z" + std::to_string(named)}, {"index", i}, {"name", "Z" + std::to_string(i)}});
        }
        const QString runId = QStringLiteral("doppelt-%1").arg(repeat.at);
        const Json answer = answerOf(startImport(dumpJson(Json{{"conditions", list}}), runId));
        const std::string error = answer.value("error", "");
        EXPECT_NE(error.find("Datensatz " + std::to_string(repeat.at + 1) + " von conditions"), std::string::npos)
            << answer.dump();
        EXPECT_NE(error.find("\"z" + std::to_string(repeat.named) + "\""), std::string::npos) << error;
        EXPECT_EQ(conditionCount(), 1) << "repeat at " << repeat.at;
        EXPECT_EQ(importState(runId), "absent");
    }
}

// A restore raises each number counter of the store past the highest number its records bring (suppliers count
// apart from customers), and never lowers one: a second restore of lower numbers leaves them.
TEST_P(ImportRunTest, ARestoreRaisesTheNumberCountersAndNeverLowersThem)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    const auto restore = [&](const Json &backup, const QString &runId) {
        return answerOf(startRun({{"restoreBackup", true},
                                  {"cvdIDs", {upload(dumpJson(backup))}},
                                  {"runID", runId.toStdString()},
                                  {"overwrite", true}}));
    };
    const Json higher{{"jobs",
                       Json::array({Json{{"$id", "auftrag1"}, {"number", "130500"}},
                                    Json{{"$id", "auftrag2"}, {"number", "120001"}}})},
                      {"invoices", Json::array({Json{{"$id", "rechnung1"}, {"number", "1300000"}}})},
                      {"customers",
                       Json::array({Json{{"$id", "kunde1"}, {"number", "23500"}},
                                    Json{{"$id", "lieferant1"}, {"number", "99999"}, {"category", "Lieferant"}}})}};
    const Json first = restore(higher, QStringLiteral("hoeher"));
    ASSERT_TRUE(first.contains("written")) << first.dump();
    const Json raised = storeDocument();
    EXPECT_EQ(raised.value("jobNumber", 0), 130500);
    EXPECT_EQ(raised.value("invoiceNumber", 0), 1300000);
    EXPECT_EQ(raised.value("customerNumber", 0), 23500);
    EXPECT_EQ(raised.value("deliveryNumber", 0), 99999);

    const Json lower{{"jobs", Json::array({Json{{"$id", "auftrag3"}, {"number", "121000"}}})},
                     {"customers", Json::array({Json{{"$id", "kunde2"}, {"number", "23001"}}})}};
    const Json second = restore(lower, QStringLiteral("niedriger"));
    ASSERT_TRUE(second.contains("written")) << second.dump();
    const Json kept = storeDocument();
    EXPECT_EQ(kept.value("jobNumber", 0), 130500);
    EXPECT_EQ(kept.value("customerNumber", 0), 23500);
    const RawReply jobs = m_server.http.call("GET", jobsPath(), m_server.session);
    EXPECT_EQ(jobs.json().value("total", 0), 1) << "the overwrite replaced the jobs";
}

// Numbers taken while a restore runs are none of those it brings back: the bookings wait for the counters it
// raises at its end, or are refused meanwhile (at once on SQLite, whose one writer is the restore's until it ends;
// after a bounded wait on PostgreSQL). The first booking after it takes the number past the restored ones.
TEST_P(ImportRunTest, NumbersTakenBesideARestoreAreNoneOfItsOwn)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    constexpr int kJobs = 40000;
    constexpr qint64 kFirst = 120001; // the next job number of a new shop
    const std::string execution = startRestore(kJobs, kFirst, "nebenher");
    // A number taken before the run began is the shop's to give: the restore's overwrite takes it back. The run
    // says it has begun once it is about to take the shop's data; only bookings asked after that count.
    ASSERT_TRUE(waitUntil([&] { return importState(QStringLiteral("nebenher")) != "absent"; }))
        << "the restore never began";
    std::vector<qint64> taken;
    int asked = 0;
    std::vector<std::string> refused; // the bookings' executions
    while (!finished(execution)) {
        const Json booking = reserveJobNumber();
        const Json answer = answerIn(booking);
        ++asked;
        if (answer.contains("number")) {
            taken.push_back(answer.value("number", qint64(0)));
            continue;
        }
        refused.push_back(booking.value("$id", ""));
        EXPECT_NE(answer.value("error", "").find(kTryAgain), std::string::npos) << booking.dump();
    }
    ASSERT_EQ(status(execution), "completed");
    ASSERT_GT(asked, 0) << "the restore ended before a number was asked for";
    // A refused booking was answered at once and its execution is kept once the store takes writes again.
    if (!refused.empty()) {
        const QString kept = QStringLiteral("/functions/%1/executions/%2")
                                 .arg(QLatin1String(backend_ids::function::kBackOffice),
                                      QString::fromStdString(refused.back()));
        RawReply stored;
        EXPECT_TRUE(waitUntil([&] {
            stored = m_server.http.call("GET", kept, m_server.session);
            return stored.status == 200;
        })) << stored.body.toStdString();
        EXPECT_NE(stored.json().value("responseBody", "").find(kTryAgain), std::string::npos)
            << stored.body.toStdString();
    }
    const Json after = answerIn(reserveJobNumber());
    ASSERT_TRUE(after.contains("number")) << after.dump();
    // Past the restored numbers; the very next one when none was taken beside (a refused booking counted nothing).
    if (taken.empty()) {
        EXPECT_EQ(after.value("number", qint64(0)), kFirst + kJobs);
    }
    taken.push_back(after.value("number", qint64(0)));
    const auto restored = std::count_if(taken.begin(), taken.end(), [](qint64 n) { return n < kFirst + kJobs; });
    EXPECT_EQ(restored, 0) << "bookings took restored numbers, the first " << taken.front();
    RecordProperty("numbers_taken_beside", int(taken.size()) - 1);
    RecordProperty("bookings_refused_beside", int(refused.size()));
}

// Other clients are answered at once while a package is written whole (a restore, an import whose records name
// ids): reads as always; the shop's writes are refused with 503 to be tried again (the run holds them, as it would
// replace or take back what they wrote).
TEST_P(ImportRunTest, OthersAreAnsweredAtOnceWhileAPackageIsWrittenInOne)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    constexpr int kJobs = 100000;
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "import naming ids");
        const char *kind = restore ? "wiederherstellung" : "import";
        const std::string execution = startRestore(kJobs, 120001, kind, restore);
        QElapsedTimer running;
        running.start();
        qint64 slowestMs = 0;
        const auto timed = [&](const char *method, const QString &path, const Json &body) {
            QElapsedTimer answering;
            answering.start();
            RawReply reply = m_server.http.call(method, path, m_server.session, body);
            slowestMs = std::max(slowestMs, answering.elapsed());
            return reply;
        };
        int asked = 0;
        std::vector<QString> refused; // the ids of the jobs whose writes were refused
        while (!finished(execution)) {
            const RawReply read = timed("GET", storePath(), nullptr);
            EXPECT_EQ(read.status, 200) << read.body.toStdString();
            const QString id = QStringLiteral("neben-%1-%2").arg(QLatin1String(kind)).arg(++asked);
            const RawReply write = timed("POST", jobsPath(),
                                         Json{{"documentId", id.toStdString()}, {"data", {{"modell", "nebenher"}}}});
            if (write.status == 201)
                continue;
            refused.push_back(id);
            EXPECT_EQ(write.status, 503) << write.body.toStdString();
            EXPECT_NE(write.json().value("message", "").find(kTryAgain), std::string::npos) << write.body.toStdString();
        }
        const qint64 runMs = running.elapsed();
        ASSERT_EQ(status(execution), "completed");
        ASSERT_GT(runMs, 1500) << "the run was too short to tell a prompt answer from a wait for its end";
        EXPECT_LT(slowestMs, 500) << "a request waited for the run, which took " << runMs << " ms";
        EXPECT_FALSE(refused.empty()) << "no write met the run's transaction";
        for (const QString &id : refused)
            EXPECT_EQ(m_server.http.call("GET", jobsPath() + u'/' + id, m_server.session).status, 404)
                << id.toStdString();
        EXPECT_GE(m_server.http.countDocuments(jobsPath(), m_server.session), kJobs);
        RecordProperty(std::string(kind) + "_ms", int(runMs));
        RecordProperty(std::string(kind) + "_writes_refused_beside", int(refused.size()));
        RecordProperty(std::string(kind) + "_slowest_answer_ms", int(slowestMs));
    }
}

// The value below which `percent` of the waits lie.
double percentileOf(std::vector<double> waits, std::size_t percent)
{
    std::sort(waits.begin(), waits.end());
    return waits.at(std::min(waits.size() - 1, waits.size() * percent / 100));
}

// Another client is answered about as fast while a backup of a large shop is made as on the idle server, and the
// backup holds the shop of one moment: a customer and a job written in one transaction beside it (an import that
// names ids) are in it both or neither, and every job that was there before is in it.
TEST_P(ImportRunTest, OthersAreServedWhileABackupIsMadeAndItHoldsOneMoment)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    constexpr int kJobs = 100000;
    awaitFinished(startRestore(kJobs, 120001, "bestand"));
    int asked = 0;
    // Another client's round (see ShopProcess::clientRound); each answer's wait.
    const auto serve = [&](std::vector<double> &waits) {
        const std::vector<int> expected{200, 201, 200};
        const std::vector<ShopProcess::Answer> answers = m_server.clientRound(QStringLiteral("neben%1").arg(++asked));
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].status, expected.at(i)) << "request " << i << " of round " << asked;
            waits.push_back(answers[i].ms);
        }
    };
    std::vector<double> idleMs;
    for (int i = 0; i < 40; ++i)
        serve(idleMs);

    const std::string backup = startRun({{"exportBackup", true}, {"keys", {"customers", "jobs"}}});
    std::vector<double> besideMs;
    int pairs = 0;
    int pairsBeside = 0; // written whole while the backup still ran
    while (!finished(backup)) {
        serve(besideMs);
        ++pairs;
        const Json pair{{"customers", {{{"$id", "paarkunde" + std::to_string(pairs)}, {"number", "K"}}}},
                        {"jobs", {{{"$id", "paarauftrag" + std::to_string(pairs)}, {"number", "P"}}}}};
        awaitFinished(startImport(dumpJson(pair), QStringLiteral("paar%1").arg(pairs)));
        pairsBeside += finished(backup) ? 0 : 1;
    }
    ASSERT_FALSE(besideMs.empty());
    const double idleP95 = percentileOf(idleMs, 95);
    const double besideP95 = percentileOf(besideMs, 95);
    EXPECT_LE(besideP95, idleP95 + 50) << "the requests beside the backup waited for it";
    EXPECT_GE(besideMs.size(), 30U) << "too few requests beside the backup to tell";
    const Json answer = answerOf(backup);
    ASSERT_TRUE(answer.contains("fileIDs")) << answer.dump();
    ASSERT_GT(pairsBeside, 0) << "no write met the backup";

    std::set<std::string> backedUp;
    for (const Json &part : answer.at("fileIDs")) {
        const RawReply file = m_server.download(part.get<std::string>());
        ASSERT_EQ(file.status, 200) << file.body.left(300).toStdString();
        const Json package = parseJson(file.body);
        for (const char *family : {"customers", "jobs"}) {
            for (const Json &document : package.value(family, Json::array()))
                backedUp.insert(document.value("$id", ""));
        }
    }
    for (int i = 0; i < kJobs; ++i)
        ASSERT_TRUE(backedUp.contains("auftrag" + std::to_string(i))) << i;
    for (int pair = 1; pair <= pairs; ++pair)
        EXPECT_EQ(backedUp.contains("paarkunde" + std::to_string(pair)),
                  backedUp.contains("paarauftrag" + std::to_string(pair)))
            << "pair " << pair << " is in the backup in part";

    RecordProperty("idle_median_ms", int(percentileOf(idleMs, 50)));
    RecordProperty("idle_p95_ms", int(idleP95));
    RecordProperty("beside_median_ms", int(percentileOf(besideMs, 50)));
    RecordProperty("beside_p95_ms", int(besideP95));
    RecordProperty("beside_max_ms", int(percentileOf(besideMs, 100)));
    RecordProperty("requests_beside", int(besideMs.size()));
    RecordProperty("pairs_beside", pairsBeside);
}

// A backup taken and restored gives every document back with the times it was created and last changed, as the
// backup holds them: the job sheet, the labels and the statistics date a restored job as before.
TEST_P(ImportRunTest, ABackupRestoredKeepsTheTimesOfEveryDocument)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    struct Family
    {
        std::string family;
        const char *collection;
        Json data;
    };
    const std::vector<Family> families{
        {"jobs", World::kJobs, {{"modell", "Pixel 7"}}},
        {"customers", backend_ids::collection::kCustomersAndSuppliers, {{"number", "23001"}}},
        {"conditions", kConditions, {{"index", 1}, {"name", "gut"}}}};
    std::map<std::string, std::map<std::string, Times>> before;
    Json keys = Json::array();
    for (const Family &family : families) {
        const QString path = World::documentsPath(m_server.databaseId, QLatin1String(family.collection));
        for (int i = 0; i < 3; ++i) {
            const RawReply created = m_server.http.call(
                "POST", path, m_server.session,
                Json{{"documentId", family.family + std::to_string(i)}, {"data", family.data}});
            ASSERT_EQ(created.status, 201) << created.body.toStdString();
        }
        // One changed after it was created, so its two times differ.
        const RawReply changed = m_server.http.call("PATCH", path + u'/' + QString::fromStdString(family.family + "0"),
                                                    m_server.session, Json{{"data", family.data}});
        ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
        before[family.family] = timesIn(path);
        ASSERT_EQ(before[family.family].size(), 3U);
        keys.push_back(family.family);
    }
    const Json backup = called(kFunction,
                               {{"exportBackup", true}, {"storeID", m_server.storeId.toStdString()}, {"keys", keys}});
    ASSERT_TRUE(backup.contains("fileIDs")) << backup.dump();
    const Json answer = answerOf(startRun(
        {{"restoreBackup", true}, {"cvdIDs", backup.at("fileIDs")}, {"runID", "zeiten"}, {"overwrite", true}}));
    ASSERT_TRUE(answer.contains("written")) << answer.dump();
    for (const Family &family : families) {
        SCOPED_TRACE(family.family);
        const std::map<std::string, Times> after = timesIn(
            World::documentsPath(m_server.databaseId, QLatin1String(family.collection)));
        ASSERT_EQ(after.size(), 3U);
        for (const auto &[id, times] : before[family.family])
            EXPECT_EQ(after.at(id), times) << id;
    }
}

// A record keeps the times it brings as their very text, whatever its zone and digits, and is ordered by their
// instants; a record without one gets the time of the writing. A time that is none is refused with its record,
// and nothing of the package is written.
TEST_P(ImportRunTest, ARecordKeepsTheTimesItBringsAndGetsTheWritingsTimeWithoutThem)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    struct Brought
    {
        const char *id;
        const char *created; // none: the record brings none
        const char *updated;
    };
    // In the order of their instants of creation: "frueh" is the earlier one of the same day, though its text
    // sorts after.
    const std::vector<Brought> brought{{"alt", "2019-03-31T01:59:59.999+00:00", "2021-06-01T12:00:00.000+00:00"},
                                       {"nur-erstellt", "2020-01-01T00:00:00.000Z", nullptr},
                                       {"zone", "2024-10-27T02:30:00+02:00", "2024-10-27T02:30:00.123456Z"},
                                       {"frueh", "2024-10-27T01:00:00.000Z", "2024-10-27T01:00:00.000Z"},
                                       {"ohne", nullptr, nullptr}};
    Json jobs = Json::array();
    for (const Brought &record : brought) {
        Json job{{"$id", record.id}, {"number", std::to_string(120001 + jobs.size())}};
        if (record.created)
            job["$createdAt"] = record.created;
        if (record.updated)
            job["$updatedAt"] = record.updated;
        jobs.push_back(std::move(job));
    }
    const qint64 writingFrom = QDateTime::currentMSecsSinceEpoch();
    const Json answer = restored(Json{{"jobs", jobs}}, "mitgebracht");
    const qint64 writingTo = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(answer.contains("written")) << answer.dump();
    const auto ofWriting = [&](const std::string &text) {
        const std::optional<QDateTime> instant = parseIsoDate(QString::fromStdString(text));
        return instant && instant->toMSecsSinceEpoch() >= writingFrom && instant->toMSecsSinceEpoch() <= writingTo;
    };
    std::map<std::string, Times> times = timesIn(jobsPath());
    for (const Brought &record : brought) {
        SCOPED_TRACE(record.id);
        const Times &kept = times.at(record.id);
        if (record.created)
            EXPECT_EQ(kept.created, record.created);
        else
            EXPECT_TRUE(ofWriting(kept.created)) << kept.created;
        if (record.updated)
            EXPECT_EQ(kept.updated, record.updated);
        else
            EXPECT_TRUE(ofWriting(kept.updated)) << kept.updated;
    }
    const RawReply ordered = m_server.http.call(
        "GET", jobsPath() + RawHttp::queryString({Json{{"method", "orderAsc"}, {"attribute", "$createdAt"}}}),
        m_server.session);
    std::vector<std::string> order;
    for (const Json &document : ordered.json().value("documents", Json::array()))
        order.push_back(document.value("$id", ""));
    EXPECT_EQ(order, (std::vector<std::string>{"alt", "nur-erstellt", "zone", "frueh", "ohne"}));

    // Restored over the document of its id, without an overwrite: it takes the record's times too.
    const Times older{"2018-05-04T10:11:12.013+00:00", "2018-05-05T10:11:12.013+00:00"};
    const Json over = restored(Json{{"jobs",
                                     Json::array({Json{{"$id", "ohne"},
                                                       {"number", "120009"},
                                                       {"$createdAt", older.created},
                                                       {"$updatedAt", older.updated}}})}},
                               "darueber", false);
    ASSERT_TRUE(over.contains("written")) << over.dump();
    times["ohne"] = older;
    EXPECT_EQ(timesIn(jobsPath()), times);

    // A time without a zone, as the application's own packages carry its local time, is no time to keep: the
    // record is dated by its writing.
    const Json local = restored(
        Json{{"jobs",
              Json::array({Json{{"$id", "ortszeit"}, {"number", "120003"}, {"$updatedAt", "2024-10-27T02:30:00"}}})}},
        "ortszeit", false);
    ASSERT_TRUE(local.contains("written")) << local.dump();
    times = timesIn(jobsPath());
    ASSERT_TRUE(times.contains("ortszeit"));
    EXPECT_NE(times["ortszeit"].updated, "2024-10-27T02:30:00");

    for (const Json &time : {Json("27.10.2024 02:30"), Json("2024-10-27T02:30"), Json("2024-02-30T00:00:00Z"),
                             Json("2024-10-27"), Json(1729989000000)}) {
        SCOPED_TRACE(time.dump());
        const Json refused = restored(
            Json{{"jobs",
                  Json::array({Json{{"$id", "gut"}, {"number", "120001"}},
                               Json{{"$id", "falsch"}, {"number", "120002"}, {"$updatedAt", time}}})}},
            "falsche-zeit");
        const std::string error = refused.value("error", "");
        EXPECT_NE(error.find("Datensatz 2 von jobs: $updatedAt"), std::string::npos) << refused.dump();
        EXPECT_NE(error.find("kein gültiger Zeitpunkt"), std::string::npos) << error;
        EXPECT_EQ(timesIn(jobsPath()), times) << "the refused restore wrote nothing";
    }
}

// On a chain's database the shop's other writes go on beside a run, and a restore empties a family's collection
// where it meets it: a write answered as done meanwhile would be gone after it. They are refused with the 503 to
// try again until it ends, and none of them is stored, while another shop of the chain writes on.
TEST_P(ImportRunTest, WritesToTheShopUnderRestoreAreRefusedAndOtherShopsWriteOn)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    const auto bonnShop = otherShop(QStringLiteral("Import Bonn"), QStringLiteral("bonn@example.com"));
    const ShopProcess::Shop &bonn = bonnShop.first;
    const QString &bonnSession = bonnShop.second;
    ASSERT_FALSE(bonnSession.isEmpty());
    const QString bonnJobs = World::documentsPath(bonn.databaseId, QLatin1String(World::kJobs));
    // The jobs come after many conditions: the run empties their collection only where it meets them.
    Json conditions = Json::array();
    for (int i = 0; i < 100000; ++i)
        conditions.push_back(Json{{"$id", "z" + std::to_string(i)}, {"index", i}, {"name", "Z" + std::to_string(i)}});
    const Json package{{"conditions", conditions},
                       {"jobs", Json::array({Json{{"$id", "auftrag1"}, {"number", "120001"}}})}};
    const std::string execution = startRun(
        {{"restoreBackup", true}, {"cvdIDs", {upload(dumpJson(package))}}, {"runID", "gesperrt"}, {"overwrite", true}});
    ASSERT_TRUE(waitUntil([&] { return importState(QStringLiteral("gesperrt")) == "running"; }, 120000));
    std::vector<QString> answered; // writes to the restored shop answered as done: after its end
    std::vector<QString> refused;
    std::vector<QString> besideInBonn;
    for (int asked = 1; !finished(execution); ++asked) {
        const QString id = QStringLiteral("neben-%1").arg(asked);
        const RawReply write = m_server.http.call(
            "POST", jobsPath(), m_server.session,
            Json{{"documentId", id.toStdString()}, {"data", {{"modell", "nebenher"}}}});
        (write.status == 201 ? answered : refused).push_back(id);
        expectAnsweredOrHeld(write);
        const RawReply other = m_server.http.call(
            "POST", bonnJobs, bonnSession, Json{{"documentId", id.toStdString()}, {"data", {{"modell", "Bonn"}}}});
        EXPECT_EQ(other.status, 201) << other.body.toStdString();
        if (other.status == 201)
            besideInBonn.push_back(id);
    }
    ASSERT_EQ(status(execution), "completed");
    EXPECT_FALSE(refused.empty()) << "no write met the restore";
    for (const QString &id : refused)
        EXPECT_EQ(m_server.http.call("GET", jobsPath() + u'/' + id, m_server.session).status, 404) << id.toStdString();
    for (const QString &id : answered)
        EXPECT_EQ(m_server.http.call("GET", jobsPath() + u'/' + id, m_server.session).status, 200) << id.toStdString();
    EXPECT_EQ(qint64(besideInBonn.size()), m_server.http.countDocuments(bonnJobs, bonnSession));
    RecordProperty("writes_refused_beside", int(refused.size()));
    RecordProperty("writes_after_the_restore", int(answered.size()));
}

// A customer of a shop's backup, full as a busy shop's: every field differs from the next customer's.
Json backedUpCustomer(int i)
{
    const std::string n = std::to_string(i);
    return Json{{"$id", "kunde" + n},
                {"$createdAt", "2023-04-0" + std::to_string(1 + i % 9) + "T08:15:00.000+00:00"},
                {"$updatedAt", "2024-11-1" + std::to_string(i % 10) + "T17:45:30.250+00:00"},
                {"number", std::to_string(230001 + i)},
                {"anrede", i % 2 == 0 ? "Frau" : "Herr"},
                {"firstName", "Vorname " + n},
                {"lastName", "Müller-Lüdenscheidt " + n},
                {"firm", "Werkstatt " + n + " GmbH"},
                {"email", "kunde" + n + "@example.com"},
                {"mobile", "0171 " + n},
                {"street", "Hauptstraße " + n},
                {"plz", std::to_string(10000 + i % 89999)},
                {"city", "Ulm"},
                {"notice", "Ruft vor " + std::to_string(8 + i % 10) + " Uhr an"},
                {"version", i % 7}};
}

// A restore of one shop holds up nobody else: another shop's client writes on about as fast as on the idle
// server, while the restored shop's writes are refused with the 503 to try again and none of them is kept. A read
// of the restored shop sees it before or after, never in part, and afterwards it holds the backup, field by field.
TEST_P(ImportRunTest, ARestoreOfOneShopHoldsUpOnlyThatShop)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    constexpr int kCustomers = 60000;
    const auto ulmShop = otherShop(QStringLiteral("Nebenan Blaubeuren"), QStringLiteral("blaubeuren@example.com"));
    const ShopProcess::Shop &ulm = ulmShop.first;
    const QString &ulmSession = ulmShop.second;
    ASSERT_FALSE(ulmSession.isEmpty());
    const QString ulmJobs = World::documentsPath(ulm.databaseId, QLatin1String(World::kJobs));
    const QString customers = World::documentsPath(m_server.databaseId,
                                                   QLatin1String(backend_ids::collection::kCustomersAndSuppliers));
    const RawReply before = m_server.http.call("POST", customers, m_server.session,
                                               Json{{"documentId", "vorher"}, {"data", {{"number", "1"}}}});
    ASSERT_EQ(before.status, 201) << before.body.toStdString();

    int asked = 0;
    // A write of the other shop; its wait.
    const auto writeBeside = [&] {
        QElapsedTimer answering;
        answering.start();
        const RawReply written = m_server.http.call(
            "POST", ulmJobs, ulmSession,
            Json{{"documentId", "neben" + std::to_string(++asked)}, {"data", {{"modell", "Ulm"}}}});
        EXPECT_EQ(written.status, 201) << written.body.toStdString();
        return double(answering.nsecsElapsed()) / 1e6;
    };
    std::vector<double> idleMs;
    for (int i = 0; i < 40; ++i)
        idleMs.push_back(writeBeside());

    Json backup = Json::array();
    for (int i = 0; i < kCustomers; ++i)
        backup.push_back(backedUpCustomer(i));
    const std::string execution = startRun({{"restoreBackup", true},
                                            {"cvdIDs", {upload(dumpJson(Json{{"customers", backup}}))}},
                                            {"runID", "ganzer-laden"},
                                            {"overwrite", true}});
    ASSERT_TRUE(waitUntil([&] { return importState(QStringLiteral("ganzer-laden")) != "absent"; }, 120000))
        << "the restore never began";
    // The first and the last customer the restore writes, and the one it replaces, asked in one read.
    const QString seen = customers +
        RawHttp::queryString({Json{
            {"method", "equal"}, {"attribute", "$id"}, {"values", {"vorher", "kunde0", "kunde59999"}}}});
    const std::set<std::set<std::string>> wholeStates{{"vorher"}, {"kunde0", "kunde59999"}};
    std::vector<double> besideMs;
    std::vector<QString> refused;
    std::vector<QString> answered; // after the restore's end
    while (!finished(execution)) {
        besideMs.push_back(writeBeside());
        const QString id = QStringLiteral("gesperrt%1").arg(asked);
        const RawReply own = m_server.http.call("POST", customers, m_server.session,
                                                Json{{"documentId", id.toStdString()}, {"data", {{"number", "2"}}}});
        (own.status == 201 ? answered : refused).push_back(id);
        expectAnsweredOrHeld(own);
        const RawReply read = m_server.http.call("GET", seen, m_server.session);
        ASSERT_EQ(read.status, 200) << read.body.toStdString();
        std::set<std::string> ids;
        for (const Json &document : read.json().value("documents", Json::array()))
            ids.insert(document.value("$id", ""));
        EXPECT_TRUE(wholeStates.contains(ids)) << "a read saw the shop in part: " << read.body.toStdString();
    }
    ASSERT_EQ(status(execution), "completed") << m_server.answerOf(execution).dump();
    ASSERT_GE(besideMs.size(), 20U) << "too few writes beside the restore to tell";
    const double idleP95 = percentileOf(idleMs, 95);
    const double besideP95 = percentileOf(besideMs, 95);
    const double besideMax = percentileOf(besideMs, 100);
    EXPECT_LE(besideP95, idleP95 + 1000) << "the other shop's writes waited for the restore";
    EXPECT_LE(besideMax, percentileOf(idleMs, 100) + 1000) << "a write of the other shop waited for the restore";
    EXPECT_FALSE(refused.empty()) << "no write met the restore";
    for (const QString &id : refused)
        EXPECT_EQ(m_server.http.call("GET", customers + u'/' + id, m_server.session).status, 404) << id.toStdString();
    for (const QString &id : answered)
        EXPECT_EQ(m_server.http.call("GET", customers + u'/' + id, m_server.session).status, 200) << id.toStdString();
    EXPECT_EQ(m_server.http.countDocuments(ulmJobs, ulmSession), asked);

    const Json exported = called(
        kFunction, {{"exportBackup", true}, {"storeID", m_server.storeId.toStdString()}, {"keys", {"customers"}}});
    ASSERT_TRUE(exported.contains("fileIDs")) << exported.dump();
    std::map<std::string, Json> kept;
    for (const Json &part : exported.at("fileIDs")) {
        const RawReply file = m_server.download(part.get<std::string>());
        ASSERT_EQ(file.status, 200) << file.body.left(300).toStdString();
        for (Json &document : parseJson(file.body).value("customers", Json::array())) {
            const std::string id = document.value("$id", "");
            kept[id] = std::move(document);
        }
    }
    EXPECT_EQ(kept.size(), std::size_t(kCustomers) + answered.size());
    for (const Json &customer : backup) {
        const auto found = kept.find(customer.value("$id", ""));
        ASSERT_NE(found, kept.end()) << customer.dump();
        for (const auto &[key, value] : customer.items())
            ASSERT_EQ(found->second.value(key, Json()), value) << customer.value("$id", "") << " " << key;
    }
    RecordProperty("idle_p95_ms", int(idleP95));
    RecordProperty("beside_p95_ms", int(besideP95));
    RecordProperty("beside_max_ms", int(besideMax));
    RecordProperty("writes_beside", int(besideMs.size()));
    RecordProperty("writes_refused_beside", int(refused.size()));
}

// An overwrite of a CSV import replaces what the shop held with the package; one refused at its last record
// leaves the shop as it was.
TEST_P(ImportRunTest, AnOverwriteReplacesWhatWasThereAndARefusedOneLeavesIt)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    awaitFinished(startImport(conditionsPackage(3), QStringLiteral("vorher")));
    Json refused = parseJson(conditionsPackage(2500));
    refused["conditions"].back()["index"] = "keine Zahl";
    const Json answer = answerOf(startImport(dumpJson(refused), QStringLiteral("abgelehnt"), true));
    EXPECT_NE(answer.value("error", "").find("Datensatz 2500 von conditions"), std::string::npos) << answer.dump();
    EXPECT_EQ(conditionCount(), 3);

    EXPECT_EQ(answerOf(startImport(conditionsPackage(2500), QStringLiteral("ersetzt"), true)),
              (Json{{"written", {{"conditions", 2500}}}}));
    EXPECT_EQ(conditionCount(), 2500);
}

INSTANTIATE_TEST_SUITE_P(BothStores, ImportRunTest, ::testing::Values(Store::sqlite, Store::postgresql),
                         storeParamName);

} // namespace
} // namespace corvalind::testing
