#include "corvalind/backend_ids.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/functions/functions_service.h"
#include "server/server_app.h"
#include "web/repairer_world.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *kNotFound = "Auftrag konnte nicht gefunden werden. Bitte prüfen Sie Auftragsnummer und Pin.";
constexpr const char *kTooManyTries =
    "Zu viele falsche Eingaben. Bitte versuchen Sie es in einer Viertelstunde erneut.";
constexpr const char *kWrongPin = "999999";

Json load(const Json &credentials) { return withField(credentials, "uploadJob", false); }

Json withStoreNumber(const Json &credentials, const QString &storeNumber)
{
    return withField(credentials, "storeNumber", storeNumber.toStdString());
}

class LockoutTest : public ::testing::Test
{
protected:
    RepairerWorld m_world;
    Json m_job = m_world.addJob(m_world.shopA, QStringLiteral("4711"));

    const server::back_office::TryLimit &tries() { return m_world.server.backend().visitorLimits().outsideRepairer; }

    // One load as a key holder whose connection comes from `connection`, not from the loopback the web program
    // uses: what a leaked key does from anywhere else.
    Json loadFromElsewhere(const Json &credentials, const QString &connection)
    {
        server::Caller caller;
        caller.key = m_world.server.backend().accounts().keyHolder(m_world.key);
        server::ExecutionRequest request;
        request.body = dumpJson(load(credentials));
        request.clientAddress = connection;
        const server::ExecutionResult result = QCoro::waitFor(m_world.server.backend().executions().execute(
            caller, QLatin1String(backend_ids::function::kOutsideRepairer), request));
        return parseJson(QByteArray::fromStdString(result.execution.at("responseBody").get<std::string>()));
    }
};

// A thousand visitors guessing at stores that do not exist, and a host that guesses from two hundred addresses
// of one IPv6 /64, lock out nobody but themselves: the /64 is one visitor and stops after twenty, the repairer
// with the right PIN gets in from an address not seen before, and every visitor's count is kept.
TEST_F(LockoutTest, ManyFailingVisitorsLockOutOnlyThemselves)
{
    for (int i = 0; i < 1000; ++i) {
        const QString visitor = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        const Json wrongStore = withStoreNumber(
            credentials(m_world.shopA, QStringLiteral("4711"), QLatin1String(kWrongPin), visitor),
            QString::number(900000 + i));
        ASSERT_EQ(m_world.repairer(load(wrongStore)), Json({{"error", kNotFound}})) << visitor.toStdString();
    }
    const std::size_t perVisitor = server::back_office::TryLimit::kFailuresPerVisitor;
    for (int i = 1; i <= 200; ++i) {
        const QString address = QStringLiteral("2001:db8:7:1:%1::%2").arg(i, 0, 16).arg(i, 0, 16);
        const Json answer = m_world.repairer(
            load(credentials(m_world.shopA, QStringLiteral("50%1").arg(i), QLatin1String(kWrongPin), address)));
        const char *expected = std::size_t(i) < perVisitor ? kNotFound : kTooManyTries;
        ASSERT_EQ(answer, Json({{"error", expected}})) << address.toStdString();
    }
    // The /64's twenty failures are its own: a neighbouring /64 and an IPv4 visitor still get in.
    for (const char *visitor : {"2001:db8:7:2::1", "203.0.113.7", "::ffff:198.51.100.3"}) {
        const Json answer = m_world.repairer(load(credentials(
            m_world.shopA, QStringLiteral("4711"), QLatin1String(RepairerWorld::kPin), QLatin1String(visitor))));
        EXPECT_TRUE(answer.contains("job")) << visitor << ' ' << answer.dump();
    }
    EXPECT_EQ(tries().visitors().keyCount(), 1001u);
    EXPECT_LE(tries().targets().keyCount(), tries().targets().maxKeys());
}

// What an outsider's probe did: four wrong PINs for a job, then five wrong PINs each at made-up jobs from a
// thousand visitors. The job's count is all still there: its fifth wrong PIN locks it, the right one included,
// while a visitor not seen before gets into another job of the shop.
TEST_F(LockoutTest, AFloodOfMadeUpJobsKeepsAJobsCount)
{
    m_world.addJob(m_world.shopA, QStringLiteral("4712"));
    const auto loadJob = [&](const char *number, const char *pin, const QString &visitor) {
        return m_world.repairer(load(credentials(m_world.shopA, QLatin1String(number), QLatin1String(pin), visitor)));
    };
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(loadJob("4711", kWrongPin, QStringLiteral("192.0.2.%1").arg(i)), Json({{"error", kNotFound}}));
    for (int i = 0; i < 1000; ++i) {
        const QString visitor = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        for (int guess = 0; guess < 5; ++guess) {
            const Json madeUp = credentials(m_world.shopA, QString::number(900000 + 5 * i + guess),
                                            QLatin1String(kWrongPin), visitor);
            ASSERT_EQ(m_world.repairer(load(madeUp)), Json({{"error", kNotFound}})) << visitor.toStdString();
        }
    }
    EXPECT_EQ(tries().targets().keyCount(), 5001u) << "every job's count kept";
    EXPECT_EQ(loadJob("4711", kWrongPin, QStringLiteral("192.0.2.5")), Json({{"error", kTooManyTries}}));
    EXPECT_EQ(loadJob("4711", RepairerWorld::kPin, QStringLiteral("192.0.2.6")), Json({{"error", kTooManyTries}}));
    EXPECT_TRUE(loadJob("4712", RepairerWorld::kPin, QStringLiteral("203.0.113.50")).contains("job"));
}

// Five wrong PINs for one job lock it, however its store number is spelled: "1", "01" and "001" name one store,
// so the sixth try is refused in every spelling, the right PIN included.
TEST_F(LockoutTest, TheSixthWrongPinIsRefusedInEverySpelling)
{
    const QString number = m_world.shopA.storeNumber;
    const QStringList spellings = {number, u'0' + number, QStringLiteral("00") + number, u' ' + number};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const QString visitor = QStringLiteral("192.0.2.%1").arg(attempt);
        const Json answer = m_world.repairer(
            withStoreNumber(load(credentials(m_world.shopA, QStringLiteral("4711"), QLatin1String(kWrongPin), visitor)),
                            spellings.at((attempt - 1) % spellings.size())));
        EXPECT_EQ(answer, Json({{"error", attempt < 5 ? kNotFound : kTooManyTries}})) << attempt;
    }
    for (const QString &spelling : spellings)
        for (const char *pin : {kWrongPin, RepairerWorld::kPin})
            EXPECT_EQ(
                m_world.repairer(withStoreNumber(load(credentials(m_world.shopA, QStringLiteral("4711"),
                                                                  QLatin1String(pin), QStringLiteral("198.51.100.77"))),
                                                 spelling)),
                Json({{"error", kTooManyTries}}))
                << spelling.toStdString() << ' ' << pin;
    EXPECT_EQ(tries().targets().keyCount(), 1u) << "one job, one count";
}

// The web program names its visitors over the loopback. A key holder anywhere else is counted by its own
// connection, whatever visitor it names: after twenty failures under twenty invented names it is refused, the
// right PIN under a fresh name included, while the web program's visitors go on as before.
TEST_F(LockoutTest, AKeyHolderElsewhereCannotInventVisitors)
{
    const QString connection = QStringLiteral("198.51.100.9");
    for (std::size_t i = 1; i <= server::back_office::TryLimit::kFailuresPerVisitor; ++i) {
        const QString invented = QStringLiteral("203.0.113.%1").arg(i);
        EXPECT_EQ(loadFromElsewhere(
                      credentials(m_world.shopA, QStringLiteral("60%1").arg(i), QLatin1String(kWrongPin), invented),
                      connection),
                  Json({{"error", i < server::back_office::TryLimit::kFailuresPerVisitor ? kNotFound : kTooManyTries}}))
            << i;
    }
    const Json rightPin = credentials(m_world.shopA, QStringLiteral("4711"), QLatin1String(RepairerWorld::kPin),
                                      QStringLiteral("203.0.113.250"));
    EXPECT_EQ(loadFromElsewhere(rightPin, connection), Json({{"error", kTooManyTries}}));
    EXPECT_TRUE(loadFromElsewhere(rightPin, QStringLiteral("198.51.100.10")).contains("job"))
        << "another connection is another visitor";
    EXPECT_TRUE(m_world.repairer(load(rightPin)).contains("job")) << "the web program's visitor is not touched";
}

} // namespace
} // namespace corvalind::testing
