/*
 * Declares the conversion between a Process and its document, which also names the store.
 */
#pragma once

#include "core/utils/json.h"
#include "repositories/process_repository/models/process.h"

namespace corvalind {

struct ProcessEntity
{
    static Process fromJson(const Json &json);
    static Json toJson(const Process &process, const QString &storeId);
};

} // namespace corvalind
