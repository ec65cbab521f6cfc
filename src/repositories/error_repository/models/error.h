#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// A fault of the shop's repair catalogue. The usage counter takes no part in the comparison.
struct Error
{
    qint64 index = 0;
    QString name;
    qint64 timesUsed = 0;
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    struct Changes
    {
        std::optional<qint64> timesUsed{};
    };
    Error copyWith(const Changes &changes) const;

    QString toString() const { return name; }

    bool operator==(const Error &other) const;
};

} // namespace corvalind
