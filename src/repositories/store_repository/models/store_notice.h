#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A footer notice for the jobs of some device groups (or of some faults when errorBased).
struct StoreNotice
{
    QStringList groups; // empty: every job
    QString message;
    bool errorBased = false;

    struct Changes
    {
        std::optional<bool> errorBased{};
        std::optional<QStringList> groups{};
        std::optional<QString> message{};
    };
    StoreNotice copyWith(const Changes &changes) const;

    // "groups" is stored as one text, the names joined by ";;".
    static StoreNotice fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const StoreNotice &) const = default;
};

} // namespace corvalind
