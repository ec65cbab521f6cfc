#include "features/authentication/blocs/authentication_bloc.h"

#include "core/cache.h"
#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/failures.h"
#include "repositories/user_repository/user_repo.h"

using namespace Qt::StringLiterals;

namespace corvalind {

AuthenticationBloc::AuthenticationBloc(std::shared_ptr<UserRepository> users)
    : Bloc(AuthenticationState{})
    , m_users(std::move(users))
{
    on(&AuthenticationBloc::onStarted);
    on(&AuthenticationBloc::onSubscribe);
    on(&AuthenticationBloc::onUserChanged);
    on(&AuthenticationBloc::onLogout);
    on(&AuthenticationBloc::onSessionLost);
    registerCloseable([users = m_users] { users->cancelSubscription(); });
}

AuthenticationBloc::~AuthenticationBloc() { QObject::disconnect(m_accountConnection); }

void AuthenticationBloc::stopFollowingAccount()
{
    if (m_accountConnection) {
        QObject::disconnect(m_accountConnection);
        m_accountConnection = {};
    }
}

QCoro::Task<> AuthenticationBloc::onStarted(authentication::AuthenticationStarted)
{
    // A check asked for again after a failure shows the waiting page while it runs.
    emitState(AuthenticationState{});
    try {
        loadCache();
        const std::optional<Json> account = co_await m_users->getCurrentUser();
        if (!account) {
            emitState(AuthenticationState::unauthenticated());
            co_return;
        }
        add(authentication::AuthenticationSubscribe{});
        emitState(AuthenticationState::authenticated(*account));
    } catch (const Unauthorised &) {
        // A session the backend no longer knows is a plain "signed out", not a start-up failure.
        logCaughtFailure(u"Fehler beim Login "_s);
        emitState(AuthenticationState::unauthenticated());
    } catch (const Unreachable &) {
        // No answer at all: the server is down or out of reach, which "Erneut versuchen" may mend. Any
        // answer the backend did give is a start-up failure of its own.
        logCaughtFailure(u"Fehler beim Login "_s);
        emitState(AuthenticationState::noAnswer());
    } catch (...) {
        const QString message =
            caughtUserMessage(u"Fehler beim Login "_s).value_or(authentication_texts::kSessionNotChecked);
        emitState(AuthenticationState::failed(message));
    }
}

void AuthenticationBloc::onSubscribe(const authentication::AuthenticationSubscribe &)
{
    // The repository replaces its channel; the listening to the old one ends here as well.
    stopFollowingAccount();
    UserStream *stream = m_users->user();
    if (!stream)
        return;
    m_accountConnection = QObject::connect(stream, &RecordStreamBase::changed, notifier(),
                                           [] { logger().trace(u"authentication changed"_s); });
}

QCoro::Task<> AuthenticationBloc::onUserChanged(authentication::AuthenticationUserChanged event)
{
    if (event.user) {
        emitState(AuthenticationState::authenticated(*event.user));
        co_return;
    }
    // Back to the sign-in: whatever session this device still holds is ended, so the next start does not
    // sign the same account in again. Nothing here may keep the user from reaching the sign-in.
    stopFollowingAccount();
    m_users->cancelSubscription();
    try {
        co_await m_users->logOut();
    } catch (...) {
        logCaughtFailure(u"Abmelden beim Zurückkehren zum Login fehlgeschlagen "_s);
    }
    emitState(AuthenticationState::unauthenticated());
}

QCoro::Task<> AuthenticationBloc::onLogout(authentication::AuthenticationLogout)
{
    try {
        stopFollowingAccount();
        m_users->cancelSubscription();
        co_await m_users->logOut();
        emitState(AuthenticationState::unauthenticated());
    } catch (...) {
        // The repository has logged the failed sign-out; the user stays signed in.
    }
}

void AuthenticationBloc::onSessionLost(const authentication::AuthenticationSessionLost &)
{
    // Only a signed-in user is told; a session found dead while starting or signing in is a plain sign-out.
    if (state().status != AuthenticationStatus::authenticated)
        return;
    // Nothing is signed out at the backend: the session is gone there already.
    stopFollowingAccount();
    m_users->cancelSubscription();
    emitState(AuthenticationState::sessionExpired());
}

} // namespace corvalind
