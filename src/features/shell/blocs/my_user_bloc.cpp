/*
 * Answers a request for the signed-in user's profile with one new state: success with the user, or
 * failure without one.
 */
#include "features/shell/blocs/my_user_bloc.h"

#include "repositories/user_repository/user_repo.h"

using namespace Qt::StringLiterals;

namespace corvalind {

MyUserBloc::MyUserBloc(std::shared_ptr<UserRepository> users)
    : Bloc(MyUserState{})
    , m_users(std::move(users))
{
    on(&MyUserBloc::onGetMyUser);
}

QCoro::Task<> MyUserBloc::onGetMyUser(const my_user::GetMyUser &)
{
    try {
        MyUser user = co_await m_users->requireCurrentMyUser();
        emitState({MyUserStatus::success, std::move(user)});
    } catch (...) {
        logCaughtFailure(u"Aktueller Nutzer konnte nicht geladen werden "_s);
        // A failed reload also drops the profile that an earlier load had put into the state.
        emitState({MyUserStatus::failure, std::nullopt});
    }
}

} // namespace corvalind
