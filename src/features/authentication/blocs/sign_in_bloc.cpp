#include "features/authentication/blocs/sign_in_bloc.h"

#include "core/cache.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"
#include "repositories/user_repository/user_repo.h"

using namespace Qt::StringLiterals;

namespace corvalind {

SignInBloc::SignInBloc(std::shared_ptr<AuthenticationBloc> authentication, std::shared_ptr<UserRepository> users)
    : Bloc(SignInState{})
    , m_authentication(authentication)
    , m_users(std::move(users))
{
    on(&SignInBloc::onSignIn);
}

QCoro::Task<> SignInBloc::onSignIn(const sign_in::SignInRequired &event)
{
    // One sign-in at a time: a second press while one runs would open a second session for the same user.
    if (state().kind == SignInKind::process)
        co_return;
    emitState({SignInKind::process, {}});
    try {
        // What the previous user loaded for their shop must not reach the next one.
        cache().remove(cache_keys::removedAtSignIn);
        co_await m_users->signIn(event.email, event.password);
        m_users->cancelSubscription();
        const std::optional<Json> account = co_await m_users->getCurrentUser();
        if (!account)
            throw UserMessage(sign_in_state_texts::accountNotRead);
        if (auto authentication = m_authentication.lock()) {
            authentication->add(authentication::AuthenticationSubscribe{});
            authentication->add(authentication::AuthenticationUserChanged{*account});
        }
        emitState({SignInKind::success, {}});
    } catch (...) {
        emitState({SignInKind::failure,
                   caughtUserMessage(u"authentication failed "_s).value_or(sign_in_state_texts::failed)});
    }
}

} // namespace corvalind
