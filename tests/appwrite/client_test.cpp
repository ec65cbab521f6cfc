#include "appwrite/account.h"
#include "appwrite/client.h"
#include "appwrite/exception.h"
#include "appwrite/functions.h"
#include "appwrite/session_file.h"
#include "appwrite/storage.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::appwrite;

namespace {

TEST(AppwriteException, TextCarriesTypeMessageAndCode)
{
    const AppwriteException error(404, QStringLiteral("document_not_found"), QStringLiteral("Not found."));
    EXPECT_STREQ(error.what(), "AppwriteException: document_not_found, Not found. (404)");
    EXPECT_EQ(error.text(), QString::fromUtf8(error.what()));
}

struct ErrorCase
{
    int status;
    const char *body;
    int code;
    const char *type;
    const char *message;
};

class ErrorAnswer : public ::testing::TestWithParam<ErrorCase>
{ };

TEST_P(ErrorAnswer, BecomesAnAppwriteException)
{
    const ErrorCase &c = GetParam();
    try {
        throwForResponse(Response{c.status, QByteArray(c.body), {}});
        FAIL() << "no exception";
    } catch (const AppwriteException &error) {
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.type(), QString::fromUtf8(c.type));
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        EXPECT_NE(std::string(error.what()).find(std::to_string(c.code)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ErrorAnswer,
    ::testing::Values(
        ErrorCase{404, R"({"message":"Document not found.","code":404,"type":"document_not_found","version":"1.6.2"})",
                  404, "document_not_found", "Document not found."},
        ErrorCase{
            401,
            R"({"message":"Session already exists: user_session_already_exists","code":401,"type":"user_session_already_exists"})",
            401, "user_session_already_exists", "Session already exists: user_session_already_exists"},
        ErrorCase{429, R"({"message":"Rate limit","type":"general_rate_limit_exceeded"})", 429,
                  "general_rate_limit_exceeded", "Rate limit"},
        ErrorCase{502, "<html>Bad Gateway</html>", 502, "", "<html>Bad Gateway</html>"}));

TEST(Response, BodyThatIsNoJsonIsAFailure)
{
    EXPECT_EQ(dumpJson(Response{200, "{\"b\":1,\"a\":2}", {}}.json()), QByteArray("{\"b\":1,\"a\":2}"));
    EXPECT_EQ((Response{204, {}, {}}.json()), Json::object());
    try {
        Response{200, "<html>Anmeldung erforderlich</html>", {}}.json();
        FAIL() << "no exception";
    } catch (const AppwriteException &error) {
        EXPECT_EQ(error.code(), 200);
        EXPECT_TRUE(error.message().contains(QStringLiteral("Anmeldung")));
    }
}

struct CookieCase
{
    const char *name;
    const char *fallback;
    const char *setCookie;
    std::optional<QString> session;
};

class SessionCarrier : public ::testing::TestWithParam<CookieCase>
{ };

TEST_P(SessionCarrier, YieldsTheCredentialOfThisProjectOnly)
{
    const QString cookieName = QStringLiteral("a_session_p1");
    std::optional<QString> session = sessionFromFallbackCookies(GetParam().fallback, cookieName);
    if (!session)
        session = sessionFromSetCookie(GetParam().setCookie, cookieName);
    EXPECT_EQ(session, GetParam().session);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SessionCarrier,
    ::testing::Values(CookieCase{"fallbackHeader", R"({"a_session_p1":"eyJpZCI6IjEifQ=="})", "",
                                 QStringLiteral("eyJpZCI6IjEifQ==")},
                      CookieCase{"fallbackOfOtherProject", R"({"a_session_p2":"x"})", "", std::nullopt},
                      CookieCase{"fallbackCleared", "[]", "", std::nullopt},
                      CookieCase{"setCookiePercentEncoded", "",
                                 "a_session_p1_legacy=zz; path=/\na_session_p1=ab%2Bc%2Fd%3D%3D; expires=Wed, "
                                 "01-Jan-2098 00:00:00 GMT; path=/; httponly",
                                 QStringLiteral("ab+c/d==")},
                      CookieCase{"setCookieDeleted", "",
                                 "a_session_p1=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/", std::nullopt},
                      CookieCase{"nothing", "", "", std::nullopt}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

class SessionStorage : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("config/session")); }
};

TEST_F(SessionStorage, FileIsOwnerOnlyEvenWhenItExistedWithWiderRights)
{
    ASSERT_TRUE(m_dir.isValid());
    writeSessionFile(path(), QStringLiteral("first"));
    QFile(path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    writeSessionFile(path(), QStringLiteral("second"));
    struct stat status
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readSessionFile(path()), QStringLiteral("second"));
}

TEST_F(SessionStorage, ClientLoadsKeepsAndForgetsTheCredential)
{
    ClientSettings settings;
    settings.sessionFile = path();
    {
        Client client(settings);
        EXPECT_FALSE(client.hasSession());
        client.setSession(QStringLiteral("secret-1"));
    }
    Client second(settings);
    EXPECT_EQ(second.session(), QStringLiteral("secret-1"));
    second.clearSession();
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(Client(settings).hasSession());
}

TEST(ClientTransport, NoAnswerThrowsWithCodeZero)
{
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    ClientSettings settings;
    settings.endpoint = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    Client client(settings);
    try {
        corvalind::testing::await(Account(client).get());
        FAIL() << "no exception";
    } catch (const AppwriteException &error) {
        EXPECT_EQ(error.code(), 0);
        EXPECT_FALSE(error.message().isEmpty());
    }
}

// A peer that answers every request with one fixed HTTP answer, whatever was asked.
class FixedAnswerPeer
{
public:
    explicit FixedAnswerPeer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    ClientSettings settings() const
    {
        ClientSettings settings;
        settings.endpoint = QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort());
        return settings;
    }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
};

struct StatusCase
{
    const char *name;
    const char *statusLine;
    const char *body;
    int code; // 0: the call succeeds
    const char *type;
};

class StatusOfAnAnswer : public ::testing::TestWithParam<StatusCase>
{ };

// Every answer from 400 on is a failure the caller sees, whatever its body; below that the call succeeds.
TEST_P(StatusOfAnAnswer, DecidesBetweenSuccessAndFailure)
{
    const StatusCase &c = GetParam();
    const QByteArray body(c.body);
    FixedAnswerPeer peer(QByteArray(c.statusLine) + "\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    Client client(peer.settings());
    if (c.code == 0) {
        const Response response = corvalind::testing::await(client.get(QStringLiteral("/account")));
        EXPECT_EQ(response.status / 100, 2);
        EXPECT_EQ(response.body, body);
        return;
    }
    try {
        const Response response = corvalind::testing::await(client.get(QStringLiteral("/account")));
        FAIL() << "taken as success: " << response.status;
    } catch (const AppwriteException &error) {
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.type(), QString::fromUtf8(c.type));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StatusOfAnAnswer,
    ::testing::Values(StatusCase{"ok", "HTTP/1.1 200 OK", R"({"$id":"u1"})", 0, ""},
                      StatusCase{"created", "HTTP/1.1 201 Created", R"({"$id":"d1"})", 0, ""},
                      StatusCase{
                          "badRequestWithError", "HTTP/1.1 400 Bad Request",
                          R"({"message":"Invalid document structure","code":400,"type":"document_invalid_structure"})",
                          400, "document_invalid_structure"},
                      StatusCase{"badRequestEmpty", "HTTP/1.1 400 Bad Request", "", 400, ""},
                      StatusCase{"badRequestWithADocument", "HTTP/1.1 400 Bad Request",
                                 R"({"$id":"looks-like-a-document"})", 400, ""},
                      StatusCase{"conflict", "HTTP/1.1 409 Conflict",
                                 R"({"message":"exists","code":409,"type":"document_already_exists"})", 409,
                                 "document_already_exists"},
                      StatusCase{"preconditionFailed", "HTTP/1.1 412 Precondition Failed", "", 412, ""},
                      StatusCase{"serverError", "HTTP/1.1 500 Internal Server Error", "<html>kaputt</html>", 500, ""}),
    [](const ::testing::TestParamInfo<StatusCase> &answer) { return std::string(answer.param.name); });

TEST(Multipart, BodyHoldsIdNameAndBytes)
{
    const QByteArray body = multipartFileBody("BND", QStringLiteral("unique()"),
                                              QStringLiteral("Müller \"A\" C:\\x\r\n.pdf"),
                                              QByteArrayView("\x00\x01x", 3));
    const QByteArray expected = "--BND\r\nContent-Disposition: form-data; name=\"fileId\"\r\n\r\nunique()\r\n"
                                "--BND\r\nContent-Disposition: form-data; name=\"file\"; filename=\"M\xC3\xBCller "
                                "\\\"A\\\" C:\\\\x%0D%0A.pdf\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n" +
        QByteArray("\x00\x01x", 3) + "\r\n--BND--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(Execution, FinalStatuses)
{
    for (const auto &[status, finished] :
         {std::pair{"waiting", false}, {"processing", false}, {"completed", true}, {"failed", true}}) {
        const Execution execution = Execution::fromJson(
            Json{{"$id", "e1"}, {"status", status}, {"responseBody", "{}"}});
        EXPECT_EQ(execution.isFinished(), finished) << status;
        EXPECT_EQ(execution.id, QStringLiteral("e1"));
        EXPECT_EQ(execution.responseBody, QStringLiteral("{}"));
    }
}

} // namespace
