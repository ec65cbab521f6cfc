#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvalind::appwrite {

// A failed backend call. `code` is the HTTP status (0 when no answer arrived at all),
// `type` the service's error type ("document_not_found", ...). what() carries the code so
// callers that only look at the text can still tell a 404 from a 401.
class AppwriteException : public std::exception
{
public:
    AppwriteException(int code, QString type, QString message);

    int code() const noexcept { return mCode; }
    const QString &type() const noexcept { return mType; }
    const QString &message() const noexcept { return mMessage; }
    // "AppwriteException: <type>, <message> (<code>)"
    QString text() const;
    const char *what() const noexcept override { return mWhat.c_str(); }

private:
    int mCode;
    QString mType;
    QString mMessage;
    std::string mWhat;
};

} // namespace corvalind::appwrite
