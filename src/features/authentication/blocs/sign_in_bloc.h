#pragma once

#include "bloc/bloc.h"

#include <QString>

#include <memory>
#include <variant>

namespace corvalind {

class AuthenticationBloc;
class UserRepository;

// The sign-in form's own texts; the repository's come as UserMessage.
namespace sign_in_state_texts {
inline const QString accountNotRead = QStringLiteral("Das angemeldete Konto konnte nicht gelesen werden.");
inline const QString failed = QStringLiteral("Die Anmeldung ist fehlgeschlagen. Bitte versuchen Sie es erneut.");
} // namespace sign_in_state_texts

enum class SignInKind { initial, process, success, failure };

struct SignInState
{
    SignInKind kind = SignInKind::initial;
    QString message; // the failure's text

    bool operator==(const SignInState &) const = default;
};

// The events of the sign in state holder; their own namespace, because other state holders use the same
// event names.
namespace sign_in {

struct SignInRequired
{
    QString email;
    QString password;
};

} // namespace sign_in

using SignInEvent = std::variant<sign_in::SignInRequired>;

// Signs the user in with e-mail and password and hands the new account to the authentication state. A sign-in
// asked for while another runs is ignored.
class SignInBloc : public Bloc<SignInEvent, SignInState>
{
public:
    SignInBloc(std::shared_ptr<AuthenticationBloc> authentication, std::shared_ptr<UserRepository> users);

private:
    QCoro::Task<> onSignIn(const sign_in::SignInRequired &event);

    std::weak_ptr<AuthenticationBloc> m_authentication;
    std::shared_ptr<UserRepository> m_users;
};

} // namespace corvalind
