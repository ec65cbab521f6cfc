#pragma once

#include "core/utils/json.h"
#include "repositories/branch_repository/models/branch.h"
#include "repositories/worker_repository/models/worker.h"

#include <QString>

#include <optional>

namespace corvalind {

// The account as the backend describes it, with the name split into first and last word.
struct MyUserEntity
{
    QString id;
    QString email;
    QString firstName;
    QString lastName;
    std::optional<QString> profilePicture;
    bool admin = false;

    // From the account map ("$id", "email", "name", "prefs"); an account never carries "admin".
    static MyUserEntity fromJson(const Json &account);
    Json toJson() const;
    QString toString() const;

    bool operator==(const MyUserEntity &) const = default;
};

// The person signed in at this device, with the admin right in the shop's team and the branch.
struct MyUser
{
    QString id;
    QString email;
    QString firstName;
    QString lastName;
    std::optional<QString> profilePicture;
    std::optional<Branch> branch;
    bool admin = false;

    static MyUser fromEntity(const MyUserEntity &entity);
    MyUserEntity toEntity() const;

    // `branch` keeps its value when none is given.
    MyUser copyWith(bool admin, const std::optional<Branch> &branch = std::nullopt) const;

    // The signed-in user as a worker of the loaded store, changed now, without picture or blocked statuses.
    Worker toWorker(const QString &storeId) const;

    bool isEmpty() const { return *this == MyUser{}; }
    bool isNotEmpty() const { return !isEmpty(); }

    bool operator==(const MyUser &) const = default;
};

} // namespace corvalind
