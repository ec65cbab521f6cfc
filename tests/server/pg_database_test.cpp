#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_listener.h"

#include "support/postgres_test.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using corvalind::server::PgAdvisoryLock;
using corvalind::server::PgDatabase;
using corvalind::server::PgError;
using corvalind::server::PgListener;
using corvalind::server::PgNotifier;
using corvalind::server::PgOptions;
using corvalind::server::SqlValue;
using corvalind::testing::PostgresCluster;
using corvalind::testing::PostgresTest;
using corvalind::testing::waitUntil;
using namespace Qt::StringLiterals;

namespace {

// Each test on a fresh database of the program's cluster.
class PgDatabaseTest : public PostgresTest
{
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        if (!ready())
            return;
        m_db = connect();
    }

    std::unique_ptr<PgDatabase> connect(const PgOptions &options = {}) const
    {
        return std::make_unique<PgDatabase>(m_uri, options);
    }

    qint64 countOf(PgDatabase &db, const char *table) const
    {
        return db.query(std::string("SELECT count(*) FROM ") + table).integer(0, 0);
    }

    void makeNumbersTable() { m_db->exec("CREATE TABLE numbers (n bigint PRIMARY KEY)"); }

    void insertNumber(PgDatabase &db, qint64 n) { db.query("INSERT INTO numbers (n) VALUES ($1)", {n}); }

    std::unique_ptr<PgDatabase> m_db;
};

struct RoundTrip
{
    const char *name;
    const char *column;
    SqlValue value;
};

TEST_F(PgDatabaseTest, EveryValueIsStoredAndReadBackVerbatim)
{
    m_db->exec("CREATE TABLE round_trip (id serial PRIMARY KEY, i bigint, d double precision, t text, b bytea)");
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<RoundTrip> cases = {
        {"null integer", "i", std::monostate()},
        {"null text", "t", std::monostate()},
        {"null bytes", "b", std::monostate()},
        {"smallest integer", "i", std::numeric_limits<qint64>::min()},
        {"largest integer", "i", std::numeric_limits<qint64>::max()},
        {"zero", "i", qint64(0)},
        {"minus one", "i", qint64(-1)},
        {"a tenth", "d", 0.1},
        {"a third", "d", 1.0 / 3.0},
        {"largest double", "d", -std::numeric_limits<double>::max()},
        {"smallest subnormal", "d", std::numeric_limits<double>::denorm_min()},
        {"infinity", "d", inf},
        {"minus infinity", "d", -inf},
        {"umlauts", "t", QStringLiteral("Jürgen Müller, Straße 5, ÄÖÜ € ✓")},
        {"empty text is no null", "t", QString(u""_s)},
        {"quotes and backslashes", "t", QStringLiteral("O'Brien sagt \"hallo\" \\ \\x00 \\\\ $1")},
        {"injection", "t", QStringLiteral("'; DROP TABLE round_trip; --")},
        {"utf-8 bytes as text", "t", std::string("Grüße")},
        {"bytes with zeros", "b", QByteArray("\x00\x01\xff\x00\x7f", 5)},
        {"bytes looking escaped", "b", QByteArray("\\x00'")},
        {"empty bytes are no null", "b", QByteArray("")},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string column = c.column;
        const qint64 id =
            m_db->query("INSERT INTO round_trip (" + column + ") VALUES ($1) RETURNING id", {c.value}).integer(0, 0);
        const auto stored = m_db->query("SELECT " + column + " FROM round_trip WHERE id = $1", {id});
        ASSERT_EQ(stored.rows(), 1);
        // Texts come back as QString whichever form they went in.
        const SqlValue expected = std::holds_alternative<std::string>(c.value)
            ? SqlValue(QString::fromStdString(std::get<std::string>(c.value)))
            : c.value;
        EXPECT_EQ(stored.value(0, 0), expected);
        EXPECT_EQ(stored.isNull(0, 0), std::holds_alternative<std::monostate>(c.value));
    }
    EXPECT_EQ(countOf(*m_db, "round_trip"), qint64(cases.size()));

    // The typed readers agree with value().
    const auto row = m_db->query("SELECT $1::bigint, $2::float8, $3::text, $4::bytea, $5::boolean",
                                 {qint64(-42), 2.5, QStringLiteral("ä"), QByteArray("\x00z", 2), QStringLiteral("t")});
    EXPECT_EQ(row.integer(0, 0), -42);
    EXPECT_EQ(row.real(0, 1), 2.5);
    EXPECT_EQ(row.text(0, 2), QStringLiteral("ä"));
    EXPECT_EQ(row.blob(0, 3), QByteArray("\x00z", 2));
    EXPECT_EQ(row.integer(0, 4), 1);
    EXPECT_TRUE(std::isnan(m_db->query("SELECT $1::float8", {std::nan("")}).real(0, 0)));
    EXPECT_THROW(row.text(1, 0), std::out_of_range);
    EXPECT_THROW(row.text(0, 5), std::out_of_range);
}

TEST_F(PgDatabaseTest, ATextWithANulCharacterIsRefusedInsteadOfCut)
{
    m_db->exec("CREATE TABLE notes (t text)");
    const std::vector<SqlValue> texts = {QStringLiteral("vorher\0nachher"), std::string("vorher\0nachher", 14)};
    for (const SqlValue &text : texts) {
        try {
            m_db->query("INSERT INTO notes (t) VALUES ($1)", {text});
            ADD_FAILURE() << "stored";
        } catch (const PgError &error) {
            EXPECT_EQ(error.sqlState(), "22021");
        }
    }
    EXPECT_EQ(countOf(*m_db, "notes"), 0);
}

TEST_F(PgDatabaseTest, AStatementTextIsPreparedOnceAndReused)
{
    makeNumbersTable();
    for (qint64 n = 1; n <= 3; ++n)
        insertNumber(*m_db, n);
    EXPECT_EQ(m_db->query("SELECT count(*) FROM pg_prepared_statements WHERE statement = $1",
                          {QStringLiteral("INSERT INTO numbers (n) VALUES ($1)")})
                  .integer(0, 0),
              1);
    EXPECT_EQ(countOf(*m_db, "numbers"), 3);
}

TEST_F(PgDatabaseTest, NestedTransactionsJoinTheOuterOne)
{
    makeNumbersTable();
    const auto other = connect();
    const qint64 answer = m_db->transaction([&] {
        insertNumber(*m_db, 1);
        m_db->transaction([&] {
            EXPECT_TRUE(m_db->inTransaction());
            insertNumber(*m_db, 2);
        });
        // The inner one committed nothing of its own.
        EXPECT_EQ(countOf(*other, "numbers"), 0);
        return qint64(42);
    });
    EXPECT_EQ(answer, 42);
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(countOf(*other, "numbers"), 2);
}

TEST_F(PgDatabaseTest, AnExceptionInANestedTransactionRollsBackBoth)
{
    makeNumbersTable();
    EXPECT_THROW(m_db->transaction([&] {
        insertNumber(*m_db, 1);
        m_db->transaction([&] {
            insertNumber(*m_db, 2);
            throw std::runtime_error("abgebrochen");
        });
    }),
                 std::runtime_error);
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(countOf(*m_db, "numbers"), 0);
    // The connection works on.
    insertNumber(*m_db, 3);
    EXPECT_EQ(countOf(*m_db, "numbers"), 1);
}

TEST_F(PgDatabaseTest, ACommitAfterASwallowedFailureThrowsAndRunsNothingAfterIt)
{
    makeNumbersTable();
    insertNumber(*m_db, 1);
    bool ran = false;
    try {
        m_db->transaction([&] {
            insertNumber(*m_db, 2);
            m_db->afterCommit([&] { ran = true; });
            EXPECT_THROW(insertNumber(*m_db, 1), PgError);
        });
        ADD_FAILURE() << "committed";
    } catch (const PgError &error) {
        EXPECT_EQ(error.sqlState(), "25P02");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(countOf(*m_db, "numbers"), 1);
}

TEST_F(PgDatabaseTest, AfterCommitStepsRunOnceAfterTheOutermostCommitInOrder)
{
    makeNumbersTable();
    const auto other = connect();
    std::vector<QString> steps;
    m_db->transaction([&] {
        insertNumber(*m_db, 1);
        m_db->afterCommit([&] {
            // Committed: another connection sees the row.
            steps.push_back(QStringLiteral("erster, sichtbar: %1").arg(countOf(*other, "numbers")));
        });
        m_db->transaction([&] { m_db->afterCommit([&] { steps.push_back(QStringLiteral("innerer")); }); });
        m_db->afterCommit([] { throw std::runtime_error("ein Schritt scheitert"); });
        m_db->afterCommit([&] {
            // A step may run a transaction of its own, with steps of its own.
            m_db->transaction([&] {
                insertNumber(*m_db, 2);
                m_db->afterCommit([&] { steps.push_back(QStringLiteral("aus dem Schritt")); });
            });
        });
        EXPECT_TRUE(steps.empty()) << "ran before the commit";
    });
    EXPECT_EQ(steps,
              (std::vector<QString>{QStringLiteral("erster, sichtbar: 1"), QStringLiteral("innerer"),
                                    QStringLiteral("aus dem Schritt")}));
    EXPECT_EQ(countOf(*m_db, "numbers"), 2);

    // Nothing is left over for the next transaction.
    steps.clear();
    m_db->transaction([&] { insertNumber(*m_db, 3); });
    EXPECT_TRUE(steps.empty());

    // Outside a transaction, at once.
    m_db->afterCommit([&] { steps.push_back(QStringLiteral("sofort")); });
    EXPECT_EQ(steps, std::vector<QString>{QStringLiteral("sofort")});
}

TEST_F(PgDatabaseTest, AfterCommitStepsNeverRunAfterARollback)
{
    makeNumbersTable();
    int runs = 0;
    EXPECT_THROW(m_db->transaction([&] {
        m_db->afterCommit([&] { ++runs; });
        throw std::runtime_error("abgebrochen");
    }),
                 std::runtime_error);
    // Nor with the next transaction that commits.
    m_db->transaction([&] { insertNumber(*m_db, 1); });
    EXPECT_EQ(runs, 0);
}

TEST_F(PgDatabaseTest, AUniqueViolationIsRecognised)
{
    makeNumbersTable();
    insertNumber(*m_db, 7);
    try {
        insertNumber(*m_db, 7);
        ADD_FAILURE() << "stored twice";
    } catch (const PgError &error) {
        EXPECT_TRUE(error.isUniqueViolation());
        EXPECT_EQ(error.sqlState(), "23505");
    }
    try {
        m_db->query("INSERT INTO numbers (n) VALUES ($1)", {QStringLiteral("sieben")});
        ADD_FAILURE() << "stored a text as a number";
    } catch (const PgError &error) {
        EXPECT_FALSE(error.isUniqueViolation());
        EXPECT_FALSE(error.isSerializationFailure());
    }
}

TEST_F(PgDatabaseTest, TheAdvisoryLockMakesASecondConnectionWaitUntilTheFirstReleasesIt)
{
    constexpr qint64 kSchemaKey = 0x636f7276616c696e; // any 64-bit key, both ends use the same
    const auto second = connect();
    auto held = std::make_unique<PgAdvisoryLock>(*m_db, kSchemaKey);
    std::atomic<bool> secondHolds = false;
    std::thread waiter([&] {
        const PgAdvisoryLock lock(*second, kSchemaKey);
        secondHolds = true;
    });
    const auto waitingOnLock = [&] {
        return m_db->query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted").integer(0, 0) ==
            1;
    };
    EXPECT_TRUE(waitUntil(waitingOnLock));
    EXPECT_FALSE(secondHolds);
    held.reset();
    EXPECT_TRUE(waitUntil([&] { return secondHolds.load(); }));
    waiter.join();
    // The second released it in its turn.
    EXPECT_EQ(m_db->query("SELECT pg_try_advisory_lock($1)", {kSchemaKey}).integer(0, 0), 1);
}

TEST_F(PgDatabaseTest, ATransactionsAdvisoryLockHoldsUntilTheOutermostTransactionEnds)
{
    constexpr qint64 kKey = 0x7472616e73;
    const auto second = connect();
    std::atomic<bool> secondHolds = false;
    std::thread waiter;
    m_db->transaction([&] {
        // Taken in a nested transaction: its end is not the end of the lock.
        m_db->transaction([&] { m_db->lockUntilTransactionEnds(kKey); });
        waiter = std::thread([&] {
            second->transaction([&] {
                second->lockUntilTransactionEnds(kKey);
                secondHolds = true;
            });
        });
        EXPECT_TRUE(waitUntil([&] {
            return m_db->query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")
                       .integer(0, 0) == 1;
        }));
        EXPECT_FALSE(secondHolds);
    });
    EXPECT_TRUE(waitUntil([&] { return secondHolds.load(); }));
    waiter.join();
    // The second's transaction ended too, and with it its hold.
    EXPECT_EQ(m_db->query("SELECT pg_try_advisory_lock($1)", {kKey}).integer(0, 0), 1);
    EXPECT_THROW(m_db->lockUntilTransactionEnds(kKey), std::logic_error);
}

TEST_F(PgDatabaseTest, WaitingForTheAdvisoryLockEndsWithTheStatementTimeout)
{
    constexpr qint64 kKey = -5;
    const PgAdvisoryLock held(*m_db, kKey);
    const auto impatient = connect({.statementTimeoutMs = 300});
    // Without the timeout the wait below would never end.
    ASSERT_EQ(impatient->query("SELECT current_setting('statement_timeout')").text(0, 0), QStringLiteral("300ms"));
    try {
        const PgAdvisoryLock lock(*impatient, kKey);
        ADD_FAILURE() << "took a held lock";
    } catch (const PgError &error) {
        EXPECT_TRUE(error.isCancelled()) << error.what();
    }
}

TEST_F(PgDatabaseTest, AStatementPastTheTimeoutIsCancelledAndTheConnectionWorksOn)
{
    const auto db = connect({.statementTimeoutMs = 200});
    try {
        db->query("SELECT pg_sleep(30)");
        ADD_FAILURE() << "slept on";
    } catch (const PgError &error) {
        EXPECT_TRUE(error.isCancelled()) << error.what();
    }
    const auto settings = db->query("SELECT current_setting('statement_timeout'), current_setting('application_name')");
    EXPECT_EQ(settings.text(0, 0), QStringLiteral("200ms"));
    EXPECT_EQ(settings.text(0, 1), QStringLiteral("corvalind-server"));
}

// A listening connection with its notifier, recording what arrives.
struct Listener
{
    explicit Listener(std::unique_ptr<PgDatabase> connection)
        : db(std::move(connection))
        , notifier(*db)
    {
        db->listen(QStringLiteral("änderungen"));
        QObject::connect(&notifier, &PgNotifier::notified, [this](const QString &channel, const QString &payload) {
            EXPECT_EQ(channel, QStringLiteral("änderungen"));
            received.push_back(payload);
        });
    }
    bool has(const QString &payload) const
    {
        return std::find(received.begin(), received.end(), payload) != received.end();
    }
    std::unique_ptr<PgDatabase> db;
    PgNotifier notifier;
    std::vector<QString> received;
};

TEST_F(PgDatabaseTest, NotificationsReachAListenerInCommitOrderAndARollbackSendsNone)
{
    Listener listener(connect());
    const auto first = connect();
    const auto second = connect();
    const QString channel = QStringLiteral("änderungen");
    first->transaction([&] {
        first->notify(channel, QStringLiteral("erster 1"));
        second->transaction([&] { second->notify(channel, QStringLiteral("zweiter")); });
        first->notify(channel, QStringLiteral("erster 2 'mit' \"Zeichen\""));
    });
    EXPECT_THROW(second->transaction([&] {
        second->notify(channel, QStringLiteral("zurückgerollt"));
        throw std::runtime_error("abgebrochen");
    }),
                 std::runtime_error);
    // Arriving in commit order, the last one comes after any the rollback could have sent.
    second->notify(channel, QStringLiteral("letzter"));
    ASSERT_TRUE(waitUntil([&] { return listener.has(QStringLiteral("letzter")); }));
    EXPECT_EQ(listener.received,
              (std::vector<QString>{QStringLiteral("zweiter"), QStringLiteral("erster 1"),
                                    QStringLiteral("erster 2 'mit' \"Zeichen\""), QStringLiteral("letzter")}));
}

TEST_F(PgDatabaseTest, NotificationsThatCameWithAStatementsAnswerAreDeliveredToo)
{
    Listener listener(connect());
    // The listener's own notification arrives with the answer to its COMMIT, not on an idle socket.
    listener.db->transaction([&] { listener.db->notify(QStringLiteral("änderungen"), QStringLiteral("eigene")); });
    EXPECT_TRUE(waitUntil([&] { return listener.has(QStringLiteral("eigene")); }));

    // One sent while the listener is inside a transaction: PostgreSQL holds it back until that ends and sends it
    // with the answer to the COMMIT.
    listener.db->transaction([&] {
        m_db->notify(QStringLiteral("änderungen"), QStringLiteral("während"));
        listener.db->query("SELECT 1");
    });
    EXPECT_TRUE(waitUntil([&] { return listener.has(QStringLiteral("während")); }));
    EXPECT_EQ(listener.received, (std::vector<QString>{QStringLiteral("eigene"), QStringLiteral("während")}));
}

// An opening whose setup fails (here: the table it catches up from is not there yet) is tried again after the
// delay, until one listens; only then does the owner hear the channel.
TEST_F(PgDatabaseTest, AListenerWhoseSetupFailedOpensAgainUntilItListens)
{
    int openings = 0;
    qint64 caughtUpTo = -1;
    std::vector<QString> heard;
    PgListener listener(
        {.uri = m_uri,
         .channel = u"stand"_s,
         .applicationName = {},
         .reopenDelay = std::chrono::milliseconds(50),
         .subject = "the test"},
        [&](PgDatabase &connection) {
            ++openings;
            caughtUpTo = connection.query("SELECT max(n) FROM numbers").integer(0, 0);
        },
        [&](const QString &payload) { heard.push_back(payload); });
    listener.start();
    EXPECT_EQ(openings, 1);
    EXPECT_FALSE(listener.use([](PgDatabase &) {}));

    ASSERT_TRUE(waitUntil([&] { return openings >= 3; }));
    m_db->transaction([&] {
        makeNumbersTable();
        insertNumber(*m_db, 7);
    });
    ASSERT_TRUE(waitUntil([&] { return listener.use([](PgDatabase &) {}); }));
    EXPECT_EQ(caughtUpTo, 7);
    m_db->notify(u"stand"_s, u"8"_s);
    m_db->notify(u"stand"_s, u"9"_s);
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard, (std::vector<QString>{u"8"_s, u"9"_s}));
}

// A host that takes the connection and never answers (a database machine hanging) holds a connection the event loop
// opens for its two seconds, then the opening fails with the reason: the loop answers its other callers again.
TEST_F(PgDatabaseTest, AnEventLoopsConnectionToAHostThatNeverAnswersGivesUpAfterTwoSeconds)
{
    QTcpServer silent; // accepts in the kernel's backlog, never reads and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString uri = u"postgresql://corvalind@127.0.0.1:%1/werkstatt"_s.arg(silent.serverPort());
    QElapsedTimer opening;
    opening.start();
    EXPECT_THROW(PgDatabase(uri, PgOptions::forEventLoop()), PgError);
    EXPECT_GE(opening.elapsed(), 1500);
    EXPECT_LT(opening.elapsed(), 6000);
}

TEST_F(PgDatabaseTest, TheUriIsNamedWithoutItsPassword)
{
    struct Case
    {
        QString uri, redacted;
    };
    const std::vector<Case> cases = {
        {u"postgresql://kette:geheim@db.example:5432/werkstatt"_s,
         u"postgresql://kette:***@db.example:5432/werkstatt"_s},
        {u"postgres://kette:ge:he@im@db/werkstatt"_s, u"postgres://kette:***@im@db/werkstatt"_s},
        {u"postgresql://db/werkstatt?user=kette&password=geheim&sslmode=require"_s,
         u"postgresql://db/werkstatt?user=kette&password=***&sslmode=require"_s},
        {u"postgresql://kette@db/werkstatt"_s, u"postgresql://kette@db/werkstatt"_s},
        {u"postgresql://db/mit:doppelpunkt@?x=1"_s, u"postgresql://db/mit:doppelpunkt@?x=1"_s},
        {u"host=db password=geheim"_s, u"(keine postgresql://-Adresse)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PgDatabase::redactUri(c.uri), c.redacted) << c.uri.toStdString();

    // Failures to connect name the URI without the password, also where libpq quotes the piece it could not read.
    const QString port = QString::number(m_cluster->port());
    const std::vector<Case> refused = {
        {u"postgresql://corvalind:geheim@127.0.0.1:"_s + port + u"/gibt_es_nicht"_s, u"gibt_es_nicht"_s},
        {u"postgresql://corvalind:%zzgeheim@127.0.0.1:"_s + port + u"/postgres"_s, u"corvalind:***@"_s},
        {u"host=127.0.0.1 password=geheim"_s, u"postgresql://"_s},
    };
    for (const Case &c : refused) {
        try {
            PgDatabase db(c.uri);
            ADD_FAILURE() << "connected to " << c.uri.toStdString();
        } catch (const PgError &error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_FALSE(message.contains(u"geheim"_s)) << message.toStdString();
            EXPECT_TRUE(message.contains(c.redacted)) << message.toStdString();
        }
    }
    EXPECT_EQ(m_db->redactedUri(), m_uri);
}

} // namespace
