#include "realtime_shop.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// A socket keeps its caller between events; a change of membership or password reaches it with the next event.
class RealtimeCallerTest : public RealtimeShopTest
{
protected:
    QString m_workerId = m_server.createStaff(m_shop, QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"),
                                              QStringLiteral("Kai"), false);
    QString m_worker = m_http.signIn(QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"));

    std::unique_ptr<RealtimeSocket> open(const QString &session)
    {
        auto socket = openConditions(session);
        EXPECT_EQ(socket->next().value("type", std::string()), "connected");
        return socket;
    }
};

TEST_F(RealtimeCallerTest, RemovedMemberHearsNothingMore)
{
    // The worker also belongs to a second shop, so the account and its session outlive the removal.
    const TestShop other = m_server.createShop(QStringLiteral("Andere"), QStringLiteral("andere@example.com"),
                                               QStringLiteral("geheim-456"));
    m_server.backend().accounts().addMembership(other.teamId, m_workerId, {});
    auto socket = open(m_worker);
    createCondition("Vorher");
    EXPECT_EQ(socket->nextOfType("event")["data"]["payload"]["name"], "Vorher");

    m_server.backend().accounts().removeMembership(m_shop.teamId, m_workerId);
    createCondition("Nachher");
    EXPECT_EQ(socket->drain(), std::vector<Json>{});
    EXPECT_TRUE(socket->isOpen()) << "the session itself is still valid";
}

TEST_F(RealtimeCallerTest, NewPasswordDropsTheSocketAtTheNextEvent)
{
    auto socket = open(m_worker);
    createCondition("Vorher");
    EXPECT_EQ(socket->nextOfType("event")["data"]["payload"]["name"], "Vorher");

    ASSERT_TRUE(
        m_server.backend().accounts().setPassword(QStringLiteral("kai@example.com"), QStringLiteral("neue-werkbank")));
    createCondition("Nachher");
    EXPECT_TRUE(socket->waitClosed());
    EXPECT_EQ(socket->nextOfType("event", 200), Json());
}

} // namespace
} // namespace corvalind::testing
