/*
 * Builds and dismantles the environment of the application tests: the server lives as long as the
 * suite, while folders, client and scope are made anew for each test and the cache is emptied.
 * ShellTest opens the window on request; ShopPagesTest instead signs an owner in and loads the
 * blocs without a window. Teardown releases the users of a resource before the resource itself.
 */
#include "shell_fixture.h"

#include "app/app_view.h"
#include "app/corvalind.h"
#include "app/startup.h"
#include "appwrite/account.h"
#include "components/custom_text_field.h"
#include "core/cache.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "widgets/page_stack.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

namespace corvalind::testing {

TestServer *ShellTest::s_server = nullptr;

void ShellTest::SetUpTestSuite() { s_server = new TestServer; }

void ShellTest::TearDownTestSuite()
{
    delete s_server;
    s_server = nullptr;
}

void ShellTest::SetUp()
{
    m_paths = std::make_unique<ScopedAppPaths>();
    cache().clearForTests();
    const appwrite::ClientSettings settings = s_server->clientSettings();
    useClient(std::make_shared<appwrite::Client>(settings));
}

void ShellTest::useClient(std::shared_ptr<appwrite::Client> client)
{
    // The scope is built on the client, so both are replaced together; a bloc or view that already
    // exists would keep the old scope.
    m_client = std::move(client);
    m_scope = std::make_shared<StoreScope>(m_client);
}

void ShellTest::TearDown()
{
    m_view.reset();
    if (m_store)
        m_store->close();
    m_store.reset();
    // Objects handed to deleteLater would otherwise wait for an event loop; this destroys them
    // while the scope and client still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_scope.reset();
    m_client.reset();
    cache().clearForTests();
    m_paths.reset();
}

TestShop ShellTest::createShop()
{
    // The counter is not reset between tests, so names and mail addresses stay distinct: the first
    // call gives "Werkstatt 1", the next "Werkstatt 2".
    static int shops = 0;
    ++shops;
    return s_server->createShop(QStringLiteral("Werkstatt %1").arg(shops),
                                QStringLiteral("inhaber%1@werkstatt.example").arg(shops), QStringLiteral("geheim-123"));
}

void ShellTest::startApplication(int width)
{
    m_store = createStoreBloc(m_scope);
    m_view = createAppView(m_scope, m_store);
    m_view->resize(width, 800);
    m_view->show();
}

Corvalind &ShellTest::gate() { return *qobject_cast<Corvalind *>(m_view->pages()->root()); }

// Looks through the gate to the page it currently shows, so a test can wait for that screen by its
// own type. Before startApplication the result is nullptr, which waitForPage takes as not there
// yet.
QWidget *ShellTest::visiblePage()
{
    if (!m_view)
        return nullptr;
    QWidget *top = m_view->pages()->top();
    if (auto *gatePage = qobject_cast<Corvalind *>(top))
        return gatePage->contentWidget();
    return top;
}

void ShellTest::signInWithForm(const QString &email, const QString &password)
{
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    welcome->form()->emailField()->lineEdit()->setText(email);
    welcome->form()->passwordField()->lineEdit()->setText(password);
    welcome->form()->signInButton()->click();
}

void ShopPagesTest::SetUp()
{
    ShellTest::SetUp();
    m_shop = createShop();
    await(appwrite::Account(client()).createEmailPasswordSession(m_shop.ownerEmail, m_shop.ownerPassword));
    m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                          std::make_shared<AppwriteStoreRepository>(scope()));
    m_store->add(store::GetStore{});
    ASSERT_TRUE(waitUntil([&] { return m_store->state().store.has_value(); }));
    m_myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
    m_myUser->add(my_user::GetMyUser{});
    m_home = std::make_shared<HomeBloc>(JobCodeLookup{});
    ASSERT_TRUE(waitUntil([&] { return m_myUser->state().user.has_value(); }));
}

void ShopPagesTest::TearDown()
{
    // A failed ASSERT ends SetUp early, yet GoogleTest still runs TearDown, so a bloc can be null
    // here.
    if (m_store)
        m_store->close();
    if (m_myUser)
        m_myUser->close();
    if (m_home)
        m_home->close();
    ShellTest::TearDown();
}

} // namespace corvalind::testing
