#include "raw_socket.h"
#include "world.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// A client writes a large request as an HTTP library does: the head and the first 16 KiB of the body, then the
// rest. Its last piece is smaller than a segment, so the client's kernel holds it back until the first piece is
// acknowledged; a server that leaves that to the kernel's delayed acknowledgement answers each such request 40 ms
// late (an intake with its signature among them).
TEST(RequestPieces, ALargeBodyInTwoWritesIsAnsweredWithoutWaitingForADelayedAcknowledgement)
{
    World world;
    RawSocket socket(world.server.port());
    ASSERT_TRUE(socket.isConnected());
    const QByteArray body = "{\"email\":\"niemand@example.com\",\"password\":\"" + QByteArray(19000, 'x') + "\"}";
    const QByteArray request = rawRequest(
        "POST", "/v1/account/sessions/email",
        "X-Appwrite-Project: " + world.server.projectId().toUtf8() + "\r\nContent-Type: application/json\r\n", body);
    const qsizetype firstPiece = request.size() - body.size() + 16384;
    constexpr int kRounds = 20;
    const auto exchange = [&] {
        socket.send(request.first(firstPiece));
        socket.send(request.sliced(firstPiece));
        return socket.readResponse();
    };
    // The first exchanges of a connection are acknowledged at once by the kernel anyway.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(exchange());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i) {
        const auto response = exchange();
        ASSERT_TRUE(response);
        EXPECT_NE(response->status, 0);
    }
    // 40 ms a round when the server waits; a few ms when it does not, with room for a busy machine.
    EXPECT_LT(timer.elapsed(), kRounds * 30) << "ms for " << kRounds << " requests in two pieces";
}

} // namespace
} // namespace corvalind::testing
