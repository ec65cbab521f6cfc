#include "repositories/error_repository/models/error.h"

namespace corvalind {

Error Error::copyWith(const Changes &changes) const
{
    Error copy = *this;
    copy.timesUsed = changes.timesUsed.value_or(timesUsed);
    return copy;
}

bool Error::operator==(const Error &other) const
{
    return index == other.index && name == other.name && id == other.id && updatedAt == other.updatedAt
           && createdAt == other.createdAt;
}

} // namespace corvalind
