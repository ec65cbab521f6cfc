/*
 * Composes the error text once, at construction, so what() can return a pointer without
 * allocating.
 */
#include "appwrite/exception.h"

namespace corvalind::appwrite {

// mWhat is declared last and so initialised last; text() reads the other three members.
AppwriteException::AppwriteException(int code, QString type, QString message)
    : mCode(code)
    , mType(std::move(type))
    , mMessage(std::move(message))
    , mWhat(text().toStdString())
{ }

QString AppwriteException::text() const
{
    return QStringLiteral("AppwriteException: %1, %2 (%3)").arg(mType, mMessage, QString::number(mCode));
}

} // namespace corvalind::appwrite
