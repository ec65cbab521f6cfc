#pragma once

#include "server/http/http_server.h"

namespace corvalind::testing {

class TestServer;

// The test server listening again on its port with other limits.
void relisten(TestServer &server, const server::HttpLimits &limits);

} // namespace corvalind::testing
