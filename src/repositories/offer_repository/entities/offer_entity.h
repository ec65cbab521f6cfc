/*
 * Converts an Offer from and to its stored document; the store's id is added on writing.
 */
#pragma once

#include "core/utils/json.h"
#include "repositories/offer_repository/models/offer.h"

namespace corvalind {

struct OfferEntity
{
    static Offer fromJson(const Json &json);
    static Json toJson(const Offer &offer, const QString &storeId);
};

} // namespace corvalind
