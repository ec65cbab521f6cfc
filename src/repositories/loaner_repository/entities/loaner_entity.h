#pragma once

#include "core/utils/json.h"
#include "repositories/loaner_repository/models/loaner.h"

namespace corvalind {

struct LoanerEntity
{
    // A history text that is no JSON object fails the whole read (DocumentError).
    static Loaner fromJson(const Json &json);
    // The store id is written as the document's "storeID"; the history is always written, null without one.
    static Json toJson(const Loaner &loaner, const QString &storeId);

    // The stored form of a history: each entry as its compact JSON text; null without a history.
    static Json historyTexts(const std::optional<QList<JobHistorie>> &historie);
    // The entries of a document's "historie" in stored order; none when the key is missing or null.
    static std::optional<QList<JobHistorie>> historyOf(const Json &json);
};

} // namespace corvalind
