#pragma once

#include "core/utils/json.h"
#include "repositories/part_repository/models/part.h"

#include <QList>

namespace corvalind {

struct PartEntity
{
    // `taxes` resolves the stored tax id; a product read without them has no tax.
    static Part fromJson(const Json &json, const QList<Tax> &taxes = {});
    // A service is written with warning level 0, one piece and available; a product that is not sold out is
    // written visible. No store id: products belong to the shop's own database.
    static Json toJson(const Part &part);
};

struct TaxEntity
{
    static Tax fromJson(const Json &json);
    static Json toJson(const Tax &tax, const QString &storeId);
};

} // namespace corvalind
