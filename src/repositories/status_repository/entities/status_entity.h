/*
 * Declares the conversion between the status model and its stored document, as static functions
 * without state.
 */
#pragma once

#include "core/utils/json.h"
#include "repositories/status_repository/models/status.h"

namespace corvalind {

struct StatusEntity
{
    static Status fromJson(const Json &json);
    static Json toJson(const Status &status, const QString &storeId);
};

} // namespace corvalind
