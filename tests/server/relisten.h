#pragma once

#include "server/http/http_server.h"
#include "server/realtime/realtime_hub.h"

namespace corvalind::testing {

class TestServer;

// The test server listening again on its port with other limits.
void relisten(TestServer &server, const server::HttpLimits &limits);
void relisten(TestServer &server, const server::RealtimeLimits &limits);

} // namespace corvalind::testing
