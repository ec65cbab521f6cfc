// The customer-facing modes as the settings start them: full pages above the home screen, over the run's backend
// and the shop the home screen holds.
#include "shell_fixture.h"

#include "app/app_view.h"
#include "app/pages/customer_mode_lock.h"
#include "app/pages/customer_modes_pages.h"
#include "app/pages/home_page_factory.h"
#include "app/routes/editor_routes.h"
#include "components/custom_text_field.h"
#include "components/exit_pin_question.h"
#include "features/customers/screens/self_add_customer.h"
#include "features/kiosk/screens/kiosk_screen.h"
#include "features/offers/screens/offers_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "features/signature_pad/screens/signature_screen.h"
#include "features/tv_mode/screens/television_screen.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "widgets/page_stack.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class CustomerModesPagesTest : public ShopPagesTest
{
protected:
    void SetUp() override
    {
        ShopPagesTest::SetUp();
        Store shop = *m_store->state().store;
        shop.addCustomerPin = u"2468"_s;
        await(AppwriteStoreRepository(scope()).updateKioskMode(shop));
        m_store->add(store::GetStore{});
        ASSERT_TRUE(waitUntil([&] { return m_store->state().store->addCustomerPin == u"2468"_s; }));
        m_stack.setRoot(new QWidget);
        m_stack.resize(1200, 800);
        m_stack.show();
    }

    PageStack m_stack;
};

TEST_F(CustomerModesPagesTest, ThePadOpensAboveTheHomeScreenAndOnlyTheShopsPinLeavesIt)
{
    QCoro::Task<> open = openSignaturePad(m_stack.root(), context());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SignatureScreen *>(m_stack.top()) != nullptr; }));
    auto *pad = qobject_cast<SignatureScreen *>(m_stack.top());
    for (const QString &pin : {u"1357"_s, u"2468"_s}) {
        pad->askExitPin();
        QTest::keyClicks(pad->exitPinField(), pin);
        QTest::keyClick(pad->exitPinField(), Qt::Key_Return);
        if (pin != u"2468"_s) {
            // The PIN is judged as its question closes; a right one pops the page right then.
            ASSERT_TRUE(waitUntil([&] { return !pad->exitPinField()->isVisible(); }));
            EXPECT_EQ(m_stack.top(), pad);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    EXPECT_EQ(m_stack.depth(), 1);
}

TEST_F(CustomerModesPagesTest, TheKioskOpensAboveTheHomeScreenAndOnlyTheShopsPinLeavesIt)
{
    QCoro::Task<> open = openKiosk(m_stack.root(), context());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<KioskScreen *>(m_stack.top()) != nullptr; }));
    auto *kiosk = qobject_cast<KioskScreen *>(m_stack.top());
    for (const QString &pin : {u"1357"_s, u"2468"_s}) {
        kiosk->askToLeave();
        QLineEdit *field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = kiosk->findChild<QLineEdit *>(u"exitPin"_s)) != nullptr; }));
        QTest::keyClicks(field, pin);
        kiosk->findChild<QPushButton *>(u"confirmExit"_s)->click();
        if (pin != u"2468"_s) {
            // A wrong PIN is said so and its question stays for the next try (asking again raises that one);
            // a right one pops the page right then.
            auto *question = qobject_cast<ExitPinQuestion *>(field->window());
            ASSERT_NE(question, nullptr);
            ASSERT_TRUE(waitUntil([&] { return question->wrongPinNotice()->isVisible(); }));
            EXPECT_EQ(m_stack.top(), kiosk);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    EXPECT_EQ(m_stack.depth(), 1);
}

TEST_F(CustomerModesPagesTest, TheSelfRegistrationOpensAboveTheHomeScreenAndOnlyTheShopsPinLeavesIt)
{
    QCoro::Task<> open = openSelfRegistration(m_stack.root(), context());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SelfAddCustomer *>(m_stack.top()) != nullptr; }));
    auto *kiosk = qobject_cast<SelfAddCustomer *>(m_stack.top());
    EXPECT_EQ(kiosk->tiles().size(), 4) << "one tile per language";
    for (const QString &pin : {u"1357"_s, u"2468"_s}) {
        kiosk->askForPin();
        kiosk->pinField()->setText(pin);
        EXPECT_EQ(kiosk->confirmPin(), pin == u"2468"_s) << pin.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    EXPECT_EQ(m_stack.depth(), 1);
}

TEST_F(CustomerModesPagesTest, TheTelevisionOpensAboveTheHomeScreenAndOnlyTheShopsPinLeavesIt)
{
    QCoro::Task<> open = openTelevision(m_stack.root(), context());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TelevisionScreen *>(m_stack.top()) != nullptr; }));
    QWidget *television = m_stack.top();
    QToolButton *back = nullptr;
    for (QToolButton *button : television->findChildren<QToolButton *>())
        if (button->accessibleName() == u"Fernseher-Modus verlassen"_s)
            back = button;
    ASSERT_NE(back, nullptr);
    for (const QString &pin : {u"1357"_s, u"2468"_s}) {
        back->click();
        ExitPinQuestion *question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = television->findChild<ExitPinQuestion *>()) != nullptr; }));
        QTest::keyClicks(question->pinField(), pin);
        question->findChild<QPushButton *>(u"confirmExit"_s)->click();
        if (pin != u"2468"_s) {
            EXPECT_TRUE(question->wrongPinNotice()->isVisibleTo(question));
            EXPECT_EQ(m_stack.top(), television);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    EXPECT_EQ(m_stack.depth(), 1);
}

TEST_F(CustomerModesPagesTest, TheOffersAreAHomePage)
{
    std::unique_ptr<QWidget> built(createHomePage(HomeStatus::offers, context(), nullptr));
    EXPECT_NE(qobject_cast<OffersScreen *>(built.get()), nullptr) << "the offers page, no placeholder";
}

// The customer modes in the application's window, as a customer at the counter meets them: the window full screen,
// and closing it (the window manager's close button, Alt+F4) held back until the shop's PIN is given.
// The application's window over the shop, its root an empty page.
std::unique_ptr<AppView> windowOver(std::shared_ptr<StoreBloc> store)
{
    return std::make_unique<AppView>(
        std::move(store),
        Router({Route{.pattern = u"/"_s, .name = {}, .build = [](const RouteMatch &) { return new QWidget; }}}));
}

struct CustomerMode
{
    const char *name;
    QCoro::Task<> (*open)(QWidget *, HomePageContext);
};

// A failure names the mode, not the bytes of the case.
void PrintTo(const CustomerMode &mode, std::ostream *out) { *out << mode.name; }

const CustomerMode kCustomerModes[] = {
    {"Kiosk", openKiosk},
    {"SignaturePad", openSignaturePad},
    {"Television", openTelevision},
};

class CustomerModeLockTest
    : public CustomerModesPagesTest
    , public ::testing::WithParamInterface<CustomerMode>
{
protected:
    void SetUp() override
    {
        CustomerModesPagesTest::SetUp();
        m_window = windowOver(m_store);
        m_window->setWindowState(Qt::WindowMaximized);
        m_window->show();
    }

    void TearDown() override
    {
        m_window.reset();
        // A mode still shown ends with its window.
        if (m_open)
            waitUntil([&] { return m_open->isReady(); });
        CustomerModesPagesTest::TearDown();
    }

    // Opens the mode of the test's case in the window; the mode's page, or nullptr.
    QWidget *openMode()
    {
        PageStack *pages = m_window->pages();
        m_open.emplace(GetParam().open(pages->root(), context()));
        waitUntil([&] { return pages->depth() == 2; });
        return pages->depth() == 2 ? pages->top() : nullptr;
    }

    // Closes the window as the window manager does; whether it closed.
    bool closeWindow()
    {
        QCloseEvent event;
        QCoreApplication::sendEvent(m_window.get(), &event);
        return event.isAccepted();
    }

    // Closes the window while `mode` is shown: refused, and the PIN question over the mode instead; the question.
    ExitPinQuestion *closeIntoQuestion(QWidget *mode)
    {
        EXPECT_FALSE(closeWindow());
        return waitForQuestion(mode);
    }

    ExitPinQuestion *waitForQuestion(QWidget *mode)
    {
        ExitPinQuestion *question = nullptr;
        waitUntil([&] { return (question = mode->findChild<ExitPinQuestion *>()) && question->isVisible(); });
        return question && question->isVisible() ? question : nullptr;
    }

    static void answer(ExitPinQuestion *question, const QString &pin)
    {
        QTest::keyClicks(question->pinField(), pin);
        question->findChild<QPushButton *>(u"confirmExit"_s)->click();
    }

    std::unique_ptr<AppView> m_window;
    std::optional<QCoro::Task<>> m_open;
};

TEST_P(CustomerModeLockTest, TheWindowIsFullScreenWhileTheModeIsShown)
{
    EXPECT_FALSE(m_window->isFullScreen());
    ASSERT_NE(openMode(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return m_window->isFullScreen(); }));
}

TEST_P(CustomerModeLockTest, ClosingTheWindowIsRefusedWithoutThePin)
{
    QWidget *mode = openMode();
    ASSERT_NE(mode, nullptr);
    ExitPinQuestion *question = closeIntoQuestion(mode);
    ASSERT_NE(question, nullptr);
    // Closing again while the question is open asks no second time.
    EXPECT_FALSE(closeWindow());
    EXPECT_EQ(mode->findChildren<ExitPinQuestion *>().size(), 1);
    question->findChild<QPushButton *>(u"cancelExit"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !mode->findChild<ExitPinQuestion *>(); }));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->pages()->top(), mode);
    EXPECT_TRUE(m_window->isFullScreen());
}

TEST_P(CustomerModeLockTest, AWrongPinIsSaidAndTheQuestionStaysForAnotherTry)
{
    QWidget *mode = openMode();
    ASSERT_NE(mode, nullptr);
    ExitPinQuestion *question = closeIntoQuestion(mode);
    ASSERT_NE(question, nullptr);
    answer(question, u"1357"_s);
    QPointer<ExitPinQuestion> kept(question);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(question->isVisible());
    EXPECT_TRUE(question->wrongPinNotice()->isVisible());
    EXPECT_EQ(question->wrongPinNotice()->text(), u"Falscher Pin. Bitte versuchen Sie es erneut."_s);
    EXPECT_TRUE(question->pinField()->text().isEmpty()) << "the next try starts on an empty field";
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->pages()->top(), mode);
    // The second try with the right PIN goes through.
    answer(question, u"2468"_s);
    EXPECT_TRUE(waitUntil([&] { return !m_window->isVisible(); }));
}

TEST_P(CustomerModeLockTest, TheRightPinLeavesTheModeAndTheWindowClosesInTheStateItHadBefore)
{
    QWidget *mode = openMode();
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(waitUntil([&] { return m_window->isFullScreen(); }));
    ExitPinQuestion *question = closeIntoQuestion(mode);
    ASSERT_NE(question, nullptr);
    answer(question, u"2468"_s);
    ASSERT_TRUE(waitUntil([&] { return m_open->isReady(); }));
    EXPECT_EQ(m_window->pages()->depth(), 1);
    EXPECT_TRUE(waitUntil([&] { return !m_window->isVisible(); }));
    EXPECT_EQ(m_window->windowState(), Qt::WindowMaximized);
}

TEST_P(CustomerModeLockTest, OnceTheModeIsLeftTheWindowClosesWithoutAPin)
{
    QWidget *mode = openMode();
    ASSERT_NE(mode, nullptr);
    askToLeaveCustomerMode(mode);
    ExitPinQuestion *question = waitForQuestion(mode);
    ASSERT_NE(question, nullptr);
    answer(question, u"2468"_s);
    EXPECT_EQ(m_window->pages()->depth(), 1);
    // Before the left page is deleted on a later turn: the window closes at once, no PIN asked again.
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(mode->findChildren<ExitPinQuestion *>().size(), 1) << "only the answered question";
}

INSTANTIATE_TEST_SUITE_P(Modes, CustomerModeLockTest, ::testing::ValuesIn(kCustomerModes),
                         [](const ::testing::TestParamInfo<CustomerMode> &mode) { return mode.param.name; });

// Without a customer mode the window closes as it always did: at once, no PIN asked.
TEST_F(CustomerModesPagesTest, WithoutACustomerModeTheWindowClosesWithoutAPin)
{
    const std::unique_ptr<AppView> window = windowOver(m_store);
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->findChild<ExitPinQuestion *>());
    EXPECT_FALSE(window->isVisible());
}

} // namespace
