#pragma once

#include <QString>

#include <stdexcept>

namespace corvalind {

// A failure whose text is meant for the user as it stands (German). Screens show message(); the log gets it too.
class UserMessage : public std::runtime_error
{
public:
    explicit UserMessage(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace corvalind
