/*
 * Runs AppwriteUserRepository against the test shop's backend: signing in and out, reading the
 * signed-in user with role and branch, and following the account stream. Each test builds the
 * repository on a client that stands for one device, so a guest, a signed-in client and an
 * unreachable endpoint can be compared. The session lives with the client, while the signedIn mark
 * lives in Preferences and is shared by the whole process. Tests that check the mark therefore set
 * it to a known value or sign in first.
 */
#include "store_fixture.h"

#include "appwrite/account.h"
#include "appwrite/exception.h"
#include "core/preferences.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

namespace corvalind {
namespace {

using testing::await;
using testing::StoreTest;

class UserTest : public StoreTest
{ };

// ---- sign-in ---------------------------------------------------------------------------------------------

enum class Account { owner, unknown };

struct SignInCase
{
    const char *name;
    bool alreadySignedIn; // the client holds the owner's session when it signs in
    int failedAttemptsBefore; // wrong passwords sent first for the same address
    Account account;
    bool rightPassword;
    std::optional<QString> expectedFailure; // none: signed in
};

class SignInTest
    : public StoreTest
    , public ::testing::WithParamInterface<SignInCase>
{ };

TEST_P(SignInTest, MapsTheBackendAnswerToTheFormsText)
{
    const SignInCase &c = GetParam();
    // Preferences outlive a single case, so the mark starts as false; a true read below can then
    // only come from this sign-in.
    Preferences::setBool(preference_keys::signedIn, false);
    std::unique_ptr<appwrite::Client> device = c.alreadySignedIn
        ? signedInClient(shop().ownerEmail, shop().ownerPassword)
        : guestClient();
    // The unknown address carries the case name, which keeps the ten failed attempts of "tooMany"
    // away from the owner's address and from the one "unknownAccount" uses.
    const QString email = c.account == Account::owner
        ? shop().ownerEmail
        : QStringLiteral("niemand-%1@werkstatt.example").arg(QString::fromLatin1(c.name));
    const QString password = c.rightPassword ? shop().ownerPassword : QStringLiteral("falsch-falsch");
    AppwriteUserRepository users(scopeOf(*device));
    // Each early attempt must itself be refused. In "tooMany" ten of them precede the attempt
    // under test, which then gets the text for too many attempts, where "unknownAccount", with the
    // same input and no earlier attempts, gets the one for wrong credentials.
    for (int i = 0; i < c.failedAttemptsBefore; ++i)
        EXPECT_THROW(await(users.signIn(email, QStringLiteral("falsch-falsch"))), UserMessage);

    std::optional<QString> failure;
    try {
        await(users.signIn(email, password));
    } catch (const UserMessage &message) {
        failure = message.message();
    }
    EXPECT_EQ(failure, c.expectedFailure);
    // The mark follows this sign-in and not the session: in "sessionExists" the attempt fails and
    // the mark stays false, yet the client still has its user, which is why the next check also
    // accepts alreadySignedIn.
    EXPECT_EQ(Preferences::boolValue(preference_keys::signedIn, false), !c.expectedFailure.has_value());
    EXPECT_EQ(await(users.getCurrentUser()).has_value(), !c.expectedFailure.has_value() || c.alreadySignedIn);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignInTest,
    ::testing::Values(SignInCase{"right", false, 0, Account::owner, true, std::nullopt},
                      SignInCase{"wrongPassword", false, 0, Account::owner, false, sign_in_texts::kWrongCredentials},
                      SignInCase{"unknownAccount", false, 0, Account::unknown, true, sign_in_texts::kWrongCredentials},
                      SignInCase{"sessionExists", true, 0, Account::owner, true, sign_in_texts::kAlreadySignedIn},
                      SignInCase{"tooMany", false, 10, Account::unknown, true, sign_in_texts::kTooManyAttempts}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(UserTest, SignInWithoutAnyAnswerIsAFailureNotASuccess)
{
    Preferences::setBool(preference_keys::signedIn, false);
    appwrite::ClientSettings settings;
    settings.endpoint = QStringLiteral("http://127.0.0.1:1/v1"); // nothing listens there
    settings.projectId = server().projectId();
    appwrite::Client offline(settings);
    AppwriteUserRepository users(scopeOf(offline));
    try {
        await(users.signIn(shop().ownerEmail, shop().ownerPassword));
        FAIL() << "signed in without a backend";
    } catch (const UserMessage &message) {
        EXPECT_EQ(message.message(), sign_in_texts::kFailed);
    }
    // Read with true as the fallback, so that a missing mark would fail the check as well; only a
    // stored false passes.
    EXPECT_FALSE(Preferences::boolValue(preference_keys::signedIn, true));
}

TEST_F(UserTest, LogOutEndsTheSessionAndClearsTheMark)
{
    std::unique_ptr<appwrite::Client> device = guestClient();
    AppwriteUserRepository users(scopeOf(*device));
    await(users.signIn(shop().ownerEmail, shop().ownerPassword));
    ASSERT_TRUE(Preferences::boolValue(preference_keys::signedIn, false));
    await(users.logOut());
    EXPECT_FALSE(Preferences::boolValue(preference_keys::signedIn, true));
    EXPECT_FALSE(await(users.getCurrentUser()).has_value());
    // Without a session there is nothing to delete: the failure reaches the caller, the mark stays.
    Preferences::setBool(preference_keys::signedIn, true);
    EXPECT_THROW(await(users.logOut()), Unauthorised);
    EXPECT_TRUE(Preferences::boolValue(preference_keys::signedIn, false));
}

// ---- the signed-in user ------------------------------------------------------------------------------------

struct MyUserCase
{
    const char *name;
    const char *accountName;
    bool admin;
    bool inBranch;
    // The first and last word of the account name are expected: "Anna Maria Schulz" gives Anna and
    // Schulz and drops the middle, and the single word "Jörg" serves as both.
    const char *firstName;
    const char *lastName;
};

class MyUserTest
    : public StoreTest
    , public ::testing::WithParamInterface<MyUserCase>
{ };

TEST_P(MyUserTest, SplitsTheNameAndReadsTheRoleAndBranch)
{
    const MyUserCase &c = GetParam();
    // The case names begin with a capital. Lowering the address keeps the exact comparison with
    // user.email independent of how the backend stores capitals.
    const QString email = QStringLiteral("%1@werkstatt.example").arg(QString::fromLatin1(c.name)).toLower();
    const QString userId = server().createStaff(shop(), email, testing::kStaffPassword,
                                                QString::fromUtf8(c.accountName), c.admin);
    std::optional<Branch> branch;
    if (c.inBranch) {
        Branch made;
        made.number = 1;
        made.name = QStringLiteral("Mitte");
        // A worker belongs to a branch by being in its list, so the account has to exist before
        // the branch is made.
        made.connectedWorkers = QStringList{userId};
        branch = await(AppwriteBranchRepository(scope()).createBranch(made));
    }
    std::unique_ptr<appwrite::Client> device = signedInClient(email, testing::kStaffPassword);

    const MyUser user = await(AppwriteUserRepository(scopeOf(*device)).getCurrentMyUser());
    EXPECT_EQ(user.id, userId);
    EXPECT_EQ(user.email, email);
    EXPECT_EQ(user.firstName, QString::fromUtf8(c.firstName));
    EXPECT_EQ(user.lastName, QString::fromUtf8(c.lastName));
    EXPECT_EQ(user.admin, c.admin);
    // Without a branch both sides are empty, so this also checks that no branch is invented.
    EXPECT_EQ(user.branch, branch);
    EXPECT_TRUE(user.isNotEmpty());
}

INSTANTIATE_TEST_SUITE_P(Accounts, MyUserTest,
                         ::testing::Values(MyUserCase{"Drei", "Anna Maria Schulz", true, false, "Anna", "Schulz"},
                                           MyUserCase{"Eins", "Jörg", false, true, "Jörg", "Jörg"},
                                           MyUserCase{"Zwei", "Lena Groß", false, false, "Lena", "Groß"}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(UserTest, AUserWithoutTeamIsTheEmptyUser)
{
    const QString email = QStringLiteral("ohne-team@werkstatt.example");
    createAccount(email, QStringLiteral("Ohne Team"));
    std::unique_ptr<appwrite::Client> device = signedInClient(email, testing::kStaffPassword);
    AppwriteUserRepository users(scopeOf(*device));
    // The two calls answer a missing team differently: asking for the team id throws, while asking
    // for the whole user gives the empty one. A guest without a session gets the empty user too.
    EXPECT_THROW(await(users.getUserTeamID()), std::exception);
    const MyUser user = await(users.getCurrentMyUser());
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(await(AppwriteUserRepository(scopeOf(*guestClient())).getCurrentMyUser()).isEmpty());
}

TEST_F(UserTest, TheAccountStreamReportsSessionsWithoutTheirSecret)
{
    AppwriteUserRepository users(scope());
    UserStream *stream = users.user();
    // The spy is attached before the second client signs in; a signal sent earlier than that would
    // be lost to the count.
    QSignalSpy changed(stream, &UserStream::changed);
    testing::waitUntil([] { return false; }, 300); // let the subscription reach the server
    std::unique_ptr<appwrite::Client> elsewhere = signedInClient(shop().ownerEmail, shop().ownerPassword);
    ASSERT_TRUE(testing::waitUntil([&] { return changed.count() > 0; }));
    EXPECT_EQ(stream->latest(), std::optional<bool>(true));
    EXPECT_EQ(stream->channels(), QStringList{QStringLiteral("account")});
    // The stream is still read after the cancel, so cancelling has to close it without destroying
    // it.
    users.cancelSubscription();
    EXPECT_TRUE(stream->isClosed());
}

TEST_F(UserTest, TheTeamIdIsTheShopsTeam)
{
    EXPECT_EQ(await(AppwriteUserRepository(scope()).getUserTeamID()), shop().teamId);
}

} // namespace
} // namespace corvalind
