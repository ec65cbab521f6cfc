#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind {

// One criterion of the intake and outtake check; values 0 passed, 1 failed, 2 left open.
struct ChecklistItem
{
    qint64 startValue = 0;
    qint64 endValue = 0;
    QString name;
    QString notes;

    static ChecklistItem newCriterion() { return {0, 0, QStringLiteral("Neues Kriterium"), QString()}; }

    struct Changes
    {
        std::optional<QString> name{};
    };
    ChecklistItem copyWith(const Changes &changes) const;

    static ChecklistItem fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const ChecklistItem &) const = default;
};

} // namespace corvalind
