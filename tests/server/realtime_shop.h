#pragma once

#include "realtime_socket.h"
#include "support/raw_http.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {

// A test server with one shop whose owner is signed in, and realtime sockets on the shop's conditions: the
// documents the realtime tests change.
class RealtimeShopTest : public ::testing::Test
{
protected:
    TestServer m_server;
    RawHttp m_http{m_server};
    TestShop m_shop = m_server.createShop(QStringLiteral("Handy Ecke"), QStringLiteral("inhaber@example.com"),
                                          QStringLiteral("geheim-123"));
    QString m_owner = m_http.signIn(m_shop.ownerEmail, m_shop.ownerPassword);

    // A socket on the conditions with the session in its handshake (none: a guest), nothing read from it yet.
    std::unique_ptr<RealtimeSocket> openConditions(const QString &session);
    // A new condition of the shop, made by its owner.
    void createCondition(const std::string &name);
};

} // namespace corvalind::testing
