#pragma once

#include "core/utils/json.h"
#include "repositories/store_repository/models/store.h"

namespace corvalind {

// The store document: one record (`Store`) with its two conversions.
struct StoreEntity
{
    // Throws DocumentError on a missing required key, a wrong type or an unreadable nested text.
    static Store fromJson(const Json &json);
    // The footer notices of a store document or of its public view; none when it holds no list.
    static std::optional<QList<StoreNotice>> noticesOf(const Json &json);

    // obfuscate true gives the backup form: the shop's settings and texts without ids, counters, file
    // ids or statistics, fit to be loaded into another shop. Because a backup file leaves the backend,
    // it also leaves out the own SMTP server's password and the kiosk exit PIN (both written as ""); a
    // restore keeps the shop's stored values. The full form keeps both for the store document itself.
    static Json toJson(const Store &store, bool obfuscate = false);

    static QString defaultJobEmail();
    static QString defaultKvaEmail();
    static QString defaultInvoiceEmail();
};

} // namespace corvalind
