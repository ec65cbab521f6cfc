/*
 * Checks email sign-in over HTTP against a test server, then the rate limiter alone on a clock the
 * test sets. In the first part requests to the sessions route come back as a status, an error type
 * and a rate limit header, and one test also changes the session hash in the server's database.
 * The limiter tests move the fixed clock forward and count the keys that remain.
 */
#include "support/raw_http.h"

#include "core/utils/clock.h"
#include "server/server_app.h"
#include "server/services/rate_limiter.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// GoogleTest builds this anew for each test. The order of the members matters: client and shop are
// both made from the server above them.
class SignInTest : public ::testing::Test
{
protected:
    RawReply signIn(const QString &email, const QString &password)
    {
        return m_http.call("POST", QStringLiteral("/account/sessions/email"), {},
                           Json{{"email", email.toStdString()}, {"password", password.toStdString()}});
    }

    TestServer m_server;
    RawHttp m_http{m_server};
    TestShop m_shop = m_server.createShop(QStringLiteral("Handy Ecke"), QStringLiteral("inhaber@example.com"),
                                          QStringLiteral("geheim-123"));
};

struct FieldCase
{
    const char *name;
    QString email;
    QString password;
    int status;
    std::string type;
};

// An address of exactly `length` characters: a 64-character local part and the rest as domain.
QString emailOfLength(qsizetype length)
{
    // For 320 the domain gets 320 - 64 - 1 - 3 = 252 letters before its ending. A length below 68
    // leaves no room for the fixed parts.
    const QString local(64, u'a');
    return local + u'@' + QString(length - 64 - 1 - 3, u'b') + QStringLiteral(".de");
}

// Too long fields are refused before anything is counted or kept; the limits themselves still reach the
// password check.
TEST_F(SignInTest, FieldLengthsAreCappedAsTheServiceCapsThem)
{
    // The upper limits are tried on both sides: 401 means the password check was reached, 400 that
    // the field was refused before it.
    const FieldCase cases[] = {
        {"email of 320", emailOfLength(320), QStringLiteral("irgendein-pw"), 401, "user_invalid_credentials"},
        {"email of 321", emailOfLength(321), QStringLiteral("irgendein-pw"), 400, "general_argument_invalid"},
        {"email of 100 KB", emailOfLength(100 * 1024), QStringLiteral("irgendein-pw"), 400, "general_argument_invalid"},
        {"password of 256", QStringLiteral("inhaber@example.com"), QString(256, u'x'), 401, "user_invalid_credentials"},
        {"password of 257", QStringLiteral("inhaber@example.com"), QString(257, u'x'), 400, "general_argument_invalid"},
        {"password of 7", QStringLiteral("inhaber@example.com"), QString(7, u'x'), 400, "general_argument_invalid"},
    };
    for (const FieldCase &test : cases) {
        SCOPED_TRACE(test.name);
        const RawReply reply = signIn(test.email, test.password);
        EXPECT_EQ(reply.status, test.status) << reply.body.toStdString();
        EXPECT_EQ(reply.type(), test.type);
    }
    // Refused fields counted nothing: the owner still has all ten attempts of the hour.
    const RawReply owner = signIn(QStringLiteral("inhaber@example.com"), QStringLiteral("geheim-123"));
    EXPECT_EQ(owner.status, 201);
    // Ten less two. The 401 for the 320-character email does not lower this number, as it was for
    // another email.
    EXPECT_EQ(owner.header("X-RateLimit-Remaining"), "8") << "counted: the 256-character password and this one";
}

TEST_F(SignInTest, FailedAttemptsAreLimitedPerAddressUnknownEmailsIncluded)
{
    // Each email is used once, so what adds up over the 30 attempts is the client address they
    // share. A wrong status ends the test at once, since the count would no longer be 30.
    for (int attempt = 0; attempt < 30; ++attempt) {
        const RawReply reply = signIn(QStringLiteral("niemand%1@example.com").arg(attempt),
                                      QStringLiteral("geraten-1"));
        ASSERT_EQ(reply.status, 401) << attempt;
    }
    // Email and password are right here, so the refusal does not depend on the credentials.
    const RawReply blocked = signIn(QStringLiteral("inhaber@example.com"), QStringLiteral("geheim-123"));
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.type(), "general_rate_limit_exceeded");
}

// The hashing runs on worker threads: a ping sent after a burst of sign-ins is answered while they still hash.
TEST_F(SignInTest, PasswordsAreHashedOffTheEventLoop)
{
    QNetworkAccessManager signIns;
    // A manager of its own, because Qt runs six HTTP requests at a time for one host and port: in
    // the other manager the ping would queue behind the six sign-ins on the client's side.
    QNetworkAccessManager pings;
    QNetworkRequest request(QUrl(m_server.endpoint() + QStringLiteral("/account/sessions/email")));
    request.setRawHeader("X-Appwrite-Project", m_server.projectId().toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    std::vector<QNetworkReply *> pending;
    for (int i = 0; i < 6; ++i)
        pending.push_back(signIns.post(request, R"({"email":"inhaber@example.com","password":"falsch-falsch"})"));
    // Let the sign-ins reach the server before the ping does.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(30);
    // Waiting in an event loop instead of sleeping lets this thread send the posts meanwhile.
    QCoro::waitFor([](QTimer *timer) -> QCoro::Task<void> { co_await timer; }(&pause));
    QNetworkReply *ping = pings.get(QNetworkRequest(QUrl(m_server.endpoint() + QStringLiteral("/ping"))));
    QCoro::waitFor([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(ping));
    EXPECT_EQ(ping->readAll(), "Pong!");
    // If hashing held the server's event loop, all six would be done before the ping. One still
    // open is enough to pass.
    const auto finished = std::count_if(pending.begin(), pending.end(),
                                        [](QNetworkReply *r) { return r->isFinished(); });
    EXPECT_LT(finished, 6) << "the ping waited for every hash";
    for (QNetworkReply *reply : pending) {
        QCoro::waitFor([](QNetworkReply *r) -> QCoro::Task<void> {
            if (!r->isFinished())
                co_await r;
        }(reply));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    }
}

// The stored hash is compared whole: one differing hex digit anywhere refuses the credential.
TEST_F(SignInTest, SessionHashDifferingInOneDigitIsRefused)
{
    const QString session = m_http.signIn(m_shop.ownerEmail, m_shop.ownerPassword);
    auto &db = m_server.backend().database();
    // Empty when there is no row, which the size check below turns into a failure before a digit
    // is indexed.
    const QString stored = [&] {
        auto row = db.prepare("SELECT secret_hash FROM sessions WHERE user_id = ?");
        row.bind(1, m_shop.ownerUserId);
        return row.step() ? row.text(0) : QString();
    }();
    ASSERT_EQ(stored.size(), 64);
    const auto store = [&](const QString &hash) {
        db.prepare("UPDATE sessions SET secret_hash = ? WHERE user_id = ?").bindAll({hash, m_shop.ownerUserId}).run();
    };
    const auto flipped = [&](qsizetype at) {
        // Starts from the stored hash each time, so that exactly one digit differs. A 0 becomes 1
        // and anything else 0, so the digit does change.
        QString hash = stored;
        hash[at] = hash[at] == u'0' ? u'1' : u'0';
        return hash;
    };
    // Shows that the session works, so that the 401s below come from the changed digit.
    EXPECT_EQ(m_http.call("GET", QStringLiteral("/account"), session).status, 200);
    for (const qsizetype at : {qsizetype(0), qsizetype(31), qsizetype(63)}) {
        store(flipped(at));
        EXPECT_EQ(m_http.call("GET", QStringLiteral("/account"), session).status, 401) << "digit " << at;
    }
    store(stored);
    EXPECT_EQ(m_http.call("GET", QStringLiteral("/account"), session).status, 200);
}

TEST(SignInLimiterMemory, KeysWhoseWindowPassedAreForgotten)
{
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
    ScopedClock clock(start);
    server::RateLimiter limiter(2, 60);
    // These 5000 keys and the one named blocked make 5001; its third, refused attempt adds none.
    for (int i = 0; i < 5000; ++i)
        limiter.hit(QStringLiteral("email:%1@example.com").arg(i));
    EXPECT_TRUE(limiter.hit(QStringLiteral("blocked")).allowed);
    EXPECT_TRUE(limiter.hit(QStringLiteral("blocked")).allowed);
    EXPECT_FALSE(limiter.hit(QStringLiteral("blocked")).allowed);
    EXPECT_EQ(limiter.keyCount(), 5001u);

    Clock::setFixedNow(start.addSecs(61));
    // One second past the 60, this attempt is the first of a new window, and the old keys are gone
    // after it.
    EXPECT_TRUE(limiter.hit(QStringLiteral("blocked")).allowed) << "the window passed";
    EXPECT_EQ(limiter.keyCount(), 1u) << "only the key of the last window is kept";
}

// Many keys within one window (a client sending from many addresses) fill no more than the table's bound: no key
// with an attempt within its window gives way, a new one is refused until the first of them leaves its window.
TEST(RateLimiterMemory, KeysWithinOneWindowStayWithinTheBound)
{
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
    ScopedClock clock(start);
    // Two attempts per 600 seconds, at most 100 keys. They are filled in at three moments, 1 + 1 +
    // 98, so that they leave their windows one after another.
    server::RateLimiter limiter(2, 600, 100);
    limiter.hit(QStringLiteral("first"));
    Clock::setFixedNow(start.addSecs(1));
    limiter.hit(QStringLiteral("blocked"));
    limiter.hit(QStringLiteral("blocked"));
    Clock::setFixedNow(start.addSecs(2));
    for (int i = 0; i < 98; ++i)
        limiter.hit(QStringLiteral("address-%1").arg(i));
    EXPECT_EQ(limiter.keyCount(), 100u);

    Clock::setFixedNow(start.addSecs(3));
    EXPECT_FALSE(limiter.hit(QStringLiteral("newcomer")).allowed);
    EXPECT_EQ(limiter.keyCount(), 100u);
    EXPECT_EQ(limiter.peek(QStringLiteral("first")).remaining, 1) << "the oldest key kept its count";
    EXPECT_FALSE(limiter.peek(QStringLiteral("blocked")).allowed);
    EXPECT_EQ(limiter.peek(QStringLiteral("address-0")).remaining, 1);

    for (int i = 0; i < 1000; ++i)
        limiter.hit(QStringLiteral("flood-%1").arg(i));
    EXPECT_EQ(limiter.keyCount(), 100u);
    EXPECT_FALSE(limiter.peek(QStringLiteral("flood-999")).allowed);
    // A key that found no place is told when the oldest one leaves, 600 seconds after the start,
    // not 600 after its own attempt.
    EXPECT_EQ(limiter.peek(QStringLiteral("flood-999")).resetEpochSeconds, start.toSecsSinceEpoch() + 600);

    Clock::setFixedNow(start.addSecs(600));
    // At 600 seconds only the first key leaves; blocked stays until 601 and the others until 602.
    // That makes 99 keys and this new one, which has 2 - 1 = 1 attempt left.
    EXPECT_EQ(limiter.hit(QStringLiteral("flood-999")).remaining, 1) << "the first key left its window";
    EXPECT_EQ(limiter.keyCount(), 100u);
}

} // namespace
} // namespace corvalind::testing
