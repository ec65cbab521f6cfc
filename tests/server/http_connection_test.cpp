#include "raw_socket.h"
#include "relisten.h"
#include "world.h"

#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/functions/sqlite_execution_store.h"
#include "server/http/http_types.h"
#include "server/server_app.h"
#include "support/resident_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class HttpConnectionTest : public ::testing::Test
{
protected:
    TestServer m_server;
};

// A client that asks to close, or speaks HTTP/1.0, gets its answer and then the end of the connection.
// A request's query string as the service reads it: items between '&' (empty ones skipped), the key up to the first
// '=', '+' a blank before the percent escapes are decoded (so an encoded plus stays one), an escape that is none left
// as it is at the end, UTF-8 in escapes or raw.
TEST(QueryString, IsReadAsTheServiceReadsIt)
{
    using Items = std::vector<std::pair<QString, QString>>;
    const std::vector<std::pair<QByteArray, Items>> cases = {
        {"", {}},
        {"&&", {}},
        {"a=1&b=2", {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}},
        {"flag&=value&key=", {{u"flag"_s, QString()}, {QString(), u"value"_s}, {u"key"_s, QString()}}},
        {"a=b=c", {{u"a"_s, u"b=c"_s}}},
        {"q=one+two%2Bthree", {{u"q"_s, u"one two+three"_s}}},
        {"na+me%5B0%5D=x", {{u"na me[0]"_s, u"x"_s}}},
        {"p=100%&r=%4", {{u"p"_s, u"100%"_s}, {u"r"_s, u"%4"_s}}},
        {"s=M%C3%BCller&t=M\xc3\xbcller", {{u"s"_s, u"Müller"_s}, {u"t"_s, u"Müller"_s}}},
        {"&x=%26%3D&", {{u"x"_s, u"&="_s}}},
    };
    for (const auto &[encoded, expected] : cases) {
        EXPECT_EQ(server::parseQueryString(encoded), expected) << encoded.constData();
    }
}

TEST_F(HttpConnectionTest, CloseWhenAskedOrForHttp10)
{
    struct Case
    {
        const char *name;
        QByteArray request;
    } cases[] = {
        {"ConnectionClose", rawRequest("GET", "/v1/ping", "Connection: close\r\n")},
        {"Http10", rawRequest("GET", "/v1/ping", {}, {}, "HTTP/1.0")},
        {"Http10WithoutHost", "GET /v1/ping HTTP/1.0\r\n\r\n"},
        {"CloseAmongOtherTokens", rawRequest("GET", "/v1/ping", "Connection: foo, Close\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawSocket socket(m_server.port());
        socket.send(c.request);
        const auto response = socket.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "Pong!");
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_TRUE(socket.waitClosed());
    }
}

TEST_F(HttpConnectionTest, KeptAliveConnectionServesRequestsInTurnIncludingPipelinedOnes)
{
    RawSocket socket(m_server.port());
    socket.send(rawRequest("GET", "/v1/ping"));
    const auto first = socket.readResponse();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "Pong!");
    EXPECT_TRUE(first->header("Connection").isEmpty());

    const QByteArray project = "X-Appwrite-Project: " + m_server.projectId().toUtf8() + "\r\n";
    socket.send(rawRequest("GET", "/v1/account", project) + rawRequest("GET", "/v1/nothing", project) +
                rawRequest("HEAD", "/v1/ping"));
    const auto account = socket.readResponse();
    const auto missing = socket.readResponse();
    ASSERT_TRUE(account && missing);
    EXPECT_EQ(account->type(), "general_unauthorized_scope");
    EXPECT_EQ(missing->type(), "general_route_not_found");
    // HEAD: the length of what GET would send, without it.
    RawSocket::waitUntil([&] { return socket.pending().contains("\r\n\r\n"); }, 3000);
    EXPECT_TRUE(socket.pending().startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(socket.pending().contains("Content-Length: 5\r\n"));
    EXPECT_TRUE(socket.pending().endsWith("\r\n\r\n"));
    EXPECT_TRUE(socket.isConnected());
}

// A client that waits for leave before sending its body (curl does above 1 KiB) gets it, unless the body is
// refused anyway.
TEST_F(HttpConnectionTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    const QByteArray head = "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nX-Appwrite-Project: " +
        m_server.projectId().toUtf8() + "\r\nExpect: 100-continue\r\nContent-Length: ";
    RawSocket socket(m_server.port());
    socket.send(head + "2\r\n\r\n");
    ASSERT_TRUE(RawSocket::waitUntil([&] { return socket.pending().contains("\r\n\r\n"); }, 3000));
    EXPECT_EQ(socket.pending(), "HTTP/1.1 100 Continue\r\n\r\n");
    socket.send("{}");
    ASSERT_TRUE(RawSocket::waitUntil([&] { return socket.pending().count("HTTP/1.1") == 2; }, 3000));
    EXPECT_TRUE(socket.pending().contains("HTTP/1.1 400 Bad Request")) << socket.pending().toStdString();

    RawSocket tooLarge(m_server.port());
    tooLarge.send(head + "999999999999\r\n\r\n");
    const auto refused = tooLarge.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(tooLarge.waitClosed());
}

TEST_F(HttpConnectionTest, IdleConnectionsAndStalledRequestsAreClosedAfterTheTimeOut)
{
    server::HttpLimits limits;
    limits.idleTimeout = std::chrono::milliseconds(300);
    relisten(m_server, limits);

    RawSocket idle(m_server.port());
    RawSocket afterAnswer(m_server.port());
    afterAnswer.send(rawRequest("GET", "/v1/ping"));
    ASSERT_TRUE(afterAnswer.readResponse());
    RawSocket slowHead(m_server.port());
    slowHead.send("GET /v1/ping HTTP/1.1\r\nHost: x\r\n");
    RawSocket slowBody(m_server.port());
    slowBody.send("POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");

    // A client that keeps asking is never idle, however many time-outs its connection outlives.
    RawSocket busy(m_server.port());
    for (int i = 0; i < 8; ++i) {
        busy.send(rawRequest("GET", "/v1/ping"));
        const auto response = busy.readResponse();
        ASSERT_TRUE(response) << "request " << i;
        EXPECT_EQ(response->status, 200);
        RawSocket::waitUntil([] { return false; }, 120);
    }

    for (RawSocket *socket : {&idle, &afterAnswer, &slowHead, &slowBody, &busy})
        EXPECT_TRUE(socket->waitClosed(3000));
    EXPECT_EQ(m_server.backend().http()->connectionCount(), 0);
}

// Idle sockets beyond the cap give way to new clients, and holding them costs no processor time.
TEST_F(HttpConnectionTest, ManyIdleSocketsDoNotLockNewClientsOut)
{
    server::HttpLimits limits;
    limits.maxConnections = 8;
    relisten(m_server, limits);

    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<RawSocket>(m_server.port()));
    RawSocket::waitUntil([&] { return m_server.backend().http()->connectionCount() >= 8; }, 2000);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    RawSocket::waitUntil([] { return false; }, 500);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto cpuMs = [](const rusage &usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    EXPECT_LT(cpuMs(after) - cpuMs(before), 250) << "the m_server spins while sockets sit idle";

    RawSocket client(m_server.port());
    client.send(rawRequest("GET", "/v1/ping"));
    const auto pong = client.readResponse();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->body, "Pong!");
    EXPECT_LE(m_server.backend().http()->connectionCount(), 8);
}

// Clients that connect together while the server is busy with a request are all taken in at once: a connection the
// kernel cannot queue for the server is dropped and its client tries again only a second later.
TEST_F(HttpConnectionTest, ABurstOfClientsConnectsAtOnceWhileTheServerIsBusy)
{
    constexpr int kClients = 120;
    server::HttpLimits limits;
    limits.maxConnections = 200;
    limits.maxConnectionsPerAddress = 200;
    relisten(m_server, limits);

    // The server does not turn its event loop meanwhile, as while it works on a request.
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        const int started = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ASSERT_TRUE(started == 0 || errno == EINPROGRESS);
        sockets.push_back(fd);
    }
    int connected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (const int fd : sockets) {
        pollfd writable{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        int error = 0;
        socklen_t size = sizeof error;
        if (::poll(&writable, 1, int(std::max<qint64>(0, left.count()))) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            ++connected;
    }
    EXPECT_EQ(connected, kClients);

    // And the server then serves every one of them.
    for (const int fd : sockets) {
        const QByteArray ping = rawRequest("GET", "/v1/ping");
        EXPECT_EQ(::send(fd, ping.constData(), std::size_t(ping.size()), MSG_NOSIGNAL), ping.size());
    }
    int answered = 0;
    RawSocket::waitUntil(
        [&] {
            for (int &fd : sockets) {
                char chunk[512];
                if (fd >= 0 && ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
                    ++answered;
                    ::close(std::exchange(fd, -1));
                }
            }
            return answered == kClients;
        },
        5000);
    EXPECT_EQ(answered, kClients);
    for (const int fd : sockets)
        if (fd >= 0)
            ::close(fd);
}

// A request that is still being worked on keeps its connection: with every slot busy, a newcomer is told so.
TEST_F(HttpConnectionTest, BusyConnectionsAreNotClosedForNewcomers)
{
    server::HttpLimits limits;
    limits.maxConnections = 2;
    relisten(m_server, limits);
    std::vector<std::unique_ptr<RawSocket>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::make_unique<RawSocket>(m_server.port()));
        busy.back()->send("POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{");
    }
    RawSocket::waitUntil([&] { return m_server.backend().http()->connectionCount() == 2; }, 2000);
    RawSocket::waitUntil([] { return false; }, 50);
    RawSocket newcomer(m_server.port());
    const auto refused = newcomer.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->type(), "general_server_busy");
    EXPECT_TRUE(newcomer.waitClosed());
    for (const auto &socket : busy)
        EXPECT_TRUE(socket->isConnected());
}

qint64 storeBytes(const TestServer &server)
{
    qint64 total = 0;
    for (const char *name : {"corvalind.sqlite", "corvalind.sqlite-wal"})
        total += QFileInfo(QDir(server.dataFolder()).filePath(QLatin1String(name))).size();
    return total;
}

// The abusive calls of a client without sign-in leave memory and disk where they were.
TEST(HttpResources, AbusiveCallsLeaveMemoryAndDiskBounded)
{
    World w;
    const qint64 rssBefore = residentKiB();
    const qint64 diskBefore = storeBytes(w.server);

    // Huge declared bodies that really come: refused before they are read.
    const QByteArray junk(4 * 1024 * 1024, 'x');
    std::vector<std::unique_ptr<RawSocket>> uploads;
    for (int i = 0; i < 8; ++i) {
        uploads.push_back(std::make_unique<RawSocket>(w.server.port()));
        uploads.back()->send(
            "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 268435456\r\n\r\n");
        for (int chunk = 0; chunk < 4; ++chunk)
            uploads.back()->send(junk);
    }
    for (const auto &socket : uploads) {
        const auto response = socket->readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 413);
    }
    uploads.clear();

    // Guest executions with the largest headers allowed: what is kept of them is small.
    Json headers = Json::object();
    for (int i = 0; i < 60; ++i)
        headers["x-fill-" + std::to_string(i)] = std::string(1000, 'h');
    const QString path =
        QStringLiteral("/functions/%1/executions").arg(QLatin1String(server::functions::kBackOfficeId));
    for (int i = 0; i < 50; ++i) {
        const RawReply reply = w.http.call("POST", path, {}, Json{{"body", "{}"}, {"headers", headers}});
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
        EXPECT_EQ(reply.json()["requestHeaders"], Json::array());
    }
    headers["x-one-too-many"] = std::string(10000, 'h');
    EXPECT_EQ(w.http.call("POST", path, {}, Json{{"body", "{}"}, {"headers", headers}}).type(),
              "general_argument_invalid");

#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed blocks in quarantine, so the resident size says nothing under it; the plain
    // build checks it.
    EXPECT_LT(residentKiB() - rssBefore, 48 * 1024) << "resident memory grew";
#else
    (void)rssBefore;
#endif
    EXPECT_LT(storeBytes(w.server) - diskBefore, 1024 * 1024) << "the store file grew";
}

// A plain socket with a small receive window that sends one request and reads nothing: Qt would read on the
// client's behalf.
class SilentClient
{
public:
    SilentClient(quint16 port, const QByteArray &request)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int window = 16 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::send(m_fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }
    ~SilentClient() { ::close(m_fd); }
    SilentClient(const SilentClient &) = delete;
    SilentClient &operator=(const SilentClient &) = delete;

    bool connected() const { return m_connected; }
    QByteArray readSome()
    {
        QByteArray bytes(4096, Qt::Uninitialized);
        const ssize_t n = ::recv(m_fd, bytes.data(), std::size_t(bytes.size()), MSG_DONTWAIT);
        bytes.resize(n > 0 ? qsizetype(n) : 0);
        return bytes;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Clients that ask for a large file and then read nothing hold the server to a small window of it each: the
// file is read as the client takes it, never whole into memory.
TEST(HttpResources, DownloadsToClientsThatDoNotReadStayBounded)
{
    World w;
    constexpr qsizetype kSize = 40 * 1024 * 1024;
    const QString bucket = QLatin1String(World::kPackagesBucket);
    const RawReply uploaded = w.uploadChunked(w.ownerA, bucket, QStringLiteral("Paket.zip"), QByteArray(kSize, 'p'));
    ASSERT_EQ(uploaded.status, 201) << uploaded.body.toStdString();
    const QByteArray request = rawRequest("GET",
                                          QStringLiteral("/v1/storage/buckets/%1/files/%2/download")
                                              .arg(bucket, toQString(uploaded.json()["$id"].get<std::string>()))
                                              .toUtf8(),
                                          "X-Appwrite-Project: " + w.server.projectId().toUtf8() +
                                              "\r\nX-Appwrite-Session: " + w.ownerA.toUtf8() + "\r\n");

    const qint64 rssBefore = residentKiB();
    std::vector<std::unique_ptr<SilentClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<SilentClient>(w.server.port(), request));
        ASSERT_TRUE(clients.back()->connected());
    }
    RawSocket::waitUntil([] { return false; }, 1500);
    const QByteArray start = clients.front()->readSome();
    EXPECT_TRUE(start.startsWith("HTTP/1.1 200")) << start.left(200).toStdString();
    EXPECT_TRUE(start.contains("Content-Length: " + QByteArray::number(kSize) + "\r\n"));
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(residentKiB() - rssBefore, 24 * 1024) << "resident memory grew with the file";
#else
    (void)rssBefore;
#endif
    clients.clear();
    EXPECT_EQ(w.http.call("GET", QStringLiteral("/account"), w.ownerA).status, 200) << "the server goes on";
}

// Answers larger than what the kernel takes at once leave partly at once and partly from the socket's queue: a
// client that reads late still gets every byte, in order, and a request sent behind the first is answered after it.
TEST(HttpResources, LargeAnswersToLateReadersArriveWholeAndInOrder)
{
    World w;
    const QString jobs = World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs));
    QString note;
    for (int i = 0; note.size() < 900'000; ++i)
        note += QStringLiteral("Zeile %1: Display getauscht, Kundin Müller informiert. ").arg(i);
    // Eight of them make an answer beyond the largest send buffer the kernel grants (4 MiB).
    constexpr int kJobs = 8;
    for (int i = 0; i < kJobs; ++i) {
        const RawReply created = w.http.call(
            "POST", jobs, w.ownerA, Json{{"documentId", "unique()"}, {"data", {{"deliveryNote", note.toStdString()}}}});
        ASSERT_EQ(created.status, 201) << created.body.left(300).toStdString();
    }

    const QByteArray headers = "X-Appwrite-Project: " + w.server.projectId().toUtf8() +
        "\r\nX-Appwrite-Session: " + w.ownerA.toUtf8() + "\r\n";
    const QByteArray list = rawRequest(
        "GET", "/v1" + (jobs + RawHttp::queryString({Json{{"method", "limit"}, {"values", {kJobs}}}})).toUtf8(),
        headers);
    SilentClient client(w.server.port(), list + list);
    ASSERT_TRUE(client.connected());
    RawSocket::waitUntil([] { return false; }, 300); // the first answer fills the window and waits

    QByteArray received;
    std::vector<QByteArray> bodies;
    RawSocket::waitUntil(
        [&] {
            for (QByteArray piece = client.readSome(); !piece.isEmpty(); piece = client.readSome())
                received += piece;
            for (qsizetype end = received.indexOf("\r\n\r\n"); end >= 0; end = received.indexOf("\r\n\r\n")) {
                const QByteArray head = received.left(end);
                const qsizetype at = head.indexOf("Content-Length: ");
                const qsizetype length = at < 0 ? 0
                                                : head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
                if (received.size() < end + 4 + length)
                    break;
                EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.toStdString();
                bodies.push_back(received.mid(end + 4, length));
                received.remove(0, end + 4 + length);
            }
            return bodies.size() == 2;
        },
        20000);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(received.isEmpty()) << "bytes beyond the two answers";
    for (const QByteArray &body : bodies) {
        const Json page = parseJson(body);
        ASSERT_EQ(page.value("documents", Json::array()).size(), std::size_t(kJobs)) << body.left(300).toStdString();
        for (const Json &job : page["documents"])
            EXPECT_EQ(toQString(job.value("deliveryNote", std::string())), note);
    }
}

TEST(HttpResources, OnlyTheNewestGuestExecutionsAreKept)
{
    TestServer server;
    server::SqliteExecutionStore store(server.backend().database());
    const Json execution{{"$id", "x"}, {"functionId", "f"}, {"status", "completed"}};
    const int inserted = server::ExecutionStore::kKeptGuestExecutions + 50;
    for (int i = 0; i < inserted; ++i) {
        Json guest = execution;
        guest["$id"] = "guest-" + std::to_string(i);
        store.insert({}, guest);
    }
    Json own = execution;
    own["$id"] = "staff-1";
    store.insert(QStringLiteral("user-1"), own);
    EXPECT_EQ(server.backend().executions().guestExecutionCount(), server::ExecutionStore::kKeptGuestExecutions);
    EXPECT_FALSE(store.find(QStringLiteral("f"), QStringLiteral("guest-0")));
    EXPECT_TRUE(store.find(QStringLiteral("f"), QStringLiteral("guest-%1").arg(inserted - 1)));
    EXPECT_TRUE(store.find(QStringLiteral("f"), QStringLiteral("staff-1")));
}

// Shop A's letter paper holding "private bytes", uploaded; its file id, none when the upload failed.
QString uploadPrivateFile(World &w)
{
    const RawReply uploaded = w.upload(w.ownerA, QLatin1String(World::kLetterPaperBucket), QStringLiteral("p.pdf"),
                                       "private bytes");
    EXPECT_EQ(uploaded.status, 201) << uploaded.body.toStdString();
    return uploaded.status == 201 ? QString::fromStdString(uploaded.json()["$id"].get<std::string>()) : QString();
}

TEST(HttpResources, StoreAndUploadsAreOwnerOnly)
{
    World w;
    ASSERT_FALSE(uploadPrivateFile(w).isEmpty());
    const QDir data(w.server.dataFolder());
    constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(data.filePath(QStringLiteral("files"))).permissions() & kOthers, 0);
    for (const QString &file :
         {data.filePath(QStringLiteral("corvalind.sqlite")), data.filePath(QStringLiteral("corvalind.sqlite-wal"))}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(QFileInfo(file).permissions() & (kOthers | kOwnerOnly), QFileDevice::Permissions(kOwnerOnly));
    }
    const QStringList contents = QDir(data.filePath(QStringLiteral("files"))).entryList(QDir::Files);
    ASSERT_FALSE(contents.isEmpty());
    for (const QString &name : contents)
        EXPECT_EQ(QFileInfo(data.filePath(QStringLiteral("files/") + name)).permissions() & kOthers, 0)
            << name.toStdString();
}

// The mode bits of a path itself (a link's own, not its target's).
int modeOf(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// A stored file, a folder under files/ and the demo's login that an older version, a restore or a copy left
// readable to others are owner-only again after a restart, as the store file is; what the server does not keep
// (a note beside its files, a link's target outside the folder) stays as it was.
TEST(HttpResources, ARestartMakesStoredFilesOwnerOnlyAgain)
{
    World w;
    const QString fileId = uploadPrivateFile(w);
    ASSERT_FALSE(fileId.isEmpty());
    const QDir data(w.server.dataFolder());
    const QDir files(data.filePath(QStringLiteral("files")));
    const QStringList stored = files.entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    QTemporaryDir outside;
    const auto written = [](const QString &path, int mode) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && ::chmod(qPrintable(path), mode) == 0;
    };
    ASSERT_TRUE(files.mkpath(QStringLiteral("alt")));
    ASSERT_TRUE(written(files.filePath(QStringLiteral("alt/bild.png")), 0644));
    ASSERT_TRUE(written(data.filePath(QStringLiteral("demo-login.txt")), 0644));
    ASSERT_TRUE(written(data.filePath(QStringLiteral("notiz.txt")), 0644));
    ASSERT_TRUE(written(outside.filePath(QStringLiteral("ziel.txt")), 0644));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("ziel.txt")), files.filePath(QStringLiteral("verweis"))));
    ASSERT_EQ(::chmod(qPrintable(files.filePath(stored.front())), 0644), 0);
    ASSERT_EQ(::chmod(qPrintable(files.filePath(QStringLiteral("alt"))), 0755), 0);
    ASSERT_EQ(::chmod(qPrintable(files.path()), 0755), 0);

    w.server.restart();

    const std::pair<QString, int> expected[] = {
        {files.filePath(stored.front()), 0600},
        {files.filePath(QStringLiteral("alt")), 0700},
        {files.filePath(QStringLiteral("alt/bild.png")), 0600},
        {files.path(), 0700},
        {data.filePath(QStringLiteral("demo-login.txt")), 0600},
        {data.filePath(QStringLiteral("corvalind.sqlite")), 0600},
        {data.filePath(QStringLiteral("notiz.txt")), 0644},
        {outside.filePath(QStringLiteral("ziel.txt")), 0644},
    };
    for (const auto &[path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString();
    const RawReply read = w.http.call(
        "GET",
        QStringLiteral("/storage/buckets/%1/files/%2/download").arg(QLatin1String(World::kLetterPaperBucket), fileId),
        w.ownerA);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body, "private bytes");
}

} // namespace
} // namespace corvalind::testing
