#pragma once

#include "repositories/common/user_message.h"

#include <QString>

#include <stdexcept>

namespace corvalind {

// Failures whose cause is known where they are raised, so state holders catch them by type instead of
// reading a message. The technical detail stays in what() for the log; users see the state's German text.

// The record asked for does not exist (or is not visible to the caller).
class NotFound : public std::runtime_error
{
public:
    explicit NotFound(const QString &detail)
        : std::runtime_error(detail.toStdString())
    { }
};

// The backend no longer accepts the session: signed out elsewhere, deleted or expired.
class Unauthorised : public std::runtime_error
{
public:
    explicit Unauthorised(const QString &detail)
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

} // namespace corvalind
