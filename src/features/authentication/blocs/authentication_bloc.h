#pragma once

#include "bloc/bloc.h"
#include "core/utils/json.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class UserRepository;

namespace authentication_texts {
inline const QString kSessionNotChecked = QStringLiteral(
    "Die Anmeldung konnte nicht geprüft werden. Bitte prüfen Sie die Verbindung zum Server.");
inline const QString kServerUnreachable = QStringLiteral(
    "Der Server ist nicht erreichbar. Bitte prüfen Sie die Verbindung und versuchen Sie es erneut.");
inline const QString kSessionExpired = QStringLiteral("Ihre Sitzung ist abgelaufen. Bitte melden Sie sich erneut an.");
} // namespace authentication_texts

enum class AuthenticationStatus { unknown, authenticated, unauthenticated, error };

struct AuthenticationState
{
    AuthenticationStatus status = AuthenticationStatus::unknown;
    std::optional<Json> user; // the backend account while authenticated
    // The failure while in error; while unauthenticated, why the user was signed out, when it was not their
    // own doing.
    std::optional<QString> message;
    // In error: the backend gave no answer at all, so checking again later may well succeed.
    bool unreachable = false;

    static AuthenticationState authenticated(Json user)
    {
        return {AuthenticationStatus::authenticated, std::move(user), std::nullopt};
    }
    static AuthenticationState unauthenticated() { return {AuthenticationStatus::unauthenticated, {}, {}}; }
    static AuthenticationState sessionExpired()
    {
        return {AuthenticationStatus::unauthenticated, {}, authentication_texts::kSessionExpired};
    }
    static AuthenticationState failed(QString message) { return {AuthenticationStatus::error, {}, std::move(message)}; }
    static AuthenticationState noAnswer()
    {
        return {AuthenticationStatus::error, {}, authentication_texts::kServerUnreachable, true};
    }

    bool operator==(const AuthenticationState &) const = default;
};

// The events of the authentication state holder; their own namespace, because other state holders use the same
// event names.
namespace authentication {

// Checks the sign-in; also sent again from the error page ("Erneut versuchen").
struct AuthenticationStarted
{ };
struct AuthenticationSubscribe
{ };
// An account, or none: back to the sign-in (the error page's "Zur Anmeldung").
struct AuthenticationUserChanged
{
    std::optional<Json> user;
};
struct AuthenticationLogout
{ };
// The backend no longer knows the session (signed out elsewhere, deleted, expired); the client has already
// dropped it.
struct AuthenticationSessionLost
{ };

} // namespace authentication

using AuthenticationEvent =
    std::variant<authentication::AuthenticationStarted, authentication::AuthenticationSubscribe,
                 authentication::AuthenticationUserChanged, authentication::AuthenticationLogout,
                 authentication::AuthenticationSessionLost>;

// Follows the user's sign-in from the start of the application to the sign-out.
class AuthenticationBloc : public Bloc<AuthenticationEvent, AuthenticationState>
{
public:
    explicit AuthenticationBloc(std::shared_ptr<UserRepository> users);
    ~AuthenticationBloc() override;

    const std::shared_ptr<UserRepository> &userRepository() const { return m_users; }
    bool followsAccount() const { return bool(m_accountConnection); }

private:
    QCoro::Task<> onStarted(authentication::AuthenticationStarted event);
    void onSubscribe(const authentication::AuthenticationSubscribe &event);
    QCoro::Task<> onUserChanged(authentication::AuthenticationUserChanged event);
    QCoro::Task<> onLogout(authentication::AuthenticationLogout event);
    void onSessionLost(const authentication::AuthenticationSessionLost &event);

    void stopFollowingAccount();

    std::shared_ptr<UserRepository> m_users;
    QMetaObject::Connection m_accountConnection;
};

} // namespace corvalind
