#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// A staff account of the shop.
struct Worker
{
    QString firstName;
    QString lastName;
    QString email;
    QString storeID;
    bool admin = false;
    std::optional<QByteArray> profilePicture;
    std::optional<QString> profilePictureId; // file in the profile-picture bucket
    QList<qint64> blockedStatuses; // status indexes this worker may not set
    QString id; // backend user id
    QDateTime updatedAt;

    // The picture fields clear on an explicit none; the others keep their value when none.
    struct Changes
    {
        std::optional<QList<qint64>> blockedStatuses{};
        std::optional<QString> id{};
        std::optional<std::optional<QByteArray>> profilePicture{};
        std::optional<std::optional<QString>> profilePictureId{};
        std::optional<QDateTime> updatedAt{};
    };
    Worker copyWith(const Changes &changes) const;

    bool operator==(const Worker &) const = default;
};

// "profile_picture_" + the worker's id.
QString profilePictureFileName(const QString &workerId);

// An entry of the store's profile-picture index: worker id, ";;;", file id.
struct ProfilePictureEntry
{
    QString workerId;
    QString fileId;

    static std::optional<ProfilePictureEntry> parse(const QString &entry);
    QString toString() const;

    bool operator==(const ProfilePictureEntry &) const = default;
};

} // namespace corvalind
