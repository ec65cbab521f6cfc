// What a user reads when a repository fails: per state-holder family, each failure type a repository
// raises against the state's German message. Repositories are stand-ins that fail on purpose; the real
// ones are exercised against the local server by the other suites.

#include "bloc/testing/bloc_recorder.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/authentication/blocs/sign_in_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/common/failures.h"
#include "repositories/statistics_repository/statistics_repo.h"
#include "repositories/store_repository/store_repo.h"
#include "repositories/user_repository/user_repo.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

using Failure = std::function<void()>;

// Overrides that only call this contain no co_return, so they are plain functions rather than
// coroutines and throw at the call itself, before a task exists. [[noreturn]] lets them leave out
// a return value.
[[noreturn]] void unused() { throw std::logic_error("not used by these state holders"); }

// Runs `failure` when set; the operations of the fakes call it before answering.
void failIfSet(const Failure &failure)
{
    // Calling an empty std::function would throw std::bad_function_call, so a hook left unset has
    // to mean "succeed".
    if (failure)
        failure();
}

// The Failure members and noStore steer the answers and all start out harmless, so a case sets
// just the one fault it is about. Calls outside the tested paths end in unused(), which turns an
// unexpected call into a visible exception instead of a made-up answer.
class FakeStoreRepository : public StoreRepository
{
public:
    Failure storeFails;
    Failure storeByIdFails;
    Failure workersFail;
    bool noStore = false;

    QCoro::Task<std::optional<Store>> getCurrentStore() override
    {
        // Runs inside the coroutine, so the exception is kept in the task and surfaces where the
        // caller awaits it. It comes before the noStore check: with both set, the exception wins.
        failIfSet(storeFails);
        if (noStore)
            co_return std::nullopt;
        Store store;
        store.id = u"store-1"_s;
        store.teamID = u"team-1"_s;
        co_return store;
    }
    // Echoes the requested id, so asking for "store-9" yields a store with that id.
    QCoro::Task<Store> getStoreById(QString id) override
    {
        failIfSet(storeByIdFails);
        Store store;
        store.id = id;
        co_return store;
    }
    // An empty list is a successful answer here; a failing staff call has to be arranged through
    // workersFail.
    QCoro::Task<QList<Worker>> listWorkers(QString) override
    {
        failIfSet(workersFail);
        co_return QList<Worker>{};
    }
    // The overrides from here to leaveStore() answer at once instead of throwing, so a call to
    // them adds no failure of its own to the state or the log.
    QCoro::Task<void> loadProfilePics(Store) override { co_return; }
    QCoro::Task<void> checkoutVersion(QString) override { co_return; }
    QCoro::Task<std::optional<AvailableVersion>> getMostCurrentVersion() override { co_return std::nullopt; }
    StoreStream *store() override { return nullptr; }
    void cancelSubscription() override { }
    void leaveStore() override { }

    QCoro::Task<std::optional<QByteArray>> getStoreLogo(std::optional<QString>) override { unused(); }
    QCoro::Task<std::optional<QByteArray>> getLetterPaper(std::optional<QString>) override { unused(); }
    QCoro::Task<void> updateProfilePictures(QStringList) override { unused(); }
    QCoro::Task<void> updateLetterAndLogo(Store, std::optional<QByteArray>, std::optional<QByteArray>,
                                          std::optional<bool>, std::optional<bool>) override
    {
        unused();
    }
    QCoro::Task<void> updateStoreData(Store) override { unused(); }
    QCoro::Task<void> updateKioskMode(Store) override { unused(); }
    QCoro::Task<void> updateExtraFields(QList<ExtraField>) override { unused(); }
    QCoro::Task<void> updateChecklist(Store) override { unused(); }
    QCoro::Task<void> updateFooter(Store) override { unused(); }
    QCoro::Task<void> updateMaintenances(Store) override { unused(); }
    QCoro::Task<void> updateKvaInfo(Store) override { unused(); }
    QCoro::Task<void> updateInvoiceText(Store) override { unused(); }
    QCoro::Task<void> updateStyles(Store) override { unused(); }
    QCoro::Task<void> updateSMTPData(std::optional<CustomSMTP>) override { unused(); }
    QCoro::Task<void> updateEmailTemplates(Store, QList<EmailTemplate>) override { unused(); }
    QCoro::Task<StoreNumbers> getNumbers() override { unused(); }
    QCoro::Task<void> updateNumbers(qint64, qint64, qint64, qint64, bool) override { unused(); }
    QCoro::Task<std::optional<QString>> allowDisableStoragePlaces() override { unused(); }
};

// Only loadStatisticDocument can be made to fail; it ignores the category and otherwise hands back
// a default-constructed document.
class FakeStatisticsRepository : public StatisticsRepository
{
public:
    Failure loadFails;

    QCoro::Task<StatisticDocument> loadStatisticDocument(std::optional<StatisticsCategory>) override
    {
        failIfSet(loadFails);
        co_return StatisticDocument{};
    }
    StatisticsStream *statistics() override { return nullptr; }
    void cancelSubscription() override { }

    QCoro::Task<void> setStatisticsValue(StatisticsCategory, Json) override { unused(); }
    QCoro::Task<void> incrementStatisticsValue(StatisticsCategory, qint64, std::optional<QDate>) override { unused(); }
    QCoro::Task<void> decrementStatisticsValue(StatisticsCategory, std::optional<QDate>) override { unused(); }
    QCoro::Task<void> incrementDoubleStatisticsValue(StatisticsCategory, double, std::optional<QDate>) override
    {
        unused();
    }
    QCoro::Task<void> decrementDoubleStatisticsValue(StatisticsCategory, double) override { unused(); }
    QCoro::Task<void> incrementStatisticsKeyValue(StatisticsCategory, QString) override { unused(); }
    QCoro::Task<void> recalculateStatistics(StatisticsCategory) override { unused(); }
    QCoro::Task<QList<qint64>> getMonthlyCountsOfCollection(StatisticsCategory) override { unused(); }
};

// Serves both the session check and the sign-in tests. Signing in and reading the account fail
// independently, so a case can let signIn succeed and still have no account afterwards.
class FakeUserRepository : public UserRepository
{
public:
    Failure signInFails;
    Failure currentUserFails;
    bool noAccount = false;

    QCoro::Task<void> signIn(QString, QString) override
    {
        failIfSet(signInFails);
        co_return;
    }
    // Has three outcomes: currentUserFails throws, noAccount gives an empty optional without any
    // exception, and otherwise a minimal account with just an id comes back.
    QCoro::Task<std::optional<Json>> getCurrentUser() override
    {
        failIfSet(currentUserFails);
        if (noAccount)
            co_return std::nullopt;
        co_return Json{{"$id", "user-1"}};
    }
    QCoro::Task<void> logOut() override { co_return; }
    UserStream *user() override { return nullptr; }
    void cancelSubscription() override { }

    QCoro::Task<MyUser> getCurrentMyUser() override { unused(); }
    QCoro::Task<MyUser> requireCurrentMyUser() override { unused(); }
    QCoro::Task<QString> getUserTeamID() override { unused(); }
};

// A function-local static gives the capture-free logger lambda and the checks one shared list. It
// outlives a single test, which is why SetUp empties it.
QStringList &logged()
{
    static QStringList entries;
    return entries;
}

// The detail every failure below carries: it must reach the log and never the state.
const QString kDetail = u"Detail 17"_s;

// Base for the three tables below: it records the bloc error log for the duration of one test and
// offers the shared checks. Case is the row type that GetParam() returns.
template <typename Case>
class FailureTable : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // Entries of an earlier test would otherwise satisfy the check for a non-empty log, and
        // last() could then read a line this test did not write.
        logged().clear();
        setBlocErrorLogger([](const QString &entry) { logged() << entry; });
    }
    // Takes the recording lambda out again, so that errors logged after this test do not land in
    // the list.
    void TearDown() override { setBlocErrorLogger(nullptr); }

    template <typename BlocT>
    void settle(const std::shared_ptr<BlocT> &bloc)
    {
        // The event is handled asynchronously, so the state is only worth reading once the bloc is
        // idle. ASSERT_TRUE returns from settle() alone: on a timeout close() is skipped, the test
        // is marked failed and its body still runs on.
        ASSERT_TRUE(waitForIdle(bloc));
        bloc->close();
    }

    // The German text in the state, and the failure's detail in the log only.
    void expectShownAndLogged(const std::optional<QString> &shown, const std::optional<QString> &expected,
                              const QString &logPrefix, bool detailInLog = true)
    {
        // Compares optionals, so an absent message and an empty string count as different: a case
        // expecting std::nullopt requires that the state holds no message at all.
        EXPECT_EQ(shown, expected);
        // UserMessage texts are meant for the user and carry the detail on purpose, as in "Store
        // gesperrt (Detail 17)", so rows expecting the detail are exempt from this check.
        if (shown && !expected->contains(kDetail)) {
            EXPECT_FALSE(shown->contains(kDetail)) << "raw failure text reached the user";
        }
        // Has to be an ASSERT, because last() must not be called on an empty list.
        ASSERT_FALSE(logged().isEmpty());
        EXPECT_TRUE(logged().last().startsWith(logPrefix)) << logged().last().toStdString();
        // Works in both directions: with detailInLog false, a detail that does turn up in the log
        // fails the test as well.
        EXPECT_EQ(logged().last().contains(kDetail), detailInLog) << "the detail goes to the log";
    }
};

// Supplies the last part of the test name, for example
// Store/StoreFailure.ShowsTheGermanText/store_missing. GoogleTest accepts only letters, digits and
// underscores here, and names must be unique within a table.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// --- The store state ---------------------------------------------------------------------------------

enum class StoreStep { getStore, loadWorkersWithoutStore, loadStatistics, getStoreById };

struct StoreCase
{
    const char *name;
    StoreStep step;
    // Receives the fresh fakes before the bloc is built, and sets the hook or flag for the one
    // fault under test.
    std::function<void(FakeStoreRepository &, FakeStatisticsRepository &)> arrange;
    QString message;
    // Compared with the start of the last log entry only, so it tells which operation reported the
    // failure while the rest of the line stays open.
    QString logPrefix;
    bool detailInLog = true; // false where the state holder itself found the fault
};

using StoreFailure = FailureTable<StoreCase>;

TEST_P(StoreFailure, ShowsTheGermanText)
{
    const StoreCase &c = GetParam();
    auto store = std::make_shared<FakeStoreRepository>();
    auto statistics = std::make_shared<FakeStatisticsRepository>();
    c.arrange(*store, *statistics);
    auto bloc = std::make_shared<StoreBloc>(statistics, store);
    switch (c.step) {
    // Also used by the rows that set workersFail: they expect the staff texts after GetStore, so
    // this event has to go on to load the workers once the store has been answered.
    case StoreStep::getStore:
        bloc->add(store::GetStore{});
        break;
    // Sent to a new bloc that has not loaded a store. No fake throws in this case, hence no detail
    // is expected in the log.
    case StoreStep::loadWorkersWithoutStore:
        bloc->add(store::LoadWorkers{});
        break;
    case StoreStep::loadStatistics:
        bloc->add(store::LoadStoreStatistics{});
        break;
    case StoreStep::getStoreById:
        bloc->add(store::GetStoreExternalUser{u"store-9"_s});
        break;
    }
    settle(bloc);
    EXPECT_EQ(bloc->state().status, StoreStatus::failure);
    expectShownAndLogged(bloc->state().message, c.message, c.logPrefix, c.detailInLog);
}

// Log prefixes, not user texts; the trailing space belongs to the comparison.
const QString kLoadStore = u"Fehler beim Laden des Stores "_s;
const QString kLoadWorkers = u"error loading workers "_s;
const QString kLoadStatistics = u"Fehler beim Laden der Statistiken "_s;

// Exceptions built on std::runtime_error spell "Detail 17" out, as do the expected UserMessage
// texts, so a change to kDetail has to be repeated in those literals.
INSTANTIATE_TEST_SUITE_P(
    Store, StoreFailure,
    ::testing::Values(
        // The staff function's empty answer: the one failure with a text of its own.
        StoreCase{"workers_empty_answer", StoreStep::getStore,
                  [](auto &store, auto &) { store.workersFail = [] { throw EmptyAnswer(u"no body, "_s + kDetail); }; },
                  store_texts::kEmptyWorkerAnswer, kLoadWorkers},
        StoreCase{"workers_user_message", StoreStep::getStore,
                  [](auto &store, auto &) {
                      store.workersFail = [] { throw UserMessage(u"Mitarbeiter gesperrt ("_s + kDetail + u")"_s); };
                  },
                  u"Mitarbeiter gesperrt (Detail 17)"_s, kLoadWorkers},
        StoreCase{"workers_unauthorised", StoreStep::getStore,
                  [](auto &store, auto &) { store.workersFail = [] { throw Unauthorised(u"401 "_s + kDetail); }; },
                  store_texts::kWorkersNotLoaded, kLoadWorkers},
        StoreCase{
            "workers_anything_else", StoreStep::getStore,
            [](auto &store, auto &) { store.workersFail = [] { throw std::runtime_error("HTTP 500, Detail 17"); }; },
            store_texts::kWorkersNotLoaded, kLoadWorkers},
        StoreCase{"workers_without_a_store", StoreStep::loadWorkersWithoutStore, [](auto &, auto &) {},
                  store_texts::kNoStore, kLoadWorkers, false},
        // A busy server (503) is named as such: trying again shortly may go through.
        StoreCase{"workers_server_busy", StoreStep::getStore,
                  [](auto &store, auto &) { store.workersFail = [] { throw ServerBusy(u"503 "_s + kDetail); }; },
                  serverBusyText(), kLoadWorkers},
        StoreCase{"store_missing", StoreStep::getStore, [](auto &store, auto &) { store.noStore = true; },
                  store_texts::kNotLoaded, kLoadStore, false},
        StoreCase{"store_user_message", StoreStep::getStore,
                  [](auto &store, auto &) {
                      store.storeFails = [] { throw UserMessage(u"Store gesperrt ("_s + kDetail + u")"_s); };
                  },
                  u"Store gesperrt (Detail 17)"_s, kLoadStore},
        StoreCase{
            "store_anything_else", StoreStep::getStore,
            [](auto &store, auto &) { store.storeFails = [] { throw std::runtime_error("timeout, Detail 17"); }; },
            store_texts::kNotLoaded, kLoadStore},
        StoreCase{"other_store_not_found", StoreStep::getStoreById,
                  [](auto &store, auto &) { store.storeByIdFails = [] { throw NotFoundError(u"404 "_s + kDetail); }; },
                  store_texts::kNotFound, kLoadStore},
        StoreCase{"statistics_user_message", StoreStep::loadStatistics,
                  [](auto &, auto &statistics) {
                      // Statistics wrap the user message instead of showing it alone: "Keine
                      // Statistik (Detail 17)" ends up inside the brackets after "Fehler beim
                      // Laden der Statistiken", which explains the doubled closing bracket.
                      statistics.loadFails = [] { throw UserMessage(u"Keine Statistik ("_s + kDetail + u")"_s); };
                  },
                  u"Fehler beim Laden der Statistiken (Keine Statistik (Detail 17))"_s, kLoadStatistics},
        StoreCase{"statistics_anything_else", StoreStep::loadStatistics,
                  [](auto &, auto &statistics) {
                      // The 503 stands only in the text of a general exception. The type is not
                      // ServerBusy, so the plain statistics message is expected rather than the
                      // busy one.
                      statistics.loadFails = [] { throw std::runtime_error("HTTP 503, Detail 17"); };
                  },
                  u"Fehler beim Laden der Statistiken"_s, kLoadStatistics}),
    caseName<StoreCase>);

// --- The sign-in state at start -----------------------------------------------------------------------

struct AuthenticationCase
{
    const char *name;
    Failure fail;
    AuthenticationStatus status;
    // std::nullopt means the state must carry no message, as for a session that simply counts as
    // signed out.
    std::optional<QString> message;
};

using AuthenticationFailure = FailureTable<AuthenticationCase>;

// The failure comes from getCurrentUser() during the start event. Even the signed-out case must
// leave a log entry with the detail, since the log check runs for all rows.
TEST_P(AuthenticationFailure, DecidesByTheFailuresType)
{
    const AuthenticationCase &c = GetParam();
    auto users = std::make_shared<FakeUserRepository>();
    users->currentUserFails = c.fail;
    auto bloc = std::make_shared<AuthenticationBloc>(users);
    bloc->add(authentication::AuthenticationStarted{});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, c.status);
    expectShownAndLogged(bloc->state().message, c.message, u"Fehler beim Login "_s);
}

INSTANTIATE_TEST_SUITE_P(
    Authentication, AuthenticationFailure,
    ::testing::Values(
        // A session the backend no longer knows is "signed out", not a failure to start.
        AuthenticationCase{"unauthorised", [] { throw Unauthorised(u"session gone, "_s + kDetail); },
                           AuthenticationStatus::unauthenticated, std::nullopt},
        // "401" in some other failure's text no longer decides anything.
        AuthenticationCase{"text_with_401", [] { throw std::runtime_error("proxy said 401, Detail 17"); },
                           AuthenticationStatus::error, authentication_texts::kSessionNotChecked},
        AuthenticationCase{"not_found", [] { throw NotFoundError(u"no account, "_s + kDetail); },
                           AuthenticationStatus::error, authentication_texts::kSessionNotChecked},
        AuthenticationCase{"user_message", [] { throw UserMessage(u"Konto gesperrt ("_s + kDetail + u")"_s); },
                           AuthenticationStatus::error, u"Konto gesperrt (Detail 17)"_s}),
    caseName<AuthenticationCase>);

// --- Signing in ------------------------------------------------------------------------------------------

struct SignInCase
{
    const char *name;
    std::function<void(FakeUserRepository &)> arrange;
    QString message;
    // Has no default, unlike in StoreCase, so the rows below state it themselves.
    bool detailInLog;
};

using SignInFailure = FailureTable<SignInCase>;

// Both blocs share one fake user repository. The test sends an event only to the sign-in bloc, and
// the fake ignores the credentials, so the outcome depends on the arranged failure alone.
TEST_P(SignInFailure, ShowsTheGermanText)
{
    const SignInCase &c = GetParam();
    auto users = std::make_shared<FakeUserRepository>();
    c.arrange(*users);
    auto authentication = std::make_shared<AuthenticationBloc>(users);
    auto bloc = std::make_shared<SignInBloc>(authentication, users);
    bloc->add(sign_in::SignInRequired{u"anna@example.de"_s, u"geheim"_s});
    settle(bloc);
    // settle() closed just the sign-in bloc; the authentication bloc it was built with is closed
    // separately.
    authentication->close();
    EXPECT_EQ(bloc->state().kind, SignInKind::failure);
    EXPECT_EQ(bloc->state().message, c.message);
    // Applies to all rows, including the one whose message rightly contains the detail, so it
    // looks for the technical "HTTP" from the exception texts instead of kDetail.
    EXPECT_FALSE(bloc->state().message.contains(u"HTTP"_s));
    ASSERT_FALSE(logged().isEmpty());
    EXPECT_TRUE(logged().last().startsWith(u"authentication failed "_s));
    EXPECT_EQ(logged().last().contains(kDetail), c.detailInLog);
}

// In account_unreadable signIn() succeeds and getCurrentUser() then returns an empty optional.
// Nothing is thrown, so the log entry has no detail to carry.
INSTANTIATE_TEST_SUITE_P(
    SignIn, SignInFailure,
    ::testing::Values(
        SignInCase{"user_message",
                   [](auto &users) {
                       // The user message is expected unchanged, detail included, with nothing
                       // wrapped around it.
                       users.signInFails = [] { throw UserMessage(u"E-Mail oder Passwort falsch. "_s + kDetail); };
                   },
                   u"E-Mail oder Passwort falsch. Detail 17"_s, true},
        SignInCase{"anything_else",
                   [](auto &users) { users.signInFails = [] { throw std::runtime_error("HTTP 502, Detail 17"); }; },
                   sign_in_state_texts::failed, true},
        SignInCase{"server_busy",
                   [](auto &users) { users.signInFails = [] { throw ServerBusy(u"HTTP 503, "_s + kDetail); }; },
                   serverBusyText(), true},
        SignInCase{"account_unreadable", [](auto &users) { users.noAccount = true; },
                   sign_in_state_texts::accountNotRead, false}),
    caseName<SignInCase>);

} // namespace
