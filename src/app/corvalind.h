#pragma once

#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/home_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace corvalind {

class AuthenticationBloc;
class MyUserBloc;
class PartnerBloc;
class SignInBloc;
class StoreBloc;
struct AuthenticationState;

// What the gate needs from the application: the two long-lived state holders, how to look a code without
// prefix up (a return card or a job number), what the home screen opens for other features, and the shop's backend.
struct GateDependencies
{
    std::shared_ptr<AuthenticationBloc> authentication;
    std::shared_ptr<StoreBloc> store;
    std::function<JobCodeLookup()> jobCodes;
    HomeScreenHooks hooks;
    // The backend of the shop the pages' repositories work on.
    ScopePtr scope;
};

// The page of "/": from the sign-in state and the store state it decides what the counter application
// shows (waiting, welcome and sign-in, splash while the shop loads, the start-up error, or the home screen
// below the signed-in user's state holders) and tells the store state when to load and forget the shop.
class Corvalind : public QWidget
{
    Q_OBJECT
public:
    enum class Content { none, waiting, welcome, splash, home, error };

    explicit Corvalind(GateDependencies dependencies, QWidget *parent = nullptr);
    ~Corvalind() override;

    Content content() const { return m_content; }
    QWidget *contentWidget() const { return m_widget; }
    // The signed-in user's state holders while the home screen is shown.
    const std::shared_ptr<SignInBloc> &signInBloc() const { return m_signIn; }
    const std::shared_ptr<MyUserBloc> &myUserBloc() const { return m_myUser; }
    const std::shared_ptr<HomeBloc> &homeBloc() const { return m_home; }

Q_SIGNALS:
    void contentChanged(corvalind::Corvalind::Content content);

private:
    void onAuthenticationChanged(const AuthenticationState &state);
    void render();
    void show(Content content, QWidget *widget);
    QWidget *makeHome();
    void closeUserBlocs();
    void showStartFailure(const QString &message);
    void returnToSignIn();

    GateDependencies m_deps;
    QStackedLayout *m_layout;
    Content m_content = Content::none;
    QWidget *m_widget = nullptr;
    std::shared_ptr<SignInBloc> m_signIn;
    std::shared_ptr<MyUserBloc> m_myUser;
    std::shared_ptr<PartnerBloc> m_partner;
    std::shared_ptr<HomeBloc> m_home;
};

} // namespace corvalind
