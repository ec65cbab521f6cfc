#pragma once

#include "repositories/common/user_message.h"

#include <QString>

#include <stdexcept>
#include <utility>

namespace corvalind::appwrite {
class AppwriteException;
}

namespace corvalind {

// Failures whose cause is known where they are raised, so state holders catch them by type instead of
// reading a message. The technical detail stays in what() for the log; users see the state's German text.

// The record asked for does not exist (or is not visible to the caller). Not "NotFound": that is the
// not-found page's widget, and two classes of one name in one namespace share their type information,
// so a catch would take the one for the other.
class NotFoundError : public std::runtime_error
{
public:
    explicit NotFoundError(const QString &detail)
        : std::runtime_error(detail.toStdString())
    { }
};

// The backend no longer accepts the session: signed out elsewhere, deleted or expired.
class Unauthorised : public std::runtime_error
{
public:
    explicit Unauthorised(const QString &detail, QString backendType = {})
        : std::runtime_error(detail.toStdString())
        , m_backendType(std::move(backendType))
    { }

    // The backend's error type ("user_session_already_exists", ...), when the backend refused.
    const QString &backendType() const noexcept { return m_backendType; }

private:
    QString m_backendType;
};

// The backend gave no answer at all: it is down or out of reach. Trying again later may mend it.
class Unreachable : public std::runtime_error
{
public:
    explicit Unreachable(const QString &detail)
        : std::runtime_error(detail.toStdString())
    { }
};

// A call that must answer with content answered with nothing.
class EmptyAnswer : public std::runtime_error
{
public:
    explicit EmptyAnswer(const QString &detail)
        : std::runtime_error(detail.toStdString())
    { }
};

// The backend took nothing for now (503): it is busy with a long write, such as a restore, or with too many
// callers, or the proxy in front of the servers reached none of them (502, 504). Whatever the form held stays; the
// same save a moment later may go through. Not a UserMessage: those carry a refusal with a meaning of its own (a shop
// without a process, say).
class ServerBusy : public std::runtime_error
{
public:
    explicit ServerBusy(const QString &detail)
        : std::runtime_error(detail.toStdString())
    { }
};

// What the user reads about a ServerBusy.
QString serverBusyText();

// The one translation of the backend's refusals into these types: 404 raises NotFoundError, 401 Unauthorised,
// 502, 503 and 504 ServerBusy; any other failure returns, and the caller rethrows it as it is. Every scope's client
// runs it for each failed answer.
void raiseTypedFailure(const appwrite::AppwriteException &error);

} // namespace corvalind
