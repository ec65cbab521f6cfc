#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <optional>

namespace corvalind {

// A person's round picture of `size` pixels: the picture when it can be read, else the initials of first and
// last name in white on the primary colour (an empty name contributes nothing).
QPixmap avatarPixmap(const std::optional<QByteArray> &picture, const QString &firstName, const QString &lastName,
                     int size);
// The same for a user of the shop, with the picture the cache holds under the user's id.
QPixmap userAvatarPixmap(const QString &userId, const QString &firstName, const QString &lastName, int size);

} // namespace corvalind
