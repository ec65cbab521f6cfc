#pragma once

#include "core/utils/json.h"
#include "repositories/store_repository/models/store.h"

namespace corvalind {

// The store document: one record (`Store`) with its two conversions.
struct StoreEntity
{
    // Throws DocumentError on a missing required key, a wrong type or an unreadable nested text.
    static Store fromJson(const Json &json);

    // obfuscate true gives the backup form: the shop's settings and texts without ids, counters, file
    // ids or statistics, fit to be loaded into another shop. Because a backup file leaves the backend,
    // it also leaves out the own SMTP server's password (written as ""); the shop enters it again
    // after a restore. The full form keeps the password for the store document itself.
    static Json toJson(const Store &store, bool obfuscate = false);

    static QString defaultJobEmail();
    static QString defaultKvaEmail();
    static QString defaultInvoiceEmail();
};

} // namespace corvalind
