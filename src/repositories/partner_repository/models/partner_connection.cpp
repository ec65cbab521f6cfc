/*
 * Makes a renewed copy of a connection; configuration and user id carry over, while an expiry time
 * left out of the changes becomes a null date.
 */
#include "repositories/partner_repository/models/partner_connection.h"

namespace corvalind {

PartnerConnection PartnerConnection::copyWith(const Changes &changes) const
{
    PartnerConnection copy = *this;
    copy.accessToken = changes.accessToken.value_or(accessToken);
    copy.refreshToken = changes.refreshToken.value_or(refreshToken);
    copy.accessDies = changes.accessDies;
    copy.refreshDies = changes.refreshDies;
    copy.id = changes.id;
    return copy;
}

} // namespace corvalind
