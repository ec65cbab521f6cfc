#include "raw_socket.h"
#include "slow_attack.h"

#include "support/server_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvalind::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long each case floods; every answer the other client gets meanwhile is timed. The client is timed as long
// before the flood: the slowest of as many answers is the stall a loaded machine puts on anyone.
constexpr milliseconds kFloodTime{6'000};
// The other client's bound for each of its answers, its connection's opening included. Sanitized code runs
// several times slower (its suites' time-outs are three times as long as well); a flood that locks the client out
// costs it seconds either way.
#ifdef __SANITIZE_ADDRESS__
constexpr milliseconds kAnswerBound{300};
#else
constexpr milliseconds kAnswerBound{100};
#endif
// What a flooding address may make the server hold: its share of open connections and as many whose answer is
// out and whose client is awaited, and a few the kernel just handed over.
constexpr int kPerAddress = 32;
constexpr int kHeldBound = 2 * kPerAddress + 16;

constexpr const char *kFlooder = "127.0.0.2";
const SlowKind kTrickledHead{"trickled head", kFlooder, "GET /v1/ping HTTP/1.1\r\nHost: x\r\nX-Langsam: ", "a"};
const SlowKind kTrickledBody{"trickled body", kFlooder,
                             "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{",
                             "x"};

// Descriptors the process holds open; -1 when the system does not tell.
int openDescriptors(qint64 processId)
{
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(processId) + "/fd", error);
    if (error)
        return -1;
    int count = 0;
    for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (error)
            return -1;
        ++count;
    }
    return count;
}

struct FloodCase
{
    const char *name;
    const SlowKind *kind;
    int connections;
};

// The other client's errand: a ping on a connection of its own each time, so that being let in is timed too.
std::vector<Errand> pings() { return {Errand{{}, {{rawRequest("GET", "/v1/ping")}}, true}}; }

milliseconds slowestOf(const std::vector<milliseconds> &latencies)
{
    return latencies.empty() ? Clients::kFailed : *std::max_element(latencies.begin(), latencies.end());
}

// One host opens this many connections that trickle their heads or bodies and opens each again the moment the
// server closes it. A client at another address is answered within the bound all the while, and the server holds
// no more descriptors than one address's share. Each answer may take longer by the longest stall the same client
// met on the same server for as long before the flood: a machine under load stalls anyone now and then, which no
// server prevents (without the fix the flood costs the client seconds, or every answer). The server's own program, so
// that its descriptors are its own.
TEST(OneHostFlood, AnotherClientIsAnsweredAndDescriptorsStayBounded)
{
    const FloodCase cases[] = {
        {"40 trickled heads", &kTrickledHead, 40},   {"70 trickled heads", &kTrickledHead, 70},
        {"140 trickled heads", &kTrickledHead, 140}, {"140 trickled bodies", &kTrickledBody, 140},
        {"500 trickled heads", &kTrickledHead, 500}, {"500 trickled bodies", &kTrickledBody, 500},
    };
    for (const FloodCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const ServerProcess server(QStringLiteral(CORVALIND_SERVER_EXE),
                                   {QStringLiteral("--data"), data.path(), QStringLiteral("--port"),
                                    QStringLiteral("0"), QStringLiteral("--max-connections-per-address"),
                                    QString::number(kPerAddress)},
                                   QProcess::ForwardedErrorChannel);
        const int before = openDescriptors(server.processId());
        ASSERT_GT(before, 0);
        Clients unhindered(server.port(), pings(), kFloodTime);
        unhindered.join();
        const milliseconds stall = slowestOf(unhindered.latencies());
        ASSERT_NE(stall, Clients::kFailed);

        SlowAttack flood(server.port(), {*c.kind}, c.connections, milliseconds(100), milliseconds(0));
        Clients other(server.port(), pings(), kFloodTime);
        int mostHeld = 0;
        Clock::time_point counted;
        ASSERT_TRUE(RawSocket::waitUntil(
            [&] {
                // Counting thousands of them costs this process, beside the server, its time.
                if (Clock::now() - counted >= milliseconds(20)) {
                    mostHeld = std::max(mostHeld, openDescriptors(server.processId()) - before);
                    counted = Clock::now();
                }
                return other.finished();
            },
            int(kFloodTime.count()) + 60'000));
        other.join();
        flood.stop();

        const std::vector<milliseconds> latencies = other.latencies();
        EXPECT_GT(latencies.size(), 100u);
        const milliseconds slowest = slowestOf(latencies);
        EXPECT_LE(percentile(latencies, 99).count(), kAnswerBound.count());
        EXPECT_LT(slowest.count(), (kAnswerBound + stall).count())
            << std::count(latencies.begin(), latencies.end(), Clients::kFailed) << " of " << latencies.size()
            << " requests got no answer within three seconds; before the flood the slowest took " << stall.count()
            << " ms";
        EXPECT_LE(mostHeld, kHeldBound);
        std::string key = c.name;
        std::replace(key.begin(), key.end(), ' ', '_');
        RecordProperty(key + "_slowest_ms", int(slowest.count()));
        RecordProperty(key + "_p99_ms", int(percentile(latencies, 99).count()));
        RecordProperty(key + "_unhindered_slowest_ms", int(stall.count()));
        RecordProperty(key + "_descriptors", mostHeld);
    }
}

} // namespace
} // namespace corvalind::testing
