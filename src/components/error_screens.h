#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace corvalind {

// Shown when the application cannot start: the error, an optional description and "Zur Anmeldung".
// "Zur Anmeldung" calls `onSignOut`, which must end the backend session; the owner then shows the sign-in.
// With `onRetry` (a failure that may pass, such as a server out of reach) "Erneut versuchen" stands
// beside it and calls `onRetry`.
class ErrorScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ErrorScreen(std::optional<QString> message, std::function<void()> onSignOut,
                         std::function<void()> onRetry = {}, QWidget *parent = nullptr);

    std::optional<QString> message() const { return m_message; }
    QPushButton *loginButton() const { return m_login; }
    // Null without `onRetry`.
    QPushButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_message;
    std::function<void()> m_onSignOut;
    std::function<void()> m_onRetry;
    QPushButton *m_login;
    QPushButton *m_retry = nullptr;
};

// The page of an address that does not exist: the application icon, "404" and a hint to check the address.
class NotFound : public QWidget
{
    Q_OBJECT
public:
    explicit NotFound(QWidget *parent = nullptr);
};

} // namespace corvalind
