/*
 * Signs a user in and out through Appwrite, loads the signed-in user and watches the account. Most
 * sign-in failures become texts for the form, and the signedIn preference changes only after the
 * server call succeeded. Loading joins account, team, membership and branch into one MyUser, in
 * two rounds because the second needs ids from the first. The repository keeps at most one
 * realtime stream; opening another or destroying the repository closes it.
 */
#include "repositories/user_repository/appwrite_user_repository.h"

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "appwrite/exception.h"
#include "appwrite/query.h"
#include "appwrite/realtime.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/common/awaiting.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

#include <stdexcept>

namespace corvalind {

namespace {
// Appwrite lists 25 entries unless told otherwise, and the user's own membership is looked for in
// a single answer.
constexpr int kMembershipLimit = 100;

// A coroutine of its own keeps the scope and the service object in its frame until the answer is
// there, so loadMyUser can start the read and await it later. The two readers below do the same.
QCoro::Task<Json> readAccount(ScopePtr scope)
{
    appwrite::Account account(scope->client());
    co_return co_await account.get();
}

QCoro::Task<Json> readMemberships(ScopePtr scope, QString teamId)
{
    appwrite::Teams teams(scope->client());
    const QStringList queries = {appwrite::Query::limit(kMembershipLimit)};
    co_return co_await teams.listMemberships(teamId, queries);
}

QCoro::Task<std::optional<Branch>> readBranch(ScopePtr scope, QString userId)
{
    AppwriteBranchRepository branches(std::move(scope));
    co_return co_await branches.getBranchByUserId(userId);
}

// A session that is already open can be refused as Unauthorised too, so message and type are both
// checked for it before the credentials are blamed.
QString signInText(const Unauthorised &refusal)
{
    return QString::fromUtf8(refusal.what()).contains(u"user_session_already_exists") ||
            refusal.backendType() == u"user_session_already_exists"
        ? sign_in_texts::kAlreadySignedIn
        : sign_in_texts::kWrongCredentials;
}

QString signInText(const appwrite::AppwriteException &error)
{
    switch (error.code()) {
    case 429:
        return sign_in_texts::kTooManyAttempts;
    default:
        // Anything else did not sign the user in either: saying so keeps the form from moving on.
        return sign_in_texts::kFailed;
    }
}

// Missing, null and empty text all count as no secret. The is_string test must come first, because
// get throws on a value of another type.
bool hasNoSecret(const Json &payload)
{
    const auto secret = payload.find("secret");
    return secret == payload.end() || secret->is_null() || (secret->is_string() && secret->get<std::string>().empty());
}
} // namespace

AppwriteUserRepository::AppwriteUserRepository(ScopePtr scope)
    : m_scope(std::move(scope))
{ }

AppwriteUserRepository::~AppwriteUserRepository() { cancelSubscription(); }

QCoro::Task<void> AppwriteUserRepository::signIn(QString email, QString password)
{
    // The first matching handler wins, so the narrow ones must stay above the broad ones. The last
    // passes its failure on unchanged, without a text for the form.
    try {
        appwrite::Account account(m_scope->client());
        co_await account.createEmailPasswordSession(email, password);
    } catch (const Unauthorised &refusal) {
        logger().error(QString::fromUtf8(refusal.what()));
        throw UserMessage(signInText(refusal));
    } catch (const Unreachable &silence) {
        // No answer is a failed sign-in like any other, never a silent success.
        logger().error(QString::fromUtf8(silence.what()));
        throw UserMessage(sign_in_texts::kFailed);
    } catch (const appwrite::AppwriteException &error) {
        logger().error(error.text());
        throw UserMessage(signInText(error));
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        throw;
    }
    Preferences::setBool(preference_keys::signedIn, true);
}

QCoro::Task<void> AppwriteUserRepository::logOut()
{
    try {
        appwrite::Account account(m_scope->client());
        co_await account.deleteSession(QStringLiteral("current"));
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        // Leaves before the preference is cleared, so a failed log-out still counts as signed in.
        throw;
    }
    Preferences::setBool(preference_keys::signedIn, false);
}

// Only a refused session gives none; other failures, such as a lost connection, reach the caller.
QCoro::Task<std::optional<Json>> AppwriteUserRepository::getCurrentUser()
{
    try {
        appwrite::Account account(m_scope->client());
        co_return co_await account.get();
    } catch (const Unauthorised &) {
        // The backend's plain "nobody is signed in here", the usual answer at a start without a session.
        logger().info(QStringLiteral("Keine gültige Sitzung: nicht angemeldet"));
    }
    co_return std::nullopt;
}

// For callers that can go on with a default MyUser; requireCurrentMyUser does the same load but
// passes the failure on.
QCoro::Task<MyUser> AppwriteUserRepository::getCurrentMyUser()
{
    try {
        co_return co_await loadMyUser();
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        co_return MyUser{};
    }
}

QCoro::Task<MyUser> AppwriteUserRepository::requireCurrentMyUser()
{
    try {
        co_return co_await loadMyUser();
    } catch (const std::exception &error) {
        logger().error(QString::fromUtf8(error.what()));
        throw;
    }
}

QCoro::Task<MyUser> AppwriteUserRepository::loadMyUser()
{
    // The account and the team do not wait for each other, nor do the membership and the branch once those are
    // known: two turns to the backend before the home screen shows the user instead of four. Both reads of a turn
    // are settled before either's failure is passed on.
    QCoro::Task<Settled<Json>> accountRead = settle(readAccount(m_scope));
    QCoro::Task<Settled<QString>> teamRead = settle(getUserTeamID());
    // QCoro tasks start running when they are created, so both reads are under way by now.
    // Creating and awaiting them one by one would put them in sequence again.
    Settled<Json> account = co_await std::move(accountRead);
    Settled<QString> team = co_await std::move(teamRead);
    const MyUser user = MyUser::fromEntity(MyUserEntity::fromJson(account.take()));
    const QString teamId = team.take();

    QCoro::Task<Settled<Json>> membershipsRead = settle(readMemberships(m_scope, teamId));
    QCoro::Task<Settled<std::optional<Branch>>> branchRead = settle(readBranch(m_scope, user.id));
    Settled<Json> memberships = co_await std::move(membershipsRead);
    Settled<std::optional<Branch>> branch = co_await std::move(branchRead);
    // Empty means that no membership was found, which differs from false: a member whose roles are
    // only "owner" gives false, while no matching userId ends in the NotFoundError.
    std::optional<bool> admin;
    for (const Json &candidate : memberships.take().value("memberships", Json::array())) {
        if (jsonString(candidate, "userId") == user.id) {
            admin = jsonStringList(candidate, "roles").contains(QStringLiteral("admin"));
            break;
        }
    }
    if (!admin)
        throw NotFoundError(QStringLiteral("Mitgliedschaft des Benutzers im Team nicht gefunden"));
    co_return user.copyWith(*admin, branch.take());
}

QCoro::Task<QString> AppwriteUserRepository::getUserTeamID()
{
    appwrite::Teams teams(m_scope->client());
    const Json list = co_await teams.list();
    const Json teamList = list.value("teams", Json::array());
    // A missing "teams" key counts as an empty list. With several teams the first one listed is
    // used.
    if (teamList.empty())
        throw NotFoundError(QStringLiteral("Der Benutzer gehört zu keinem Team"));
    co_return jsonString(teamList.front(), "$id");
}

// The stream stays the repository's: the next call closes it, so a caller must neither delete it
// nor keep it past that. It carries true when the account payload has no secret.
UserStream *AppwriteUserRepository::user()
{
    cancelSubscription();
    auto subscription = m_scope->client().realtime().subscribe({QStringLiteral("account")});
    m_stream = new UserStream(std::move(subscription),
                              [](const Json &payload) { return std::optional(hasNoSecret(payload)); });
    return m_stream;
}

void AppwriteUserRepository::cancelSubscription()
{
    if (m_stream) {
        m_stream->close();
        // deleteLater waits for the event loop, so a signal of the stream that led here can still
        // finish. Resetting the pointer makes a repeated call do nothing.
        m_stream->deleteLater();
    }
    m_stream = nullptr;
}

} // namespace corvalind
