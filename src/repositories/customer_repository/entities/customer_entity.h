#pragma once

#include "core/utils/json.h"
#include "repositories/customer_repository/models/customer.h"

namespace corvalind {

struct CustomerEntity
{
    static Customer fromJson(const Json &json);
    // A customer as another record or an answer carries it: the texts it leaves out read as empty. Jobs taken in
    // at the kiosk were stored with a copy that lacks the city.
    static Customer fromEmbeddedJson(const Json &json);

    // updateNotice false leaves "notice" out so a write keeps the stored note. uploadJson false adds
    // "$id" and "$updatedAt": the copy of a customer kept inside other records.
    static Json toJson(const Customer &customer, const QString &storeId, bool updateNotice = true,
                       bool uploadJson = true);

    // "vendor"/"lieferant" → "Lieferant"; "kunde"/"person"/"company"/"firma" and missing → "Kunde";
    // anything else lower-cased.
    static QString normalizedCategory(const std::optional<QString> &stored);
};

} // namespace corvalind
