/*
 * Converts the backend's account map into MyUserEntity, that into MyUser, and MyUser into a Worker
 * of a given store. The branch exists only in MyUser, so a trip through the entity loses it. The
 * two JSON forms differ: reading expects the account's "$id", "name" and "prefs", while writing
 * gives flat keys such as "id" and "firstName".
 */
#include "repositories/user_repository/models/my_user.h"

#include "core/utils/clock.h"

#include <QStringList>

namespace corvalind {

namespace {
std::optional<QString> profilePictureOf(const Json &account)
{
    const auto prefs = account.find("prefs");
    // Missing prefs, or prefs that are a list instead of an object, mean no picture and not an
    // error.
    if (prefs == account.end() || !prefs->is_object())
        return std::nullopt;
    const auto picture = prefs->find("profilePicture");
    if (picture == prefs->end() || picture->is_null())
        return std::nullopt;
    if (picture->is_string())
        return QString::fromStdString(picture->get<std::string>());
    // Any other kind of value is kept as its JSON text, so the number 7 becomes "7".
    return dumpJsonString(*picture);
}
} // namespace

MyUserEntity MyUserEntity::fromJson(const Json &account)
{
    MyUserEntity entity;
    entity.id = jsonString(account, "$id");
    entity.email = jsonString(account, "email");
    // Split at each single blank: a one-word name is both first and last name, an empty one gives two
    // empty texts.
    const QStringList words = jsonString(account, "name").split(u' ');
    // The split always leaves at least one element, so first() and last() are valid. "Anna Maria
    // Schmidt" gives "Anna" and "Schmidt"; the middle word is lost.
    entity.firstName = words.first();
    entity.lastName = words.last();
    entity.profilePicture = profilePictureOf(account);
    entity.admin = jsonBool(account, "admin", false);
    return entity;
}

Json MyUserEntity::toJson() const
{
    Json json = Json::object();
    json["id"] = corvalind::toJson(id);
    json["email"] = corvalind::toJson(email);
    json["firstName"] = corvalind::toJson(firstName);
    json["lastName"] = corvalind::toJson(lastName);
    json["profilePicture"] = profilePicture ? corvalind::toJson(*profilePicture) : Json(nullptr);
    json["admin"] = admin;
    return json;
}

QString MyUserEntity::toString() const
{
    return QStringLiteral("UserEntity: {\n      id: ") + id + QStringLiteral(",\n      email: ") + email +
        QStringLiteral(",\n      name: ") + firstName + u' ' + lastName + QStringLiteral("\n      profilePicture: ") +
        profilePicture.value_or(QStringLiteral("null")) + QStringLiteral("\n      admin: ") +
        (admin ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\n    }");
}

MyUser MyUser::fromEntity(const MyUserEntity &entity)
{
    return MyUser{entity.id,    entity.email, entity.firstName, entity.lastName, entity.profilePicture,
                  std::nullopt, entity.admin};
}

// Filled by position: the order here must follow the field order of MyUserEntity.
MyUserEntity MyUser::toEntity() const { return {id, email, firstName, lastName, profilePicture, admin}; }

MyUser MyUser::copyWith(bool newAdmin, const std::optional<Branch> &newBranch) const
{
    MyUser copy = *this;
    copy.admin = newAdmin;
    // A branch can be replaced here but not cleared, since an empty optional means "keep".
    if (newBranch)
        copy.branch = newBranch;
    return copy;
}

Worker MyUser::toWorker(const QString &storeId) const
{
    Worker worker;
    worker.firstName = firstName;
    worker.lastName = lastName;
    worker.email = email;
    worker.storeID = storeId;
    worker.admin = admin;
    worker.id = id;
    worker.updatedAt = Clock::now();
    return worker;
}

} // namespace corvalind
