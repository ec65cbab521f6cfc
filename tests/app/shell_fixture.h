#pragma once

#include "app/app_view.h"
#include "appwrite/client.h"
#include "core/utils/app_paths.h"
#include "features/shell/blocs/home_page_context.h"
#include "repositories/common/store_scope.h"
#include "support/await_task.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvalind {
class Corvalind;
class StoreBloc;
} // namespace corvalind

namespace corvalind::testing {

// One local server per suite. Every test gets its own folders, preferences and cache, a scope over a backend
// client without a session as the backend of the run, and starts the application the way main() does.
class ShellTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    static TestServer &server() { return *s_server; }
    appwrite::Client &client() { return *m_client; }
    // The run's backend: empty ids until the gate loads a shop.
    const std::shared_ptr<StoreScope> &scope() const { return m_scope; }
    // Hands the run another client (before startApplication); the ids stay empty.
    void useClient(std::shared_ptr<appwrite::Client> client);
    const ScopedAppPaths &paths() const { return *m_paths; }

    // A new shop with its owner; every call makes another shop.
    TestShop createShop();

    // Starts the window (offscreen, `width` wide) with the gate at "/".
    void startApplication(int width = 1200);
    AppView &view() { return *m_view; }
    const std::shared_ptr<StoreBloc> &storeBloc() const { return m_store; }
    // The gate as the router built it.
    Corvalind &gate();
    // Waits until the window's top page is of type W (the gate's content or a pushed page); nullptr on timeout.
    template <class W>
    W *waitForPage(int timeoutMs = 8000);
    // Fills the sign-in form and presses "Einloggen".
    void signInWithForm(const QString &email, const QString &password);

private:
    QWidget *visiblePage();

    static TestServer *s_server;
    std::unique_ptr<ScopedAppPaths> m_paths;
    std::shared_ptr<appwrite::Client> m_client;
    std::shared_ptr<StoreScope> m_scope;
    std::shared_ptr<StoreBloc> m_store;
    std::unique_ptr<AppView> m_view;
};

// A shop whose owner is signed in on the run's client, with the shop, the user and the home navigation loaded as
// the home screen holds them: what a home page is built from.
class ShopPagesTest : public ShellTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    HomePageContext context() const { return {m_store, m_myUser, m_home, scope()}; }

    TestShop m_shop;
    std::shared_ptr<StoreBloc> m_store;
    std::shared_ptr<MyUserBloc> m_myUser;
    std::shared_ptr<HomeBloc> m_home;
};

template <class W>
W *ShellTest::waitForPage(int timeoutMs)
{
    W *found = nullptr;
    waitUntil(
        [&] {
            found = qobject_cast<W *>(visiblePage());
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

} // namespace corvalind::testing
