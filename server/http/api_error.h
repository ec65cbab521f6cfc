#pragma once

#include <QString>

#include <stdexcept>

namespace corvalind::server {

// A failure that reaches the caller as the service's error body {"message","code","type","version"}.
class ApiError : public std::runtime_error
{
public:
    ApiError(int code, QString type, QString message)
        : std::runtime_error(type.toStdString())
        , m_code(code)
        , m_type(std::move(type))
        , m_message(std::move(message))
    { }

    int code() const { return m_code; }
    const QString &type() const { return m_type; }
    const QString &message() const { return m_message; }

    static ApiError documentNotFound();
    static ApiError documentAlreadyExists();
    static ApiError databaseNotFound();
    static ApiError collectionNotFound();
    static ApiError unauthorized();
    static ApiError guestScope(const QString &scope);
    static ApiError invalidStructure(const QString &detail);
    static ApiError invalidQuery(const QString &detail);
    static ApiError argumentInvalid(const QString &detail);
    static ApiError routeNotFound();
    // A text the request carries (in its body, query, path or headers) holds a NUL character, which neither store
    // keeps.
    static ApiError nulCharacter();
    static ApiError cursorNotFound(const QString &documentId);
    static ApiError invalidCursor();
    // 503: another work (a restore) writes the store for longer than a caller should wait; asked to try again.
    static ApiError storeBusy();
    // 503: the database the servers of a chain share cannot be reached, or takes no further connection.
    static ApiError databaseAway();

private:
    int m_code;
    QString m_type;
    QString m_message;
};

} // namespace corvalind::server
