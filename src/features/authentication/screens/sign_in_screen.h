#pragma once

#include <QWidget>

#include <memory>

class QPushButton;
class QToolButton;

namespace corvalind {

class AuthenticationBloc;
class BusyIndicator;
class CustomTextField;
class SignInBloc;

// The sign-in form: e-mail, password (hidden until the eye is pressed) and "Einloggen".
class SignInScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 600;

    explicit SignInScreen(std::shared_ptr<SignInBloc> bloc, QWidget *parent = nullptr);

    CustomTextField *emailField() const { return m_email; }
    CustomTextField *passwordField() const { return m_password; }
    QToolButton *visibilityButton() const { return m_visibility; }
    QPushButton *signInButton() const { return m_submit; }
    bool passwordHidden() const { return m_hidden; }
    // True from a sent sign-in until its answer: the button shows the indicator and presses are ignored.
    bool isBusy() const { return m_busy; }
    BusyIndicator *busyIndicator() const { return m_indicator; }

    // Validates the form and, when both fields are valid, sends the texts as typed; does nothing while a
    // sign-in runs.
    void submit();

private:
    void setPasswordHidden(bool hidden);
    void setBusy(bool busy);

    std::shared_ptr<SignInBloc> m_bloc;
    CustomTextField *m_email;
    CustomTextField *m_password;
    QToolButton *m_visibility;
    QPushButton *m_submit;
    BusyIndicator *m_indicator;
    bool m_hidden = true;
    bool m_busy = false;
};

// What a signed-out user sees: "Willkommen bei Corvalind" above the sign-in form.
class WelcomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeScreen(std::shared_ptr<AuthenticationBloc> authentication, QWidget *parent = nullptr);

    SignInScreen *form() const { return m_form; }
    const std::shared_ptr<SignInBloc> &signInBloc() const { return m_signIn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<SignInBloc> m_signIn;
    SignInScreen *m_form;
};

} // namespace corvalind
