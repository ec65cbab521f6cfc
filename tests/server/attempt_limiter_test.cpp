/*
 * Checks that the in-memory and the PostgreSQL attempt limiters give the same answers, by driving
 * both through the same operations and comparing the results as short strings. A test passes a
 * maker or factory to limiterAnswersOf(), floodAnswersOf() or signInFloodAnswersOf(), which fix
 * the clock at kStart and move it through Limiters::at(). Expected times are offsets from kStart,
 * so they depend on that clock. The PostgreSQL tests add what needs a shared table: two
 * connections racing on a key, the bound on rows, and a lock-out seen from a second connection.
 */
#include "core/utils/clock.h"
#include "server/services/rate_limiter.h"
#include "server/services/sign_in_guard.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_rate_limiter.h"

#include "support/postgres_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvalind::testing {
namespace {

using server::AttemptLimiter;
using server::PgDatabase;
using server::PgRateLimiter;
using namespace Qt::StringLiterals;

const QDateTime kStart(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

using LimiterMaker = std::function<std::unique_ptr<AttemptLimiter>(const QString &name, int limit)>;

// The limiters one run of the operations below works on: 60-second windows, at most 4 keys each.
struct Limiters
{
    // main and other have the same limit and differ by name alone, which must keep their counts
    // apart when the maker puts them in one table. none has a limit of 0, so it has no attempt to
    // give.
    explicit Limiters(const LimiterMaker &make)
        : main(make(u"main"_s, 3))
        , other(make(u"other"_s, 3))
        , none(make(u"none"_s, 0))
    { }

    // Static because the flood runs move the clock too and have no Limiters of their own. A step
    // that does not call it runs at the time the step before it left.
    static void at(int seconds) { Clock::setFixedNow(kStart.addSecs(seconds)); }

    std::unique_ptr<AttemptLimiter> main;
    std::unique_ptr<AttemptLimiter> other;
    std::unique_ptr<AttemptLimiter> none;
};

// "+" allowed or "-" refused, the attempts left, and the reset time in seconds from the start.
std::string shown(const AttemptLimiter::Result &result)
{
    return (result.allowed ? "+" : "-") + std::to_string(result.remaining) + '@' +
        std::to_string(result.resetEpochSeconds - kStart.toSecsSinceEpoch());
}

// A braced list evaluates its elements from left to right, so shown({hit, hit, peek}) makes its
// calls in the order written. Plain function arguments carry no such promise.
std::string shown(std::initializer_list<AttemptLimiter::Result> results)
{
    std::string text;
    for (const AttemptLimiter::Result &result : results)
        text += (text.empty() ? "" : " ") + shown(result);
    return text;
}

// run is a plain function pointer, so a step's lambda can capture nothing: what carries over
// between steps lives in Limiters, the clock or the table.
struct LimiterStep
{
    const char *name;
    std::string (*run)(Limiters &);
    const char *answer;
};

// Run in order on one set of limiters; each step's time is its own, the counts carry over.
const LimiterStep kLimiterSteps[] = {
    {"CountsUpToTheLimit",
     [](Limiters &l) {
         // Two attempts at 0 and one at 20 all show a reset of 60, since it follows the oldest
         // attempt in the window and not the latest.
         l.at(0);
         const auto first = l.main->hit(u"a"_s);
         const auto second = l.main->hit(u"a"_s);
         l.at(20);
         return shown({first, second, l.main->hit(u"a"_s)});
     },
     "+2@60 +1@60 +0@60"},
    {"RefusedAtTheLimitWithoutCounting",
     [](Limiters &l) {
         // That the refused hit is not counted shows again at 60: an attempt kept from 59 would
         // turn the first answer there from "+1" into "+0".
         l.at(59);
         return shown({l.main->hit(u"a"_s), l.main->peek(u"a"_s)});
     },
     "-0@60 -0@60"},
    {"PeekCountsNothingAndAnotherKeyHasItsOwnBudget",
     [](Limiters &l) {
         // With no attempt in the window the reset is now plus the window, 59 + 60 = 119.
         l.at(59);
         return shown({l.main->peek(u"b"_s), l.main->peek(u"b"_s), l.main->hit(u"b"_s)});
     },
     "+3@119 +3@119 +2@119"},
    {"TheSameKeyOfAnotherLimiterCountsApart", [](Limiters &l) { return shown({l.other->hit(u"a"_s)}); }, "+2@119"},
    {"TheWindowSlidesPastTheOldestAttempts",
     [](Limiters &l) {
         // An attempt is out of the window at exactly 60 seconds of age. The two from 0 are gone
         // and the one from 20 stays, so two are left to give and the reset moves to 20 + 60 = 80.
         l.at(60);
         return shown({l.main->hit(u"a"_s), l.main->hit(u"a"_s), l.main->hit(u"a"_s)});
     },
     "+1@80 +0@80 -0@80"},
    {"AFullTableRefusesANewKeyUntilALiveOneLeavesItsWindow",
     [](Limiters &l) {
         // c and d fill the four places beside a and b. e is refused at 63 until the first key
         // loses its last attempt: b at 59 + 60 = 119, while a, last counted at 60, stays until
         // 120. The refusal must push nobody out, so b, a and c keep their counts. At 119 b leaves
         // and e takes its place, which makes four again.
         l.at(61);
         l.main->hit(u"c"_s);
         l.at(62);
         l.main->hit(u"d"_s);
         const std::size_t full = l.main->keyCount();
         l.at(63);
         const std::string newcomer = shown({l.main->hit(u"e"_s), l.main->peek(u"e"_s)});
         const std::size_t after = l.main->keyCount();
         const std::string kept = shown({l.main->peek(u"b"_s), l.main->peek(u"a"_s), l.main->peek(u"c"_s)});
         l.at(119);
         return std::to_string(full) + ' ' + newcomer + ' ' + std::to_string(after) + ' ' + kept + ' ' +
             shown(l.main->hit(u"e"_s)) + ' ' + std::to_string(l.main->keyCount());
     },
     "4 -0@119 -0@119 4 +2@119 -0@80 +2@121 +2@179 4"},
    {"KeysWhoseWindowPassedAreRemoved",
     [](Limiters &l) {
         // e, counted at 119, was the last to expire, at 179, so the hit on f at 200 leaves f as
         // the one key.
         l.at(200);
         const std::string answer = shown(l.main->hit(u"f"_s));
         return answer + ' ' + std::to_string(l.main->keyCount());
     },
     "+2@260 1"},
    {"ALimitOfNoneAllowsNothing",
     [](Limiters &l) {
         // A key that can never be allowed takes no place in the table, so the count stays 0. The
         // clock still stands at 200, hence the reset of 260.
         const std::string answer = shown({l.none->hit(u"a"_s), l.none->hit(u"a"_s)});
         return answer + ' ' + std::to_string(l.none->keyCount());
     },
     "-0@260 -0@260 0"},
    {"AnyTextIsAKey",
     [](Limiters &l) {
         // The _s suffix keeps the literal's full length, so the NUL after x is part of the key
         // and does not end it. One more NUL at the end makes another key, so the answers are +2,
         // +2 and then +1 for the repeated one.
         const QString odd = QString(u"x\0@b\u00e4 \U0001F600'; --"_s) + QString(400, u'z');
         return shown({l.main->hit(odd), l.main->hit(odd + u'\0'), l.main->hit(odd)});
     },
     "+2@260 +2@260 +1@260"},
    {"ForgettingAKeyGivesItItsWholeBudgetBack",
     [](Limiters &l) {
         l.at(201);
         for (int i = 0; i < 3; ++i)
             l.main->hit(u"g"_s);
         const std::string locked = shown(l.main->peek(u"g"_s));
         const std::size_t before = l.main->keyCount();
         l.main->forget(u"g"_s);
         // Forgetting a key that has no count must change nothing: f and the two odd keys remain,
         // so four keys become three through g alone.
         l.main->forget(u"never-seen"_s);
         l.other->forget(u"a"_s);
         return locked + ' ' + std::to_string(before) + ' ' + std::to_string(l.main->keyCount()) + ' ' +
             shown({l.main->peek(u"g"_s), l.main->peek(u"f"_s), l.other->peek(u"a"_s)});
     },
     "-0@261 4 3 +3@261 +2@260 +3@261"},
};

std::vector<std::string> limiterAnswersOf(const LimiterMaker &make)
{
    const ScopedClock clock(kStart);
    Limiters limiters(make);
    std::vector<std::string> answers;
    for (const LimiterStep &step : kLimiterSteps)
        answers.push_back(step.run(limiters));
    return answers;
}

void expectLimiterAnswers(const std::vector<std::string> &answers)
{
    // ASSERT_EQ leaves the function on a mismatch, which keeps the loop from reading past the end
    // of kLimiterSteps.
    ASSERT_EQ(answers.size(), std::size(kLimiterSteps));
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], kLimiterSteps[i].answer) << kLimiterSteps[i].name;
}

// What the outsider's probe did: four wrong PINs for a job, then failures at 5,000 made-up jobs from 1,000
// addresses in one second. The job's count is all still there, and the table stays at its bound by refusing the
// made-up jobs it has no room for.
std::string floodAnswersOf(const LimiterMaker &make)
{
    const ScopedClock clock(kStart);
    const std::unique_ptr<AttemptLimiter> jobs = make(u"jobs"_s, 5);
    const QString job = u"1\n4711"_s;
    for (int i = 0; i < 4; ++i)
        jobs->hit(job);
    Limiters::at(1);
    int refused = 0;
    for (int address = 0; address < 1000; ++address)
        for (int guess = 0; guess < 5; ++guess)
            refused += jobs->hit(QStringLiteral("1\n9%1-%2").arg(address).arg(guess)).allowed ? 0 : 1;
    const std::size_t kept = jobs->keyCount();
    Limiters::at(2);
    return std::to_string(refused) + ' ' + std::to_string(kept) + ' ' +
        shown({jobs->peek(job), jobs->hit(job), jobs->hit(job), jobs->peek(u"1\n4712"_s)});
}

// The job holds one of 1,000 places, so 999 made-up keys fit and 5,000 - 999 = 4,001 are refused.
// The job then has one of its five tries left, uses it and is refused; a job not seen before finds
// no room.
constexpr const char *kFloodAnswer = "4001 1000 +1@60 +0@60 -0@60 -0@60";

// An account's ten tries an hour outlive failed sign-ins with 5,000 made-up e-mails from 1,000 addresses, and an
// address not seen before still signs in.
std::string signInFloodAnswersOf(const server::AttemptLimiterFactory &limiters)
{
    const ScopedClock clock(kStart);
    server::SignInGuard guard(limiters);
    for (int i = 0; i < 9; ++i)
        guard.admit(u"kai@example.com"_s, u"192.0.2.1"_s);
    Limiters::at(1);
    for (int i = 0; i < 1000; ++i) {
        const QString address = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        for (int guess = 0; guess < 5; ++guess)
            if (guard.admit(QStringLiteral("geraten-%1-%2@example.com").arg(i).arg(guess), address).allowed)
                guard.failed(address);
    }
    const std::size_t kept = guard.keptKeys();
    Limiters::at(2);
    return std::to_string(kept) + ' ' +
        shown({guard.admit(u"kai@example.com"_s, u"192.0.2.2"_s), guard.admit(u"kai@example.com"_s, u"192.0.2.3"_s),
               guard.admit(u"ina@example.com"_s, u"203.0.113.9"_s)});
}

// The 7002 keys are 5,001 e-mails, 1,001 addresses that tried and 1,000 that failed. kai's tenth
// try passes and the eleventh is refused although its address is new; ina, first seen at 2, has
// nine left until 2 + 3600 = 3602.
constexpr const char *kSignInFloodAnswer = "7002 +0@3600 -0@3600 +9@3602";

// One address may try 60 e-mails an hour, so it alone cannot fill the e-mails' table; another address is served.
TEST(AttemptLimiterMemory, AnAddressTriesAtMostItsShareOfEmails)
{
    const ScopedClock clock(kStart);
    server::SignInGuard guard(server::RateLimiter::factory());
    int allowed = 0;
    for (int i = 0; i < 100; ++i)
        allowed += guard.admit(QStringLiteral("geraten-%1@example.com").arg(i), u"198.51.100.1"_s).allowed ? 1 : 0;
    EXPECT_EQ(allowed, server::SignInGuard::kAttemptsPerAddress);
    // Tries refused for the address must leave no e-mail key behind, or one address could still
    // fill that table.
    EXPECT_EQ(guard.emails().keyCount(), std::size_t(server::SignInGuard::kAttemptsPerAddress));
    EXPECT_TRUE(guard.admit(u"kai@example.com"_s, u"198.51.100.2"_s).allowed);
}

TEST(AttemptLimiterMemory, AnswersEveryStep)
{
    expectLimiterAnswers(limiterAnswersOf(
        [](const QString &, int limit) { return std::make_unique<server::RateLimiter>(limit, 60, 4); }));
}

TEST(AttemptLimiterMemory, KeepsALiveCountThroughAFloodOfOtherKeys)
{
    EXPECT_EQ(floodAnswersOf(
                  [](const QString &, int limit) { return std::make_unique<server::RateLimiter>(limit, 60, 1000); }),
              kFloodAnswer);
}

TEST(AttemptLimiterMemory, KeepsAnAccountsCountThroughAFloodOfOtherEmails)
{
    EXPECT_EQ(signInFloodAnswersOf(server::RateLimiter::factory()), kSignInFloodAnswer);
}

class AttemptLimiterPostgres : public PostgresTest
{
protected:
    void SetUp() override
    {
        // m_db stays null when ready() is false, so nothing may touch the tables before that
        // check.
        PostgresTest::SetUp();
        if (!ready())
            return;
        m_db = std::make_unique<PgDatabase>(m_uri);
        PgRateLimiter::createTables(*m_db);
    }

    qint64 rowsOf(const QString &limiter) const
    {
        return m_db->query("SELECT count(*) FROM attempt_counts WHERE limiter = $1", {limiter}).integer(0, 0);
    }

    // Both servers start their work at once, each on its own connection.
    void race(const std::function<void(PgDatabase &db, int server)> &work) const
    {
        std::atomic<int> ready = 0;
        // One slot per thread, sized before the threads start and read after they are joined, so
        // no lock is needed.
        std::vector<std::string> failures(2);
        std::vector<std::thread> servers;
        for (int server = 0; server < 2; ++server) {
            servers.emplace_back([&, server] {
                try {
                    PgDatabase db(m_uri);
                    ++ready;
                    // Waiting for the other connection keeps the time it takes to connect from
                    // giving one thread a head start.
                    while (ready < 2) { }
                    work(db, server);
                } catch (const std::exception &error) {
                    // An exception that left the thread's function would end the whole test
                    // program, so its text is kept for the comparison below.
                    failures[std::size_t(server)] = error.what();
                }
            });
        }
        for (std::thread &server : servers)
            server.join();
        EXPECT_EQ(failures, std::vector<std::string>(2));
    }

    std::unique_ptr<PgDatabase> m_db;
};

TEST_F(AttemptLimiterPostgres, AnswersEveryStepAsInMemory)
{
    // These limiters share one table, so the name is what separates main's "a" from other's.
    expectLimiterAnswers(limiterAnswersOf(
        [&](const QString &name, int limit) { return std::make_unique<PgRateLimiter>(*m_db, name, limit, 60, 4); }));
}

TEST_F(AttemptLimiterPostgres, KeepsALiveCountThroughAFloodOfOtherKeys)
{
    EXPECT_EQ(floodAnswersOf([&](const QString &name, int limit) {
                  return std::make_unique<PgRateLimiter>(*m_db, name, limit, 60, 1000);
              }),
              kFloodAnswer);
    // The job and 999 made-up keys: a refused key leaves no row.
    EXPECT_EQ(rowsOf(u"jobs"_s), 1000);
}

TEST_F(AttemptLimiterPostgres, KeepsAnAccountsCountThroughAFloodOfOtherEmails)
{
    EXPECT_EQ(signInFloodAnswersOf(PgRateLimiter::factory(*m_db)), kSignInFloodAnswer);
}

TEST_F(AttemptLimiterPostgres, ServersRacingOnOneKeyLetThroughTheLimitTogether)
{
    constexpr int kLimit = 50;
    const ScopedClock clock(kStart);
    std::atomic<int> allowed = 0;
    // The threads make 200 attempts for 50 places at a standing clock, so none expires meanwhile.
    // Counting that was not atomic across connections could let more than 50 through.
    race([&](PgDatabase &db, int) {
        PgRateLimiter limiter(db, u"race"_s, kLimit, 3600);
        for (int i = 0; i < 100; ++i)
            allowed += limiter.hit(u"10.0.0.1"_s).allowed ? 1 : 0;
    });
    EXPECT_EQ(allowed, kLimit);
    EXPECT_FALSE(PgRateLimiter(*m_db, u"race"_s, kLimit, 3600).peek(u"10.0.0.1"_s).allowed);
}

// An attacker sending from ever new addresses through two servers at once grows the table by no more than the
// limiter's bound; another limiter's keys are not made room from.
TEST_F(AttemptLimiterPostgres, ThousandKeysFromTwoServersKeepTheBound)
{
    constexpr std::size_t kMaxKeys = 100;
    const ScopedClock clock(kStart);
    PgRateLimiter(*m_db, u"bystander"_s, 3, 3600).hit(u"kept"_s);
    std::atomic<qint64> most = 0;
    race([&](PgDatabase &db, int server) {
        PgRateLimiter limiter(db, u"flood"_s, 3, 3600, kMaxKeys);
        for (int i = 0; i < 500; ++i) {
            limiter.hit(QStringLiteral("%1-%2").arg(server).arg(i));
            const auto count = qint64(limiter.keyCount());
            // Raises most to count without losing a higher value from the other thread: a failed
            // exchange reloads seen, and the loop ends once seen is no longer below count.
            for (qint64 seen = most; count > seen && !most.compare_exchange_weak(seen, count);) { }
        }
    });
    EXPECT_EQ(most, qint64(kMaxKeys));
    EXPECT_EQ(rowsOf(u"flood"_s), qint64(kMaxKeys));
    EXPECT_EQ(rowsOf(u"bystander"_s), 1);
}

// Failures counted through one server lock the address out on the other as well, and nobody else.
TEST_F(AttemptLimiterPostgres, ALockOutOnOneServerHoldsOnTheOther)
{
    const ScopedClock clock(kStart);
    PgDatabase otherDb(m_uri);
    server::SignInGuard first(PgRateLimiter::factory(*m_db));
    server::SignInGuard second(PgRateLimiter::factory(otherDb));
    // Even turns go to the first guard and odd ones to the second, 15 failures each, so the
    // lock-out has to come from the shared count.
    for (int i = 0; i < 30; ++i)
        (i % 2 == 0 ? first : second).failed(u"203.0.113.7"_s);
    EXPECT_FALSE(first.admit(u"kai@example.com"_s, u"203.0.113.7"_s).allowed);
    EXPECT_FALSE(second.admit(u"kai@example.com"_s, u"203.0.113.7"_s).allowed);
    EXPECT_TRUE(second.admit(u"kai@example.com"_s, u"203.0.113.8"_s).allowed) << "another address";

    // Each try comes from a fresh address, so it is the e-mail's budget that runs out. jan passing
    // from the same address that ina is refused from confirms this.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(first.admit(u"ina@example.com"_s, QStringLiteral("198.51.100.%1").arg(i)).allowed);
    EXPECT_FALSE(second.admit(u"ina@example.com"_s, u"198.51.100.99"_s).allowed) << "ten per e-mail in all";
    EXPECT_TRUE(second.admit(u"jan@example.com"_s, u"198.51.100.99"_s).allowed);
}

} // namespace
} // namespace corvalind::testing
