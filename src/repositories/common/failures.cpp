#include "repositories/common/failures.h"

#include "appwrite/exception.h"

namespace corvalind {

QString serverBusyText()
{
    return QStringLiteral("Der Server ist gerade ausgelastet oder mit einer Wiederherstellung beschäftigt. Bitte "
                          "gleich noch einmal versuchen.");
}

void raiseTypedFailure(const appwrite::AppwriteException &error)
{
    switch (error.code()) {
    case 0:
        throw Unreachable(error.text());
    case 404:
        throw NotFoundError(error.text());
    case 401:
        throw Unauthorised(error.text(), error.type());
    case 503:
        throw ServerBusy(error.text());
    default:
        return;
    }
}

} // namespace corvalind
