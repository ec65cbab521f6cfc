#pragma once

#include "bloc/bloc.h"

#include <QString>

#include <memory>
#include <variant>

namespace corvalind {

class AuthenticationBloc;
class UserRepository;

enum class SignInKind { initial, process, success, failure };

struct SignInState
{
    SignInKind kind = SignInKind::initial;
    QString message; // the failure's text

    bool operator==(const SignInState &) const = default;
};

struct SignInRequired
{
    QString email;
    QString password;
};

using SignInEvent = std::variant<SignInRequired>;

// Signs the user in with e-mail and password and hands the new account to the authentication state.
class SignInBloc : public Bloc<SignInEvent, SignInState>
{
public:
    SignInBloc(std::shared_ptr<AuthenticationBloc> authentication, std::shared_ptr<UserRepository> users);

private:
    QCoro::Task<> onSignIn(const SignInRequired &event);

    std::weak_ptr<AuthenticationBloc> m_authentication;
    std::shared_ptr<UserRepository> m_users;
};

} // namespace corvalind
