// Closing the application's window through the window manager while a customer mode is shown: an X server of the
// test's own with openbox, and Alt+F4 and the PIN typed as a customer at the counter would.

#include "../components/x_session.h"
#include "app/app_view.h"
#include "app/pages/customer_mode_lock.h"
#include "appwrite/client.h"
#include "components/exit_pin_question.h"
#include "core/utils/app_paths.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/common/store_scope.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/wait_until.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 15000;

class CustomerModeCloseInput : public RealInputTest
{
protected:
    void SetUp() override
    {
        RealInputTest::SetUp();
        if (endedInSetUp())
            return;
        // The window only follows the shop's state, which nothing here loads: its repositories go over a client
        // that is never asked, but a state holder releases them on closing and must have them.
        const auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>());
        m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope),
                                              std::make_shared<AppwriteStoreRepository>(scope));
        m_window = std::make_unique<AppView>(
            m_store,
            Router({Route{.pattern = u"/"_s, .name = {}, .build = [](const RouteMatch &) { return new QWidget; }}}));
        m_window->show();
        m_mode = new QWidget;
        m_open.emplace(runCustomerMode(m_window->pages(), m_mode, [] { return u"2468"_s; }));
        ASSERT_TRUE(waitUntil([&] { return m_window->isFullScreen(); }, kWaitMs));
        ASSERT_TRUE(XSession::bringToFront(m_window.get(), kWaitMs));
    }

    void TearDown() override
    {
        m_window.reset();
        if (m_open)
            waitUntil([&] { return m_open->isReady(); }, kWaitMs);
        if (m_store)
            m_store->close();
    }

    ScopedAppPaths m_paths;
    std::shared_ptr<StoreBloc> m_store;
    std::unique_ptr<AppView> m_window;
    QPointer<QWidget> m_mode;
    std::optional<QCoro::Task<>> m_open;
};

TEST_F(CustomerModeCloseInput, AltF4IsRefusedUntilTheShopsPinIsTyped)
{
    ASSERT_TRUE(XSession::key(u"alt+F4"_s));
    QPointer<ExitPinQuestion> question;
    ASSERT_TRUE(waitUntil(
        [&] { return (question = m_mode->findChild<ExitPinQuestion *>()) && question->pinField()->hasFocus(); },
        kWaitMs));
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_TRUE(XSession::type(u"1357"_s));
    ASSERT_TRUE(XSession::key(u"Return"_s));
    ASSERT_TRUE(waitUntil([&] { return question && question->wrongPinNotice()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->pages()->top(), m_mode.data());
    ASSERT_TRUE(XSession::type(u"2468"_s));
    ASSERT_TRUE(XSession::key(u"Return"_s));
    ASSERT_TRUE(waitUntil([&] { return !m_window->isVisible(); }, kWaitMs));
    EXPECT_FALSE(m_mode);
}

} // namespace

int main(int argc, char **argv) { return runRealInputTests(argc, argv); }
