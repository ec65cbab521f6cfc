/*
 * Runs one fixed list of account operations against a service on SQLite and one on PostgreSQL and
 * requires the same text from both. Each step returns JSON or is refused with an error, and ids,
 * which differ from run to run, are replaced by names before the comparison. The steps share an
 * Accounts object and build on what earlier ones created, so their order matters. Further tests
 * put two servers on the same PostgreSQL database, first taking turns to see whether a change by
 * one reaches the other, then racing each other from two threads.
 */
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "server/http/api_error.h"
#include "server/services/accounts.h"
#include "server/storage/postgres/pg_account_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/sqlite.h"

#include "support/postgres_test.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace corvalind::testing {
namespace {

using server::AccountService;
using server::PgAccountStore;
using server::PgDatabase;
using namespace Qt::StringLiterals;

// What a run of the operations below made and holds on to, by name: ids the answers show as <name>.
struct Accounts
{
    AccountService &service;
    // The steps look up ids here, and named() uses the same map to make answers comparable.
    // Storing a second id under a used name would lose the first, so a new account for an old
    // address gets a new name.
    std::map<std::string, QString> ids;
    std::map<std::string, QString> credentials;

    // Hands the id back so that a step can create, record and use it in one expression.
    QString remember(const std::string &name, QString id)
    {
        ids[name] = id;
        return id;
    }
    // Files the session's id and its credential under one name. The id is for looking the session
    // up or deleting it, the credential for acting as its user.
    QString signIn(const std::string &name, const QString &email, const QString &password)
    {
        const server::NewSession session = service.createEmailSession(email, password, u"10.1.2.3"_s);
        remember(name, QString::fromStdString(session.session["$id"].get<std::string>()));
        credentials[name] = session.credential;
        return session.credential;
    }
    // at() throws for a name that never signed in. That is not an ApiError, so a mistyped name
    // breaks the test instead of being recorded as an answer.
    server::Caller caller(const std::string &session) const { return service.authenticate(credentials.at(session)); }
};

// Gives a missing user a text of its own, so that finding nobody is an answer that can be compared
// like the others.
Json userJson(const std::optional<server::User> &user)
{
    return user ? AccountService::accountJson(*user) : Json("none");
}

// Writes a membership as [team, user, [roles]] and keeps the order in which the service returned
// them, so a different sort order in one store shows up as a difference.
Json membershipsJson(const std::vector<server::Membership> &memberships)
{
    Json list = Json::array();
    for (const server::Membership &membership : memberships)
        list.push_back({membership.teamId.toStdString(), membership.userId.toStdString(), toJson(membership.roles)});
    return list;
}

Json callerJson(const server::Caller &caller)
{
    // Covers unknown, trimmed and deleted sessions alike: for the caller they all end in being a
    // guest.
    if (caller.isGuest())
        return "guest";
    return {{"user", userJson(caller.user)},
            {"session", caller.sessionId.toStdString()},
            {"memberships", membershipsJson(caller.memberships)}};
}

// One operation of the service, or a few that belong together; its answer is the service's JSON.
struct AccountStep
{
    const char *name;
    // A plain function pointer, so the lambdas cannot capture; whatever a step needs from an
    // earlier one has to go through Accounts.
    Json (*run)(Accounts &);
    const char *holds; // a piece of the answer's text (its ids written as <name>)
};

// Steps run from top to bottom on one set of accounts. Moving or removing one can break later
// ones, which rely on its users, sessions and passwords.
const AccountStep kSteps[] = {
    {"CreateUserFoldsTheEmail",
     [](Accounts &a) {
         // The address is given with blanks around it and capitals. Later steps sign in with the
         // plain lower-case form, which works only if it was trimmed and folded when stored.
         const QString id = a.remember("owner",
                                       a.service.createUser(u" Inhaber@Example.com "_s, u"geheim-123"_s, u"Ina"_s));
         return userJson(a.service.userById(id));
     },
     R"("$id":"<owner>")"},
    {"DuplicateEmailInOtherCaseRefused",
     [](Accounts &a) { return toJson(a.service.createUser(u"INHABER@example.COM"_s, u"anders-123"_s, u"X"_s)); },
     "409 user_already_exists"},
    {"UmlautEmailFoldedAndFound",
     [](Accounts &a) {
         // Ö and Ä are outside ASCII, where SQLite's built-in lower() and NOCASE do nothing. The
         // lookup uses yet another mix of cases, so both the stored and the searched address need
         // full Unicode folding.
         a.remember("joerg", a.service.createUser(u"JÖRG.Ärger@Beispiel.de"_s, u"werkbank-1"_s, u"Jörg Ärger"_s));
         return userJson(a.service.userByEmail(u"jörg.ärger@BEISPIEL.DE"_s));
     },
     R"("email":"jörg.ärger@beispiel.de")"},
    {"UmlautDuplicateRefused",
     [](Accounts &a) { return toJson(a.service.createUser(u"jörg.ärger@beispiel.de"_s, u"werkbank-2"_s, u"J"_s)); },
     "409 user_already_exists"},
    {"UnknownEmailFindsNobody", [](Accounts &a) { return userJson(a.service.userByEmail(u"niemand@example.com"_s)); },
     R"("none")"},
    {"MembershipsAndRoles",
     [](Accounts &a) {
         // Builds the teams that most later steps use: the owner, joerg and kai in the first,
         // joerg alone in the second. Being in two teams matters for joerg, as the removal steps
         // take the memberships away one at a time.
         const QString team = a.remember("team", a.service.createTeam(u"Handy Ecke"_s));
         const QString other = a.remember("other", a.service.createTeam(u"Zweiter Laden"_s));
         const QString kai = a.remember("kai", a.service.createUser(u"kai@example.com"_s, u"werkbank-3"_s, u"Kai"_s));
         a.remember("m1", a.service.addMembership(team, a.ids["owner"], {u"admin"_s}));
         a.remember("m2", a.service.addMembership(team, a.ids["joerg"], {}));
         a.remember("m3", a.service.addMembership(team, kai, {u"owner"_s, u"staff"_s}));
         a.remember("m4", a.service.addMembership(other, a.ids["joerg"], {}));
         return Json{{"joerg", membershipsJson(a.service.membershipsOf(a.ids["joerg"]))},
                     {"team", membershipsJson(a.service.membershipsOfTeam(team))}};
     },
     R"(["<team>","<kai>",["owner","staff"]])"},
    {"SessionsOverTheLimitTrimmedOldestFirst",
     [](Accounts &a) {
         Json kept = Json::array();
         // Twelve sign-ins against a limit of ten, so s1 and s2 must be gone and s3 to s12 remain.
         // They are all made at the same fixed instant, so a time stamp alone cannot tell which is
         // oldest.
         for (int i = 1; i <= 12; ++i)
             a.signIn("s" + std::to_string(i), u"inhaber@example.com"_s, u"geheim-123"_s);
         for (int i = 1; i <= 12; ++i)
             kept.push_back(a.service.sessionJson(a.ids["s" + std::to_string(i)]).has_value());
         return Json{{"kept", kept}, {"last", *a.service.sessionJson(a.ids["s12"])}};
     },
     R"("kept":[false,false,true,true,true,true,true,true,true,true,true,true])"},
    {"SessionByCredential", [](Accounts &a) { return callerJson(a.caller("s12")); },
     R"("session":"<s12>","memberships":[["<team>","<owner>",["admin"]]])"},
    {"TrimmedSessionIsAGuest", [](Accounts &a) { return callerJson(a.caller("s1")); }, R"("guest")"},
    {"WrongPasswordRefused",
     [](Accounts &a) { return a.service.createEmailSession(u"inhaber@example.com"_s, u"falsch-123"_s, {}).session; },
     "401 user_invalid_credentials"},
    {"TeamsOfTheCaller",
     [](Accounts &a) {
         // Signs in with a different spelling of the address. The session stays open over several
         // steps, which use it to see changes without a new sign-in.
         a.signIn("joergSession", u"Jörg.Ärger@beispiel.de"_s, u"werkbank-1"_s);
         return a.service.teamsJson(a.caller("joergSession"));
     },
     R"("name":"Handy Ecke","total":3,"prefs":{})"},
    {"MemberPageWithLimitAndOffset",
     [](Accounts &a) {
         // With three members, limit 2 and offset 1 ask for the second and third. Offset 5 lies
         // past the end, which is no error: the list is empty and the total still says 3.
         const server::Caller owner = a.caller("s12");
         return Json{{"page", a.service.membershipsJson(owner, a.ids["team"], 2, 1)},
                     {"past", a.service.membershipsJson(owner, a.ids["team"], 25, 5)}};
     },
     R"("past":{"total":3,"memberships":[]})"},
    {"MemberPageOfAForeignTeamRefused",
     [](Accounts &a) { return a.service.membershipsJson(a.caller("s12"), a.ids["other"], 25, 0); },
     "404 team_not_found"},
    {"RolesChangedShowAtOnce",
     [](Accounts &a) {
         // The session was opened before this change, so its caller has to pick up the new role
         // without signing in again.
         a.service.setMembershipRoles(a.ids["team"], a.ids["joerg"], {u"admin"_s});
         return callerJson(a.caller("joergSession"));
     },
     R"(["<team>","<joerg>",["admin"]])"},
    {"NewPasswordEndsSessions",
     [](Accounts &a) {
         // An unknown address is reported by false and not by an error. For the known one the old
         // session must be gone from the store too, not just refused; later steps can therefore no
         // longer use s12.
         const bool changed = a.service.setPassword(u"INHABER@example.com"_s, u"neues-pass-2"_s);
         const bool unknown = a.service.setPassword(u"niemand@example.com"_s, u"neues-pass-2"_s);
         return Json{{"changed", changed},
                     {"unknown", unknown},
                     {"old", callerJson(a.caller("s12"))},
                     {"kept", a.service.sessionJson(a.ids["s12"]).has_value()}};
     },
     R"({"changed":true,"unknown":false,"old":"guest","kept":false})"},
    {"UpdateToATakenEmailRefused",
     [](Accounts &a) {
         // The address belongs to joerg, so the call throws and the text below is not reached. The
         // next step signs in with kai's old address and password, which shows that the refused
         // update changed neither.
         a.service.updateAccount(a.ids["kai"], u"jörg.ärger@beispiel.de"_s, u"Kai"_s, {});
         return Json("updated");
     },
     "409 user_already_exists"},
    {"UpdateWithPasswordEndsSessions",
     [](Accounts &a) {
         // Opens a session before the update and one after it, with the new address and password.
         // The first must end and the second must work.
         a.signIn("kaiSession", u"kai@example.com"_s, u"werkbank-3"_s);
         a.service.updateAccount(a.ids["kai"], u"kai.neu@example.com"_s, u"Kai Neu"_s, u"werkbank-4"_s);
         a.signIn("kaiAgain", u"kai.neu@example.com"_s, u"werkbank-4"_s);
         return Json{{"old", callerJson(a.caller("kaiSession"))}, {"new", callerJson(a.caller("kaiAgain"))}};
     },
     R"("old":"guest")"},
    {"ApiKeyBySecret",
     [](Accounts &a) {
         // The name comes back without its blanks. The wrong secret is the right one with one
         // character added, so a comparison of the beginning only would be caught.
         const AccountService::NewKey key = a.service.createApiKey(u" web "_s, {u"execution.write"_s});
         a.remember("key", key.id);
         const auto holder = a.service.keyHolder(key.secret);
         const auto wrong = a.service.keyHolder(key.secret + u'0');
         return Json{{"holder",
                      holder
                          ? Json::array({holder->id.toStdString(), holder->name.toStdString(), toJson(holder->scopes)})
                          : Json("none")},
                     {"wrong", wrong.has_value()}};
     },
     R"({"holder":["<key>","web",["execution.write"]],"wrong":false})"},
    {"RemovingOneOfTwoMembershipsKeepsTheAccount",
     [](Accounts &a) {
         // The second team remains, so the account and its open session must survive with just
         // that membership.
         a.service.removeMembership(a.ids["team"], a.ids["joerg"]);
         return callerJson(a.caller("joergSession"));
     },
     R"("memberships":[["<other>","<joerg>",[]]])"},
    {"RemovingTheLastMembershipDeletesTheAccount",
     [](Accounts &a) {
         // Takes away the last membership, which deletes the user and ends the session with it.
         a.service.removeMembership(a.ids["other"], a.ids["joerg"]);
         const Json gone{{"byId", userJson(a.service.userById(a.ids["joerg"]))},
                         {"session", callerJson(a.caller("joergSession"))}};
         // The address is free again.
         a.remember("joerg2", a.service.createUser(u"jörg.ärger@beispiel.de"_s, u"werkbank-5"_s, u"Jörg"_s));
         return Json{{"gone", gone}, {"again", userJson(a.service.userByEmail(u"jörg.ärger@beispiel.de"_s))}};
     },
     R"("gone":{"byId":"none","session":"guest"})"},
    {"DeleteSession",
     [](Accounts &a) {
         // The caller is asked first and the stored session second, so both the kept state and the
         // table must have forgotten it. The following step deletes the same session again and
         // counts on it being gone.
         a.service.deleteSession(a.ids["kaiAgain"]);
         return Json{{"caller", callerJson(a.caller("kaiAgain"))},
                     {"stored", a.service.sessionJson(a.ids["kaiAgain"]).has_value()}};
     },
     R"({"caller":"guest","stored":false})"},
    {"DeleteSessionAgainRefused",
     [](Accounts &a) {
         a.service.deleteSession(a.ids["kaiAgain"]);
         return Json("deleted");
     },
     "404 user_session_not_found"},
};

// The answer's text with every id the run made written as <name>, so two runs can be compared.
std::string named(const Accounts &accounts, std::string text)
{
    // Ids must not be empty, as an empty text is found at the same place again and again. The
    // search goes on from the start of the replacement, so a name must not contain its own id
    // either.
    for (const auto &[name, id] : accounts.ids) {
        const std::string value = id.toStdString();
        for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at))
            text.replace(at, value.size(), '<' + name + '>');
    }
    return text;
}

// Every step's answer (or refusal) on one service, at one fixed instant.
std::vector<std::string> answersOf(AccountService &service)
{
    // Stops the clock for as long as this function runs. Both services then stamp the same time
    // into their answers, which would otherwise differ between the two runs.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    service.createTables();
    Accounts accounts{service, {}, {}};
    std::vector<std::string> answers;
    for (const AccountStep &step : kSteps) {
        std::string text;
        try {
            text = dumpJson(step.run(accounts)).toStdString();
        } catch (const server::ApiError &error) {
            // A refusal becomes text such as "409 user_already_exists" and is compared like any
            // answer. Other exceptions are not caught and fail the test.
            text = std::to_string(error.code()) + ' ' + error.type().toStdString();
        }
        // Replaced only after the step has run, so ids recorded by this very step, or before it
        // was refused, are covered.
        answers.push_back(named(accounts, text));
    }
    return answers;
}

class AccountStoreTest : public PostgresTest
{
protected:
    // A server's own connection and accounts on the test's database.
    struct Server
    {
        // Creates the tables every time, so the second server on a database must cope with tables
        // that are already there.
        explicit Server(const QString &uri)
            : db(uri)
            , accounts(std::make_unique<PgAccountStore>(db))
        {
            accounts.createTables();
        }
        // Declared before the accounts, which are built on it: members are made in this order and
        // destroyed in reverse, so the store goes before its connection.
        PgDatabase db;
        AccountService accounts;
    };
};

TEST_F(AccountStoreTest, EveryOperationAnswersAsOnSqlite)
{
    // Comes first so that it is destroyed last: the database file is closed before its folder is
    // deleted.
    QTemporaryDir folder;
    server::SqliteDatabase sqliteDb(folder.filePath(u"store.db"_s));
    AccountService sqlite(sqliteDb);
    PgDatabase postgresDb(m_uri);
    AccountService postgres(std::make_unique<PgAccountStore>(postgresDb));

    const std::vector<std::string> expected = answersOf(sqlite);
    const std::vector<std::string> answers = answersOf(postgres);
    // Must hold before the loop, which uses the same index for both lists and for the steps.
    ASSERT_EQ(answers.size(), std::size(kSteps));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(kSteps[i].name);
        EXPECT_EQ(answers[i], expected[i]);
        // Equal answers could both be wrong, so the expected piece is looked for as well. Checking
        // the SQLite side is enough, since the line above ties the other to it.
        EXPECT_NE(expected[i].find(kSteps[i].holds), std::string::npos) << expected[i];
    }
}

// What one server changes, the other's kept callers show with the next request.
TEST_F(AccountStoreTest, ASecondServerSeesSessionsAndTheirEnd)
{
    Server first(m_uri);
    Server second(m_uri);
    const QString userId = first.accounts.createUser(u"inhaber@example.com"_s, u"geheim-123"_s, u"Ina"_s);
    const QString teamId = first.accounts.createTeam(u"Handy Ecke"_s);
    first.accounts.addMembership(teamId, userId, {});
    // Each server opens one session for the same user, and each is later asked about the session
    // the other one made.
    const server::NewSession session = first.accounts.createEmailSession(u"inhaber@example.com"_s, u"geheim-123"_s, {});
    const server::NewSession other = second.accounts.createEmailSession(u"inhaber@example.com"_s, u"geheim-123"_s, {});

    // The second round repeats the same question, so an answer from a kept caller is tested as
    // well as the first one read from the database.
    for (int request = 0; request < 2; ++request) {
        const server::Caller caller = second.accounts.authenticate(session.credential);
        ASSERT_TRUE(caller.user) << "request " << request;
        EXPECT_EQ(caller.user->id, userId);
        EXPECT_TRUE(caller.isMemberOf(teamId));
        EXPECT_FALSE(caller.hasRole(teamId, u"admin"_s));
    }
    // Lets the first server meet the other session while it is still valid. The last check needs
    // this: only a server that already knows the caller can wrongly keep it.
    ASSERT_FALSE(first.accounts.authenticate(other.credential).isGuest());

    // Taken before the change, so that the comparison shows the second server noticing something
    // the first one did.
    const quint64 generation = second.accounts.callerGeneration();
    first.accounts.setMembershipRoles(teamId, userId, {u"admin"_s});
    EXPECT_NE(second.accounts.callerGeneration(), generation) << "a realtime socket asks again";
    EXPECT_TRUE(second.accounts.authenticate(session.credential).hasRole(teamId, u"admin"_s));

    first.accounts.deleteSession(QString::fromStdString(session.session["$id"].get<std::string>()));
    EXPECT_TRUE(second.accounts.authenticate(session.credential).isGuest()) << "the kept caller did not outlive it";
    EXPECT_FALSE(second.accounts.authenticate(other.credential).isGuest()) << "the other session stays";

    second.accounts.setPassword(u"inhaber@example.com"_s, u"neues-pass-2"_s);
    EXPECT_TRUE(first.accounts.authenticate(other.credential).isGuest()) << "the new password ended it";
}

// Servers starting and writing at the same instant give the answers of one: the tables are made once, each address
// is taken once, and a user's sessions stay within the limit, the newest kept.
TEST_F(AccountStoreTest, RacingServersGiveTheAnswersOfOne)
{
    constexpr int kUsers = 60;
    constexpr int kSessionsEach = 100;
    constexpr int kKept = 10;
    PgDatabase setup(m_uri);
    // Runs the given work on two threads, each with a connection and a store of its own, like two
    // separate servers.
    const auto race = [&](auto work) {
        std::atomic<int> ready = 0;
        // An exception leaving a std::thread would end the whole program, so its text is kept and
        // checked after the join. Each thread writes its own entry, so no lock is needed.
        std::vector<std::string> failures(2);
        std::vector<std::thread> servers;
        for (int server = 0; server < 2; ++server) {
            servers.emplace_back([&, server] {
                try {
                    PgDatabase db(m_uri);
                    PgAccountStore store(db);
                    ++ready;
                    // Waits without sleeping until both connections stand, so the work starts as
                    // close to the same moment as possible.
                    while (ready < 2) { }
                    work(db, store, server);
                } catch (const std::exception &error) {
                    failures[std::size_t(server)] = error.what();
                }
            });
        }
        for (std::thread &server : servers)
            server.join();
        EXPECT_EQ(failures, std::vector<std::string>(2));
    };

    // One list per server and not one shared list: a vector<bool> packs its values into common
    // bytes, so two threads writing neighbouring entries of one list would disturb each other.
    std::vector<std::vector<bool>> taken(2, std::vector<bool>(kUsers));
    race([&](PgDatabase &, PgAccountStore &store, int server) {
        store.createTables(); // both servers start at once
        for (int i = 0; i < kUsers; ++i) {
            const QString stamp = u"2026-03-01T12:00:00.000+00:00"_s;
            const server::User user{QStringLiteral("u%1-%2").arg(server).arg(i),
                                    QStringLiteral("n%1@example.com").arg(i),
                                    u"N"_s,
                                    Json::object(),
                                    stamp,
                                    stamp,
                                    stamp,
                                    stamp};
            taken[std::size_t(server)][std::size_t(i)] = store.insertUser(user, u"hash"_s);
        }
    });
    // Different results mean that exactly one server got the address. Two successes or two
    // failures would both be equal and fail here.
    for (int i = 0; i < kUsers; ++i)
        EXPECT_NE(taken[0][std::size_t(i)], taken[1][std::size_t(i)]) << "address " << i << " taken once";

    // Each server counts what every committed state holds, as far as it sees it between its writes.
    std::atomic<qint64> most = 0;
    race([&](PgDatabase &db, PgAccountStore &store, int server) {
        for (int i = 0; i < kSessionsEach; ++i) {
            // Both servers insert for the same user, so each one's trimming to the limit meets the
            // other's new rows.
            store.insertSession(
                {QStringLiteral("s%1-%2").arg(server).arg(i), u"u0-0"_s, u"h"_s, 1, u"e"_s, {}, u"c"_s, {}}, kKept);
            const qint64 count = db.query("SELECT count(*) FROM sessions WHERE user_id = 'u0-0'").integer(0, 0);
            // Raises the shared maximum without a lock. If the other thread changed it meanwhile,
            // the exchange fails and loads the new value into seen, and the loop tries again only
            // while count is still larger.
            for (qint64 seen = most; count > seen && !most.compare_exchange_weak(seen, count);) { }
        }
    });
    // Must be exactly the limit: 11 would mean that a state with too many sessions was visible,
    // and less than 10 that too many were removed.
    EXPECT_EQ(most, kKept);
    const server::PgResult kept = setup.query("SELECT count(*), min(seq) FROM sessions WHERE user_id = 'u0-0'");
    const server::PgResult newest = setup.query(
        "SELECT min(seq) FROM (SELECT seq FROM sessions ORDER BY seq DESC LIMIT $1) s", {qint64(kKept)});
    EXPECT_EQ(kept.integer(0, 0), kKept);
    EXPECT_EQ(kept.integer(0, 1), newest.integer(0, 0)) << "the newest are kept";
}

} // namespace
} // namespace corvalind::testing
