#include "repositories/common/failures.h"

#include "appwrite/exception.h"

namespace corvalind {

QString serverBusyText()
{
    return QStringLiteral("Der Server ist gerade ausgelastet, nicht erreichbar oder mit einer Wiederherstellung "
                          "beschäftigt. Bitte gleich noch einmal versuchen.");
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
    // 502 and 504 come from a proxy in front of the servers that reached none of them in time: as a busy server, the
    // same call a moment later may go through.
    case 502:
    case 503:
    case 504:
        throw ServerBusy(error.text());
    default:
        return;
    }
}

} // namespace corvalind
