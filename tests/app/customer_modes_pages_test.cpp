// The customer-facing modes as the settings start them: full pages above the home screen, over the run's backend
// and the shop the home screen holds.
#include "shell_fixture.h"

#include "app/pages/customer_modes_pages.h"
#include "app/pages/home_page_factory.h"
#include "app/routes/editor_routes.h"
#include "components/custom_text_field.h"
#include "features/customers/screens/self_add_customer.h"
#include "features/kiosk/screens/kiosk_screen.h"
#include "features/offers/screens/offers_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "features/signature_pad/screens/signature_screen.h"
#include "features/tv_mode/screens/television_screen.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "widgets/page_stack.h"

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
        const QPointer<QWidget> question = field->window();
        kiosk->findChild<QPushButton *>(u"confirmExit"_s)->click();
        if (pin != u"2468"_s) {
            // The PIN is judged as its question closes, and a right one pops the page right then. The next
            // question is asked once this one is gone.
            ASSERT_TRUE(waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !question;
            }));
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

TEST_F(CustomerModesPagesTest, TheTelevisionOpensAboveTheHomeScreenAndItsArrowLeavesIt)
{
    QCoro::Task<> open = openTelevision(m_stack.root(), context());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TelevisionScreen *>(m_stack.top()) != nullptr; }));
    QToolButton *back = nullptr;
    for (QToolButton *button : m_stack.top()->findChildren<QToolButton *>())
        if (button->accessibleName() == u"Fernseher-Modus verlassen"_s)
            back = button;
    ASSERT_NE(back, nullptr);
    back->click();
    ASSERT_TRUE(waitUntil([&] { return open.isReady(); }));
    EXPECT_EQ(m_stack.depth(), 1);
}

TEST_F(CustomerModesPagesTest, TheOffersAreAHomePage)
{
    std::unique_ptr<QWidget> built(createHomePage(HomeStatus::offers, context(), nullptr));
    EXPECT_NE(qobject_cast<OffersScreen *>(built.get()), nullptr) << "the offers page, no placeholder";
}

} // namespace
