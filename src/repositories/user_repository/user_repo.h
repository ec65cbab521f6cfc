#pragma once

#include "core/utils/json.h"
#include "repositories/common/record_stream.h"
#include "repositories/user_repository/models/my_user.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// Each message of the account channel: true when it carried no session secret.
using UserStream = RecordStream<bool>;

// The person signed in at this device.
class UserRepository
{
public:
    virtual ~UserRepository() = default;

    // Throws UserMessage with the text for the sign-in form on every failure.
    virtual QCoro::Task<void> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<void> logOut() = 0;
    // The account of the current session; none when there is no session. A failure other than a missing
    // session (no connection, a server fault) is thrown, so a device that is offline is not signed out.
    virtual QCoro::Task<std::optional<Json>> getCurrentUser() = 0;
    // Never fails: any failure gives the empty user.
    virtual QCoro::Task<MyUser> getCurrentMyUser() = 0;
    // The same profile, but a failure to read it is thrown (and logged): a screen that must tell a failed
    // load from a user without rights uses this one.
    virtual QCoro::Task<MyUser> requireCurrentMyUser() = 0;
    // The account's first team; fails for an account without a team.
    virtual QCoro::Task<QString> getUserTeamID() = 0;
    virtual UserStream *user() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
