/*
 * Gives a running test server new limits by closing it, setting them and listening again on the
 * same port, so addresses that clients already hold stay valid. Failing to regain the port fails
 * the test.
 */
#include "relisten.h"

#include "server/server_app.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

namespace corvalind::testing {

void relisten(TestServer &server, const server::HttpLimits &limits)
{
    server.backend().close();
    server.backend().setHttpLimits(limits);
    ASSERT_EQ(server.backend().listen(QHostAddress::LocalHost, server.port()), server.port());
}

void relisten(TestServer &server, const server::RealtimeLimits &limits)
{
    server.backend().close();
    server.backend().setRealtimeLimits(limits);
    ASSERT_EQ(server.backend().listen(QHostAddress::LocalHost, server.port()), server.port());
}

} // namespace corvalind::testing
