#include "repositories/common/failures.h"

#include "appwrite/exception.h"

namespace corvalind {

void raiseTypedFailure(const appwrite::AppwriteException &error)
{
    switch (error.code()) {
    case 0:
        throw Unreachable(error.text());
    case 404:
        throw NotFoundError(error.text());
    case 401:
        throw Unauthorised(error.text(), error.type());
    default:
        return;
    }
}

} // namespace corvalind
