#include "world.h"

#include "core/utils/clock.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/functions/project_functions.h"
#include "server/services/rate_limiter.h"
#include "support/resident_memory.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace server::functions;

const std::string kTooLong = "Die Anfrage enthält eine ungültige oder zu lange Angabe.";
const std::string kUnreadable = "Ungültige Anfrage";
const std::string kTooLarge = "Die Anfrage ist zu groß.";

class FunctionBoundsTest : public ::testing::Test
{
protected:
    World m_world;

    // The function's answer as a JSON object; null when the execution itself failed.
    Json run(const char *functionId, const Json &body, const QString &session)
    {
        return m_world.runFunction(functionId, body, session);
    }

    Json shopA(Json body) const
    {
        body["storeID"] = m_world.shopA.storeId.toStdString();
        return body;
    }

    Json newWorker(const std::string &firstName, const std::string &email = "neu@example.com") const
    {
        return Json{{"createUser", true},
                    {"teamID", m_world.shopA.teamId.toStdString()},
                    {"storeSpecificDatabase", m_world.shopA.databaseId.toStdString()},
                    {"email", email},
                    {"password", "neu-pass-123"},
                    {"firstName", firstName},
                    {"lastName", "Neumann"},
                    {"admin", false},
                    {"branchID", ""}};
    }

    std::size_t workers()
    {
        const Json answer = run(kUserManagementId,
                                Json{{"listUsers", true}, {"teamID", m_world.shopA.teamId.toStdString()}},
                                m_world.ownerA);
        return answer.value("workers", Json::array()).size();
    }
};

Json nested(int depth)
{
    Json value = "tief";
    for (int i = 0; i < depth; ++i)
        value = Json::array({value});
    return value;
}

// Every field a function reads from outside has a bound: what goes beyond it is refused with a German text, and
// nothing is done with it (no worker appears, no customer is looked for).
TEST_F(FunctionBoundsTest, FieldsBeyondTheirBoundsAreRefused)
{
    // Below the bound of the whole body, far beyond any field's.
    const std::string large(100 * 1024, 'a');
    const std::string email4MiB = std::string(4 * 1024 * 1024, 'm') + "@example.com";
    struct Case
    {
        const char *name;
        const char *function;
        Json body;
        std::string error;
    } cases[] = {
        {"4 MiB address for a business customer", kBackOfficeId,
         shopA({{"action", "matchB2BCustomer"}, {"email", email4MiB}, {"password", "geheim-123"}}), kTooLarge},
        {"100 KiB address for a business customer", kBackOfficeId,
         shopA({{"action", "matchB2BCustomer"}, {"email", large + "@example.com"}, {"password", "geheim-123"}}),
         kTooLong},
        {"100 KiB business password", kBackOfficeId,
         shopA({{"action", "matchB2BCustomer"}, {"email", "kunde@example.com"}, {"password", large}}), kTooLong},
        {"100 KiB last name to match", kBackOfficeId, shopA({{"action", "matchCustomer"}, {"lastName", large}}),
         kTooLong},
        {"device id of 1000 characters", kBackOfficeId,
         shopA({{"action", "loadDeviceById"}, {"deviceId", std::string(1000, 'd')}}), kTooLong},
        {"store id as a list", kBackOfficeId,
         Json{{"action", "matchCustomer"}, {"lastName", "Muster"}, {"storeID", Json::array({"a", "b"})}}, kTooLong},
        {"100 KiB first name of a worker", kUserManagementId, newWorker(large), kTooLong},
        {"worker name of 129 characters", kUserManagementId, newWorker(std::string(121, 'V')),
         "Vor- und Nachname dürfen zusammen höchstens 128 Zeichen lang sein."},
        {"worker address of 300 characters", kUserManagementId,
         newWorker("Vera", std::string(288, 'v') + "@example.com"), "Bitte geben Sie eine gültige E-Mail-Adresse ein."},
        {"100 KiB code for the token function", kAccountingTokensId,
         Json{{"application", "lexoffice"},
              {"code", large},
              {"storeSpecificDatabase", m_world.shopA.databaseId.toStdString()},
              {"storeID", m_world.shopA.storeId.toStdString()},
              {"nonce", "x"}},
         kTooLong},
        {"body nested nine deep", kBackOfficeId, shopA({{"action", "matchCustomer"}, {"lastName", nested(8)}}),
         kUnreadable},
        {"body beyond 256 KiB", kBackOfficeId,
         shopA({{"action", "matchCustomer"}, {"lastName", "Muster"}, {"füllung", std::string(300 * 1024, 'f')}}),
         kTooLarge},
    };
    const std::size_t before = workers();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = run(c.function, c.body, m_world.ownerA);
        EXPECT_EQ(answer, Json({{"error", c.error}}));
    }
    EXPECT_EQ(workers(), before);

    // Within the bounds the same functions work.
    EXPECT_EQ(
        run(kBackOfficeId, shopA({{"action", "matchCustomer"}, {"lastName", std::string(1024, 'a')}}), m_world.ownerA),
        Json({{"customer", nullptr}}));
    EXPECT_TRUE(run(kUserManagementId, newWorker(std::string(120, 'V')), m_world.ownerA).contains("$id"));
    EXPECT_EQ(workers(), before + 1);
}

// What an execution records of its request is bounded as the real service bounds it: a guest cannot make the
// server keep a path of megabytes, nor a method that is none.
TEST_F(FunctionBoundsTest, ExecutionPathAndMethodAreBounded)
{
    const QString path = QStringLiteral("/functions/%1/executions").arg(QLatin1String(kBackOfficeId));
    struct Case
    {
        const char *name;
        Json request;
        int status;
    } cases[] = {
        {"path of 1 MiB", {{"body", "{}"}, {"path", "/" + std::string(1024 * 1024, 'p')}}, 400},
        {"path as a list", {{"body", "{}"}, {"path", Json::array({"/"})}}, 400},
        {"method that is none", {{"body", "{}"}, {"method", "BREW"}}, 400},
        {"path of 2048 characters", {{"body", "{}"}, {"path", "/" + std::string(2047, 'p')}, {"method", "GET"}}, 201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply reply = m_world.http.call("POST", path, {}, c.request);
        EXPECT_EQ(reply.status, c.status) << reply.body.left(300).toStdString();
        if (c.status == 400) {
            EXPECT_EQ(reply.type(), "general_argument_invalid");
        }
    }
}

// Forty sign-in attempts of a business customer with 4 MiB addresses leave memory where it was.
TEST_F(FunctionBoundsTest, HugeBusinessAddressesAreNotKept)
{
    const auto attempt = [&](int i) {
        const std::string email = std::string(4 * 1024 * 1024, char('a' + i % 26)) + std::to_string(i) + "@x.de";
        return run(kBackOfficeId, shopA({{"action", "matchB2BCustomer"}, {"email", email}, {"password", "falsch-1"}}),
                   m_world.ownerA);
    };
    attempt(0); // the buffers of one large request
    const qint64 before = residentKiB();
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(attempt(i), Json({{"error", kTooLarge}})) << "attempt " << i;
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine, so the resident size says nothing under it.
    EXPECT_LT(residentKiB() - before, 32 * 1024) << "resident memory grew";
#else
    (void)before;
#endif
}

// What the lock-out keeps of failed business sign-ins stays bounded and is given back once it is old. A locked
// customer stays locked whatever else is tried: a visitor's flood stops at its own twenty, and a table full of live
// failures refuses a key not yet seen instead of pushing one out.
TEST(TryLimitTest, FailuresAreForgottenAfterTheirWindowAndBounded)
{
    using server::back_office::TryLimit;
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    const ScopedClock clock(start);
    TryLimit tries(server::RateLimiter::factory(), QStringLiteral("business-customers"));
    const QString customer = QStringLiteral("laden-a\nkunde@example.com");
    for (std::size_t i = 0; i < TryLimit::kFailuresPerTarget; ++i) {
        EXPECT_FALSE(tries.locked({}, customer));
        tries.failed({}, customer);
    }
    Clock::setFixedNow(start.addSecs(1));
    EXPECT_TRUE(tries.locked({}, customer));
    EXPECT_FALSE(tries.locked({}, QStringLiteral("laden-b\nkunde@example.com"))) << "each key counts on its own";

    Clock::setFixedNow(start.addSecs(2));
    const QString flooder = QStringLiteral("198.51.100.1");
    for (int i = 1; i <= 100; ++i) {
        const QString guess = QStringLiteral("laden-a\nversucht-%1@example.com").arg(i);
        if (!tries.locked(flooder, guess))
            tries.failed(flooder, guess);
    }
    EXPECT_EQ(tries.targets().keyCount(), 1 + TryLimit::kFailuresPerVisitor) << "a visitor adds its twenty";
    EXPECT_FALSE(tries.locked(QStringLiteral("203.0.113.5"), QStringLiteral("laden-a\nnoch-einer@example.com")))
        << "and locks out nobody else";

    for (std::size_t i = 1; i < TryLimit::kMaxTargets + 50; ++i)
        tries.failed({}, QStringLiteral("laden-a\ngeraten-%1@example.com").arg(i));
    EXPECT_EQ(tries.targets().keyCount(), TryLimit::kMaxTargets);
    Clock::setFixedNow(start.addSecs(3));
    EXPECT_TRUE(tries.locked({}, customer)) << "a locked customer stays locked";
    EXPECT_TRUE(tries.locked({}, QStringLiteral("laden-a\nnoch-einer@example.com"))) << "a full table refuses";
    tries.failed({}, QStringLiteral("laden-a\nnoch-einer@example.com"));
    EXPECT_EQ(tries.targets().keyCount(), TryLimit::kMaxTargets);

    Clock::setFixedNow(start.addSecs(TryLimit::kWindowSeconds + 10));
    EXPECT_FALSE(tries.locked({}, QStringLiteral("laden-a\nnoch-einer@example.com")));
    tries.failed({}, customer);
    EXPECT_EQ(tries.targets().keyCount(), 1u) << "old failures are given back";
}

// The code exchange runs without sign-in. Whatever store and database a guest names, real and paired or made up,
// the answer is the same, so nobody learns which stores exist; the renewal answers guests alike as well.
TEST_F(FunctionBoundsTest, GuestsLearnNothingAboutStoresTheyCannotSee)
{
    const std::string database = m_world.shopA.databaseId.toStdString();
    const std::string store = m_world.shopA.storeId.toStdString();
    const std::string otherStore = m_world.shopB.storeId.toStdString();
    const std::vector<std::pair<std::string, std::string>> pairs = {{database, store},
                                                                    {database, otherStore},
                                                                    {database, "erfundenerladen"},
                                                                    {"erfundenedb", store},
                                                                    {"erfundenedb", "erfundenerladen"}};
    for (const bool renewal : {false, true}) {
        std::vector<Json> answers;
        for (const auto &[db, storeId] : pairs) {
            Json body{{"application", "lexoffice"},
                      {"code", "ein-code"},
                      {"nonce", "geratene-nonce"},
                      {"storeSpecificDatabase", db},
                      {"storeID", storeId}};
            if (renewal) {
                body["createRefresh"] = true;
                body["connectionId"] = "verbindung";
            }
            answers.push_back(run(kAccountingTokensId, body, {}));
        }
        SCOPED_TRACE(renewal ? "renewal" : "code exchange");
        ASSERT_TRUE(answers.front().contains("error")) << answers.front().dump();
        for (std::size_t i = 1; i < answers.size(); ++i)
            EXPECT_EQ(answers[i], answers.front()) << pairs[i].first << " / " << pairs[i].second;
    }
}

} // namespace
} // namespace corvalind::testing
