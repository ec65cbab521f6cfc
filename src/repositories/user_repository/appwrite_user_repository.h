/*
 * Gives the app its Appwrite-backed access to the account signed in at this device, together with
 * the German texts for the sign-in form. The repository keeps the scope it was built with and a
 * non-owning reference to the stream of account messages.
 */
#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/user_repository/user_repo.h"

#include <QPointer>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The sign-in texts the form shows.
namespace sign_in_texts {
inline const QString kAlreadySignedIn = QStringLiteral("Sie sind bereits angemeldet.");
inline const QString kWrongCredentials = QStringLiteral("E-Mail oder Passwort nicht korrekt.");
inline const QString kTooManyAttempts = QStringLiteral(
    "Zu viele Login Versuche. Versuchen Sie es in einer Stunde erneut.");
inline const QString kFailed = QStringLiteral(
    "Die Anmeldung ist fehlgeschlagen. Bitte prüfen Sie die Verbindung und versuchen Sie es erneut.");
} // namespace sign_in_texts

class AppwriteUserRepository : public UserRepository
{
public:
    explicit AppwriteUserRepository(ScopePtr scope);
    ~AppwriteUserRepository() override;
    AppwriteUserRepository(const AppwriteUserRepository &) = delete;
    AppwriteUserRepository &operator=(const AppwriteUserRepository &) = delete;

    // Both texts come by value: the coroutine may still be suspended when the caller's own strings
    // are gone.
    QCoro::Task<void> signIn(QString email, QString password) override;
    QCoro::Task<void> logOut() override;
    QCoro::Task<std::optional<Json>> getCurrentUser() override;
    QCoro::Task<MyUser> getCurrentMyUser() override;
    QCoro::Task<MyUser> requireCurrentMyUser() override;
    QCoro::Task<QString> getUserTeamID() override;
    UserStream *user() override;
    void cancelSubscription() override;

private:
    QCoro::Task<MyUser> loadMyUser();

    ScopePtr m_scope;
    // A QPointer owns nothing and turns null by itself once the stream is destroyed, so test it
    // before each use.
    QPointer<UserStream> m_stream;
};

} // namespace corvalind
