/*
 * Shows one page at a time according to the sign-in state and the store state, and keeps the state
 * holders that live as long as the home screen. An authentication change takes two paths: a
 * listener tells the store bloc to load or forget the shop, and render() picks the page. render()
 * compares with m_content before it builds, so a repeated state leaves the current page alone, and
 * show() does the swap. Whatever page is wanted next, other code here adds an event or calls
 * show() and leaves the choice to those two.
 */
#include "app/corvalind.h"

#include "app/installation.h"
#include "app/pages/home_page_factory.h"
#include "app/pages/staff_pages.h"
#include "app/routes/editor_routes.h"
#include "app/routes/first_run_routes.h"
#include "app/routes/partner_route.h"
#include "bloc/bloc_connections.h"
#include "components/error_screens.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/authentication/blocs/sign_in_bloc.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/authentication/screens/splash_screen.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/partner_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "widgets/busy_indicator.h"
#include "widgets/page_stack.h"

#include <QDesktopServices>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The page while the session is checked, the first thing a start shows. There is nothing behind it yet, so it
// is the busy indicator alone: the overlay's blurred copy of the page behind would cost a whole extra render of
// the window before its first frame.
QWidget *waitingPage()
{
    auto *page = new QWidget;
    page->setAccessibleName(QString::fromUtf16(LoadingOverlay::kBusyName));
    auto *column = new QVBoxLayout(page);
    column->addWidget(new BusyIndicator(BusyIndicator::Shape::Circular, page), 0, Qt::AlignCenter);
    return page;
}

} // namespace

Corvalind::Corvalind(GateDependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_layout(new QStackedLayout(this))
{
    setObjectName(u"gate"_s);
    connectListener(this, m_deps.authentication,
                    [this](const AuthenticationState &state) { onAuthenticationChanged(state); });
    connectBuilder(this, m_deps.store, [this](const StoreState &) { render(); });
    connectBuilder(this, m_deps.authentication, [this](const AuthenticationState &) { render(); });
    m_deps.authentication->add(authentication::AuthenticationStarted{});
}

// Closes the state holders explicitly, since releasing the shared pointers ends nothing while the
// home screen's context still holds copies.
Corvalind::~Corvalind() { closeUserBlocs(); }

void Corvalind::onAuthenticationChanged(const AuthenticationState &state)
{
    // Only the two settled outcomes reach the store bloc; while the session is unknown or in error
    // the shop stays as it is.
    switch (state.status) {
    case AuthenticationStatus::unauthenticated:
        m_deps.store->add(store::LogOut{});
        break;
    case AuthenticationStatus::authenticated:
        m_deps.store->add(store::GetStore{});
        break;
    case AuthenticationStatus::unknown:
    case AuthenticationStatus::error:
        break;
    }
}

void Corvalind::render()
{
    // Both states are read afresh, whichever of the two blocs changed, because the page depends on
    // the pair.
    const AuthenticationState &auth = m_deps.authentication->state();
    const bool hasStore = m_deps.store->state().store.has_value();
    switch (auth.status) {
    case AuthenticationStatus::unknown:
        if (m_content != Content::waiting) {
            show(Content::waiting, waitingPage());
        }
        break;
    case AuthenticationStatus::unauthenticated:
        // The notice goes with building the page, so a message that comes while the sign-in is
        // already shown raises none.
        if (m_content != Content::welcome) {
            auto *welcome = new WelcomeScreen(m_deps.authentication);
            show(Content::welcome, welcome);
            // Signed out without asking (the session ended elsewhere): say why, once, over the sign-in.
            if (auth.message)
                showNotice(welcome, u"Abgemeldet"_s, *auth.message);
        }
        break;
    case AuthenticationStatus::error:
        if (m_content != Content::error) {
            // A server out of reach may be back in a moment: checking again is offered besides the sign-in.
            std::function<void()> retry;
            // For other errors `retry` stays an empty function.
            if (auth.unreachable)
                retry = [this] { m_deps.authentication->add(authentication::AuthenticationStarted{}); };
            std::function<void()> toLogin = [this] { returnToSignIn(); };
            show(Content::error, new ErrorScreen(auth.message, std::move(toLogin), std::move(retry)));
        }
        break;
    case AuthenticationStatus::authenticated:
        // Once signed in, the shop decides: losing it leads from home back to the splash, gaining
        // it leads to home. A store change that keeps the shop, such as a new colour, does not
        // rebuild the home screen.
        if (!hasStore && m_content != Content::splash) {
            show(Content::splash,
                 new SplashScreen(m_deps.store, [this](const QString &message) { showStartFailure(message); }));
        } else if (hasStore && m_content != Content::home) {
            show(Content::home, makeHome());
        }
        break;
    }
}

void Corvalind::show(Content content, QWidget *widget)
{
    // Home is left out because makeHome() runs as the argument of show(), before this body:
    // closing here would close the state holders it has just created.
    if (content != Content::home) {
        closeUserBlocs();
        // Pages pushed over the gate (the start-up error page, an editor) belong to what it showed before.
        if (PageStack *stack = PageStack::of(this)) {
            // Popping ends at depth 1, so the root page stays.
            while (stack->depth() > 1)
                stack->pop();
        }
    }
    QWidget *old = m_widget;
    m_content = content;
    m_widget = widget;
    m_layout->addWidget(widget);
    m_layout->setCurrentWidget(widget);
    if (old) {
        m_layout->removeWidget(old);
        // Deletion waits for the event loop, as the swap can be set off by code of the old page
        // itself, such as a button's handler.
        old->deleteLater();
    }
    // Emitted last, so that a receiver reading content() or contentWidget() gets the new page.
    Q_EMIT contentChanged(content);
}

QWidget *Corvalind::makeHome()
{
    // The signed-in user's state holders are made anew for every home screen and closed with it.
    closeUserBlocs();
    const std::shared_ptr<UserRepository> &users = m_deps.authentication->userRepository();
    m_signIn = std::make_shared<SignInBloc>(m_deps.authentication, users);
    m_myUser = std::make_shared<MyUserBloc>(users);
    m_myUser->add(my_user::GetMyUser{});
    // Without a factory for job codes the bloc works with a default-made lookup.
    m_home = std::make_shared<HomeBloc>(m_deps.jobCodes ? m_deps.jobCodes() : JobCodeLookup{});
    const std::optional<Store> &store = m_deps.store->state().store;
    // The flag is false when there is no shop.
    m_home->add(home::HomeLoadVersionComparison{store && store->reducedColor});

    // One list serves both the repository and the bloc, so the two agree on the partners.
    const QList<PartnerConfiguration> partners{accountingPartner()};
    m_partner = std::make_shared<PartnerBloc>(
        std::make_shared<AppwritePartnerRepository>(m_deps.scope, partners,
                                                    [](const QUrl &address) { QDesktopServices::openUrl(address); }),
        partners);
    m_partner->add(partner::PartnerSubscribe{});
    m_partner->add(partner::LoadPartnerConnections{});

    // The context is filled in steps, and the order counts: logout is set before ownProfileRoute()
    // takes the context, and openProfile before homePageFactory() does. Moved up, those calls
    // would get a context without them.
    HomePageContext context{m_deps.store, m_myUser, m_home, m_deps.scope, m_partner};
    // Held weakly so that the logout function, kept in the context and the hooks, does not keep
    // the authentication bloc alive; once the bloc is gone, logging out does nothing.
    std::weak_ptr<AuthenticationBloc> authentication = m_deps.authentication;
    context.logout = [authentication] {
        if (auto bloc = authentication.lock())
            bloc->add(authentication::AuthenticationLogout{});
    };
    HomeScreenHooks hooks = m_deps.hooks;
    // A profile hook that came with the dependencies wins over the own route, and the same holds
    // for openGame below. The other hooks set here replace whatever was passed in.
    if (!hooks.openProfile)
        hooks.openProfile = ownProfileRoute(context);
    // Captures a copy of the hook, because `hooks` is moved into the home screen at the end.
    context.openProfile = [open = hooks.openProfile](QWidget *caller) {
        QCoro::Task<> opening = open(caller); // goes on by itself
    };
    hooks.createPage = homePageFactory(context);
    hooks.openInvoice = [route = invoiceRoute(context)](QWidget *page, QString id) {
        return route(page, InvoiceRouteArguments{.invoiceId = id});
    };
    hooks.openMaintenance = [route = maintenanceRoute(context)](QWidget *page, QString id) {
        return route(page, MaintenanceRouteArguments{.maintenanceId = id});
    };
    if (!hooks.openGame)
        hooks.openGame = openSnakeGame;
    hooks.openMigration = migrationHook(m_deps.scope);
    hooks.openOnboarding = onboardingHook(m_deps.scope, m_deps.store);
    hooks.openPartners = [context](QWidget *page) {
        QCoro::Task<> opening = openPartnerPage(context, page); // goes on by itself
    };
    hooks.logout = context.logout;
    return new HomeScreen(context, std::move(hooks));
}

// Can be called repeatedly: the pointers are null afterwards, so a second call finds nothing to
// close. makeHome(), show() and the destructor rely on this, for example when the sign-in is shown
// first and the window is destroyed later.
void Corvalind::closeUserBlocs()
{
    if (m_signIn)
        m_signIn->close();
    if (m_myUser)
        m_myUser->close();
    if (m_home)
        m_home->close();
    if (m_partner)
        m_partner->close();
    // Released only after all four are closed, so none goes away here while another is still
    // running.
    m_partner.reset();
    m_signIn.reset();
    m_myUser.reset();
    m_home.reset();
}

// With a page stack the error page lies over the splash, which stays the current content; show()
// pops it when the content changes to anything but home. Without a stack the error page takes the
// splash's place.
void Corvalind::showStartFailure(const QString &message)
{
    PageStack *stack = PageStack::of(this);
    auto *page = new ErrorScreen(message, [this] { returnToSignIn(); });
    if (stack)
        stack->pushPage(page);
    else
        show(Content::error, page);
}

void Corvalind::returnToSignIn()
{
    // Switches no page itself: render() follows the state that comes of this event.
    m_deps.authentication->add(authentication::AuthenticationUserChanged{std::nullopt});
}

} // namespace corvalind
