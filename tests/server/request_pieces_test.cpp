#include "raw_socket.h"
#include "world.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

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
    constexpr int kRounds = 21;
    const auto exchange = [&](bool inPieces) {
        if (inPieces) {
            socket.send(request.first(firstPiece));
            socket.send(request.sliced(firstPiece));
        } else {
            socket.send(request);
        }
        return socket.readResponse();
    };
    // The first exchanges of a connection are acknowledged at once by the kernel anyway.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(exchange(true));
    // The same request in one write is the reference, in turns with the pieces so that the machine's load falls on
    // both alike; the medians leave out the rounds a busy machine made slow.
    std::vector<qint64> whole;
    std::vector<qint64> pieces;
    for (int i = 0; i < kRounds; ++i) {
        for (const bool inPieces : {false, true}) {
            QElapsedTimer timer;
            timer.start();
            const auto response = exchange(inPieces);
            ASSERT_TRUE(response);
            EXPECT_NE(response->status, 0);
            (inPieces ? pieces : whole).push_back(timer.nsecsElapsed() / 1000);
        }
    }
    const auto median = [](std::vector<qint64> times) {
        std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    // A server that waits for the delayed acknowledgement answers each request in pieces 40 ms later.
    EXPECT_LT(median(pieces) - median(whole), 20'000)
        << "µs a request in two pieces took (median) " << median(pieces) << ", in one " << median(whole);
}

} // namespace
} // namespace corvalind::testing
