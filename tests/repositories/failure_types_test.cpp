// Which failure type a backend answer raises, family by family. The answers come from a scripted peer, so
// every status and body can be chosen exactly; state holders rely on these types instead of message texts.
#include "appwrite/client.h"
#include "appwrite/exception.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/common/failures.h"
#include "repositories/common/store_scope.h"
#include "repositories/common/user_message.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "repositories/worker_repository/appwrite_worker_repository.h"
#include "support/await_task.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;

// Answers every request with one scripted status and body, whatever was asked.
class ScriptedPeer
{
public:
    ScriptedPeer(int status, QByteArray body)
        : m_status(status)
        , m_body(std::move(body))
    {
        // No port is given, so the system picks a free one. settings() reads it back, which is why
        // listening has to start here in the constructor.
        m_server.listen(QHostAddress::LocalHost);
        // Requests are answered in signals on this thread, so an answer goes out only while an
        // event loop runs, as when the test waits for its call. The lambda captures this, so the
        // peer has to outlive that call.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answerWhenRead(socket); });
        });
    }

    appwrite::ClientSettings settings() const
    {
        return {u"http://127.0.0.1:%1/v1"_s.arg(m_server.serverPort()), u"projekt"_s, {}};
    }

private:
    void answerWhenRead(QTcpSocket *socket)
    {
        // TCP may deliver a request in pieces. The first piece creates an empty entry for the
        // socket and later ones append to it; one entry per socket keeps parallel connections
        // apart.
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Stays 0 when the request names no length, as with a plain GET, which is then complete at
        // the blank line.
        qsizetype length = 0;
        for (const QByteArray &line : request.left(headerEnd).split('\n')) {
            // Header names ignore case. The 15 is the length of "content-length:", and as the
            // split at \n leaves the \r in place, "Content-Length: 27\r" gives " 27\r", trimmed to
            // 27.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line after the headers: 200 bytes of headers and a body of 27 need
        // 231. Answering earlier would close the socket on unread data, and the client could see a
        // broken connection instead of the scripted status.
        if (request.size() < headerEnd + 4 + length)
            return;
        // Ends the life of the reference `request`, which must not be used after this.
        m_pending.remove(socket);
        // The length counts bytes, not characters, so a body with umlauts still arrives whole.
        // Because of "Connection: close" the client connects anew for a further request and meets
        // the same answer.
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Scripted\r\nContent-Type: application/json\r\n" +
                      "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                      m_body);
        // Qt closes the socket only after the written bytes have gone out, so the answer is not
        // cut off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

enum class Raised { notFound, unauthorised, unreachable, emptyAnswer, serverBusy, userMessage, backend };

// The checks compare these texts rather than the enum values, so a failing case prints two type
// names instead of two numbers.
const char *nameOf(Raised raised)
{
    switch (raised) {
    case Raised::notFound:
        return "NotFoundError";
    case Raised::unauthorised:
        return "Unauthorised";
    case Raised::unreachable:
        return "Unreachable";
    case Raised::emptyAnswer:
        return "EmptyAnswer";
    case Raised::serverBusy:
        return "ServerBusy";
    case Raised::userMessage:
        return "UserMessage";
    case Raised::backend:
        return "AppwriteException";
    }
    return "?";
}

// What the call raised, or why the check fails.
std::optional<Raised> raisedBy(const std::function<void()> &call, QString *message)
{
    // The first matching handler wins, so if one of these types derives from another, the derived
    // one has to stand before its base. `message` is written for a UserMessage alone and otherwise
    // keeps what the caller put in.
    try {
        call();
    } catch (const NotFoundError &) {
        return Raised::notFound;
    } catch (const Unauthorised &) {
        return Raised::unauthorised;
    } catch (const Unreachable &) {
        return Raised::unreachable;
    } catch (const EmptyAnswer &) {
        return Raised::emptyAnswer;
    } catch (const ServerBusy &) {
        return Raised::serverBusy;
    } catch (const UserMessage &text) {
        *message = text.message();
        return Raised::userMessage;
    } catch (const appwrite::AppwriteException &) {
        return Raised::backend;
    } catch (...) { }
    // Reached in two ways the caller cannot tell apart: the call returned normally, or it threw
    // something none of the typed handlers match.
    return std::nullopt;
}

// error(404, "document_not_found") gives
// {"message":"scripted","code":404,"type":"document_not_found"}. The type is inserted unescaped,
// so it must hold no quotes or backslashes.
QByteArray error(int code, const char *type)
{
    return R"({"message":"scripted","code":)" + QByteArray::number(code) + R"(,"type":")" + type + R"("})";
}

// A finished function run whose answer is `responseBody`.
QByteArray execution(const char *responseBody)
{
    // The function's own answer travels as a string inside the JSON, so its quotes have to be
    // escaped, which dumpJson does. The run counts as completed even when that inner answer
    // reports an error.
    return dumpJson(Json{{"$id", "e1"}, {"status", "completed"}, {"responseBody", responseBody}});
}

Store someStore()
{
    Store store;
    store.id = u"laden"_s;
    store.teamID = u"team"_s;
    return store;
}

struct FailureCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only ASCII letters, digits or underscores.
    const char *name;
    int status;
    QByteArray body;
    // Takes the scope rather than a repository, so that rows for different repositories fit one
    // table.
    std::function<void(std::shared_ptr<StoreScope>)> call;
    Raised expected;
    QString message{}; // the German text a UserMessage carries, when one is expected
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class FailureTypes : public ::testing::TestWithParam<FailureCase>
{
protected:
    // The cache is reached through a free function and can outlive a test. It is emptied before
    // and after, as an entry left by one case could otherwise answer the next in place of its
    // peer.
    void SetUp() override { cache().clearForTests(); }
    void TearDown() override { cache().clearForTests(); }

    // As a member it is built before SetUp and destroyed after TearDown, so both clearings of the
    // cache run while it is in place.
    ScopedAppPaths m_paths;
};

TEST_P(FailureTypes, BackendAnswerRaisesItsType)
{
    const FailureCase &c = GetParam();
    ScriptedPeer peer(c.status, c.body);
    auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(peer.settings()), u"datenbank"_s,
                                              u"laden"_s);
    QString message;
    const std::optional<Raised> raised = raisedBy([&] { c.call(scope); }, &message);
    // Fatal, because the next check dereferences the optional.
    ASSERT_TRUE(raised.has_value()) << "nothing or an untyped failure was raised";
    EXPECT_STREQ(nameOf(*raised), nameOf(c.expected));
    if (!c.message.isEmpty()) {
        EXPECT_EQ(message, c.message);
    }
}

// The status alone does not decide the type: 500 stays the backend's exception while 502, 503 and
// 504 mean a busy server, and a 401 is Unauthorised for reads but a UserMessage for a sign-in.
// Each repository is a temporary that lives to the end of its full expression, so it still exists
// while await runs. A full test name reads
// Families/FailureTypes.BackendAnswerRaisesItsType/RecordMissing.
INSTANTIATE_TEST_SUITE_P(
    Families, FailureTypes,
    ::testing::Values(
        // Records over the shared machinery (conditions stand for every catalogue and record family).
        FailureCase{"RecordMissing", 404, error(404, "document_not_found"),
                    [](auto scope) { await(AppwriteConditionRepository(scope).getConditionById(u"c1"_s)); },
                    Raised::notFound},
        FailureCase{"RecordListSignedOut", 401, error(401, "user_unauthorized"),
                    [](auto scope) { await(AppwriteConditionRepository(scope).listConditions(0)); },
                    Raised::unauthorised},
        FailureCase{"RecordServerFault", 500, error(500, "general_unknown"),
                    [](auto scope) { await(AppwriteConditionRepository(scope).getConditionById(u"c1"_s)); },
                    Raised::backend},
        FailureCase{"RecordWriteWhileServerBusy", 503, error(503, "general_server_error"),
                    [](auto scope) {
                        // The peer refuses whichever request comes first, so the case does not
                        // depend on how many requests a deletion takes.
                        Condition condition;
                        condition.id = u"c1"_s;
                        await(AppwriteConditionRepository(scope).deleteCondition(condition));
                    },
                    Raised::serverBusy},
        // What the proxy in front of a chain answers itself when it reached no server: an HTML page, no JSON.
        FailureCase{"JobListBehindAProxyThatReachedNoServer", 502, "<html><body>502 Bad Gateway</body></html>",
                    [](auto scope) { await(AppwriteJobRepository(scope).listAllJobs()); }, Raised::serverBusy},
        FailureCase{"JobListBehindAProxyThatWaitedInVain", 504, "<html><body>504 Gateway Time-out</body></html>",
                    [](auto scope) { await(AppwriteJobRepository(scope).listAllJobs()); }, Raised::serverBusy},
        FailureCase{"JobMissing", 404, error(404, "document_not_found"),
                    [](auto scope) { await(AppwriteJobRepository(scope).getJobById(u"j1"_s)); }, Raised::notFound},
        FailureCase{"CustomerMissing", 404, error(404, "document_not_found"),
                    [](auto scope) { await(AppwriteCustomerRepository(scope).getCustomerById(u"k1"_s)); },
                    Raised::notFound},
        FailureCase{"CostEstimateSignedOut", 401, error(401, "user_unauthorized"),
                    [](auto scope) { await(AppwriteKvaRepository(scope).getKvaById(u"v1"_s)); }, Raised::unauthorised},
        FailureCase{"LetterPaperFileMissing", 404, error(404, "storage_file_not_found"),
                    [](auto scope) { await(AppwriteBranchRepository(scope).getLetterPaper(u"f1"_s)); },
                    Raised::notFound},
        FailureCase{"DeviceCatalogueAnswersNothing", 201, execution(""),
                    [](auto scope) { await(AppwriteDeviceRepository(scope).listAllDevicesAndManufacturers()); },
                    Raised::emptyAnswer},
        FailureCase{"NoMainProcess", 200, R"({"total":0,"documents":[]})",
                    [](auto scope) { await(AppwriteProcessRepository(scope).getMainProcess()); }, Raised::userMessage,
                    u"Es ist keine Abwicklung angelegt."_s},
        // Faults: the kiosk catalogue through the back-office function.
        FailureCase{"BackOfficeAnswersNothing", 201, execution(""),
                    [](auto scope) { await(AppwriteErrorRepository(scope).listAllErrors(std::nullopt, true)); },
                    Raised::emptyAnswer},
        // The store.
        FailureCase{"StoreMissing", 404, error(404, "document_not_found"),
                    [](auto scope) { await(AppwriteStoreRepository(scope).getStoreById(u"weg"_s)); }, Raised::notFound},
        FailureCase{"StoreStaffFunctionAnswersNothing", 201, execution(""),
                    [](auto scope) { await(AppwriteStoreRepository(scope).listWorkers(u"team"_s)); },
                    Raised::emptyAnswer},
        FailureCase{"StoreStaffFunctionAnswersBlanks", 201, execution("  \n"),
                    [](auto scope) { await(AppwriteStoreRepository(scope).listWorkers(u"team"_s)); },
                    Raised::emptyAnswer},
        // Workers.
        FailureCase{"WorkersFunctionAnswersNothing", 201, execution(""),
                    [](auto scope) { await(AppwriteWorkerRepository(scope).listWorkers(someStore())); },
                    Raised::emptyAnswer},
        FailureCase{"WorkersFunctionRefuses", 201, execution(R"({"error":"Die E-Mail ist bereits vergeben."})"),
                    [](auto scope) {
                        // The refusal comes in a completed run with HTTP status 201, so the type
                        // can only stem from the error field of the inner answer. Its text must
                        // reach the UserMessage unchanged.
                        await(AppwriteWorkerRepository(scope).createWorker(Worker{}, u"geheim-123"_s, someStore(),
                                                                           std::nullopt, std::nullopt));
                    },
                    Raised::userMessage, u"Die E-Mail ist bereits vergeben."_s},
        // Statistics.
        FailureCase{"StatisticsSignedOut", 401, error(401, "user_unauthorized"),
                    [](auto scope) { await(AppwriteStatisticsRepository(scope).loadStatisticDocument()); },
                    Raised::unauthorised},
        // The signed-in user: the sign-in form's texts by the backend's refusal.
        FailureCase{"SignInWrongPassword", 401, error(401, "user_invalid_credentials"),
                    [](auto scope) { await(AppwriteUserRepository(scope).signIn(u"a@b.de"_s, u"falsch"_s)); },
                    Raised::userMessage, sign_in_texts::kWrongCredentials},
        FailureCase{"SignInTwice", 401, error(401, "user_session_already_exists"),
                    [](auto scope) { await(AppwriteUserRepository(scope).signIn(u"a@b.de"_s, u"geheim"_s)); },
                    Raised::userMessage, sign_in_texts::kAlreadySignedIn},
        FailureCase{"SignInTooOften", 429, error(429, "general_rate_limit_exceeded"),
                    [](auto scope) { await(AppwriteUserRepository(scope).signIn(u"a@b.de"_s, u"geheim"_s)); },
                    Raised::userMessage, sign_in_texts::kTooManyAttempts},
        FailureCase{"SignInWhileServerBusy", 503, error(503, "general_server_error"),
                    [](auto scope) { await(AppwriteUserRepository(scope).signIn(u"a@b.de"_s, u"geheim"_s)); },
                    Raised::serverBusy},
        FailureCase{"UserOfNoTeam", 200, R"({"total":0,"teams":[]})",
                    [](auto scope) { await(AppwriteUserRepository(scope).getUserTeamID()); }, Raised::notFound},
        FailureCase{"TeamOfSignedOutUser", 401, error(401, "user_unauthorized"),
                    [](auto scope) { await(AppwriteUserRepository(scope).getUserTeamID()); }, Raised::unauthorised}),
    [](const ::testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

// The user's own reads that must not fail when nobody is signed in.
TEST(FailureTypesSignedOut, CurrentUserIsNoneInsteadOfAFailure)
{
    // The same answer makes getUserTeamID raise Unauthorised in the table above; getCurrentUser
    // takes it as the plain fact that nobody is signed in.
    ScriptedPeer peer(401, error(401, "user_unauthorized"));
    auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(peer.settings()));
    EXPECT_EQ(await(AppwriteUserRepository(scope).getCurrentUser()), std::nullopt);
}

// No answer at all (nothing listens): the caller can tell an unreachable backend from every answer it gives.
TEST(FailureTypesNoAnswer, AServerThatIsNotThereIsUnreachable)
{
    // A refused connection brings no HTTP status, so the type has to come from the transport
    // failure. The test relies on port 1 of the local machine being unused.
    const appwrite::ClientSettings nowhere{u"http://127.0.0.1:1/v1"_s, u"projekt"_s, {}};
    auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(nowhere), u"datenbank"_s, u"laden"_s);
    QString message;
    const auto raised = raisedBy([&] { await(AppwriteConditionRepository(scope).getConditionById(u"c1"_s)); },
                                 &message);
    ASSERT_TRUE(raised.has_value());
    EXPECT_STREQ(nameOf(*raised), "Unreachable");
}

// A client without a scope keeps the backend's own exception: the translation belongs to the repositories.
TEST(FailureTypesSignedOut, AClientOfNoScopeRaisesTheBackendException)
{
    // The same answer as in the RecordMissing row, where the call goes through a repository and
    // raises NotFoundError.
    ScriptedPeer peer(404, error(404, "document_not_found"));
    appwrite::Client client(peer.settings());
    try {
        await(client.get(u"/databases/d/collections/c/documents/x"_s));
        // Runs only when the call returned normally. FAIL records the failure and returns from the
        // test instead of throwing, so the handler below does not swallow it.
        FAIL() << "no failure";
    } catch (const appwrite::AppwriteException &failure) {
        EXPECT_EQ(failure.code(), 404);
    }
}

} // namespace
} // namespace corvalind
