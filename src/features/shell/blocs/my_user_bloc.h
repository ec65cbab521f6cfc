#pragma once

#include "bloc/bloc.h"
#include "repositories/user_repository/models/my_user.h"

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class UserRepository;

enum class MyUserStatus { loading, success, failure };

struct MyUserState
{
    MyUserStatus status = MyUserStatus::loading;
    std::optional<MyUser> user;

    bool operator==(const MyUserState &) const = default;
};

// The events of the my user state holder; their own namespace, because other state holders use the same
// event names.
namespace my_user {

struct GetMyUser
{ };

} // namespace my_user

using MyUserEvent = std::variant<my_user::GetMyUser>;

// The profile of the signed-in user: names, e-mail, picture, branch and the administrator right.
class MyUserBloc : public Bloc<MyUserEvent, MyUserState>
{
public:
    explicit MyUserBloc(std::shared_ptr<UserRepository> users);

private:
    QCoro::Task<> onGetMyUser(const my_user::GetMyUser &event);

    std::shared_ptr<UserRepository> m_users;
};

} // namespace corvalind
