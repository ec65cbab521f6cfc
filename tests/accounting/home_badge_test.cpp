#include "repositories/accounting_fixture.h"

#include "app/pages/home_page_factory.h"
#include "app/routes/partner_route.h"
#include "app/startup.h"
#include "core/utils/app_paths.h"
#include "features/home/screens/home_screen.h"
#include "features/partner_settings/screens/partner_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/partner_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::AccountingTest;
using testing::waitUntil;

// The whole home screen of a signed-in owner, built the way the application builds it after sign-in: its pages
// from the page factory, its state holders, the partner connections followed live, and the partner page opened
// from the badge over the same page stack.
class HomeBadgeTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        AccountingTest::SetUp();
        m_paths = std::make_unique<ScopedAppPaths>();
        m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                              std::make_shared<AppwriteStoreRepository>(scope()));
        m_store->add(store::GetStore{});
        ASSERT_TRUE(waitUntil([&] { return m_store->state().store && m_store->followsStore(); }));
        m_myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
        m_myUser->add(my_user::GetMyUser{});
        m_home = std::make_shared<HomeBloc>(jobCodeLookup(scope()));
        m_partner = std::make_shared<PartnerBloc>(partnerRepository(), QList<PartnerConfiguration>{configuration()});
        m_partner->add(partner::PartnerSubscribe{});
        m_partner->add(partner::LoadPartnerConnections{});

        const HomePageContext context{m_store, m_myUser, m_home, scope(), m_partner};
        HomeScreenHooks hooks;
        hooks.createPage = homePageFactory(context);
        hooks.openPartners = [context](QWidget *page) {
            QCoro::Task<> opening = openPartnerPage(context, page); // goes on by itself
        };
        m_screen = new HomeScreen(context, std::move(hooks));
        m_stack.setRoot(m_screen);
        m_stack.resize(1200, 800);
        m_stack.show();
        ASSERT_TRUE(waitUntil([&] { return !m_screen->isWaitingForUser(); }));
        ASSERT_TRUE(waitUntil([&] { return m_partner->state().status == PartnerStatus::success; }));
    }

    void TearDown() override
    {
        m_stack.setRoot(new QWidget);
        closeBloc(m_partner);
        closeBloc(m_home);
        closeBloc(m_myUser);
        closeBloc(m_store);
        m_paths.reset();
        AccountingTest::TearDown();
    }

    template <typename B>
    static void closeBloc(const std::shared_ptr<B> &bloc)
    {
        if (bloc)
            bloc->close();
    }
    QList<QToolButton *> badges() const { return m_screen->findChildren<QToolButton *>(u"partnerBadge"_s); }
    void shoot(const QString &name)
    {
        if (const QString shots = qEnvironmentVariable("CORVALIND_ACCOUNTING_SHOTS"); !shots.isEmpty())
            m_stack.grab().save(shots + u'/' + name + u".png"_s); // pictures only when asked for
    }

    std::unique_ptr<ScopedAppPaths> m_paths;
    std::shared_ptr<StoreBloc> m_store;
    std::shared_ptr<MyUserBloc> m_myUser;
    std::shared_ptr<HomeBloc> m_home;
    std::shared_ptr<PartnerBloc> m_partner;
    PageStack m_stack;
    HomeScreen *m_screen = nullptr;
};

// A sign-in completed in the browser reaches the home screen without a reload: the badge appears in its top
// bar, opens the partner page, and is gone once that page disconnects.
TEST_F(HomeBadgeTest, BadgeFollowsTheConnection)
{
    EXPECT_TRUE(badges().isEmpty());
    shoot(u"home_not_connected"_s);

    // The return page's part, from another device: the home screen learns of it only through the server.
    auto returnPage = partnerRepository();
    const Json answer = completeSignIn(*returnPage);
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    // The badge is made, then laid out and shown in a later turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return badges().size() == 1 && badges().first()->isVisible(); }));
    QToolButton *badge = badges().first();
    EXPECT_EQ(badge->text(), configuration().name);
    EXPECT_EQ(badge->toolTip(), u"Mit "_s + configuration().name + u" verbunden"_s);
    shoot(u"home_connected"_s);

    QTest::mouseClick(badge, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PartnerScreen *>(m_stack.top()) != nullptr; }));
    auto *partnerPage = dynamic_cast<PartnerScreen *>(m_stack.top());
    QPushButton *toggle = partnerPage->findChild<QPushButton *>(u"partnerToggle"_s);
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(waitUntil([&] { return toggle->text() == u"Trennen"_s; }));

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_partner->state().partnerConnections.isEmpty(); }, 10000));
    m_stack.pop();
    ASSERT_TRUE(waitUntil([&] { return badges().isEmpty(); }));
    EXPECT_EQ(m_stack.top(), m_screen);
    EXPECT_TRUE(testing::await(returnPage->listAllConnections()).isEmpty());
}

// The cards follow the window: beside each other while there is room, one below the other and as wide as the
// window when it is narrow, and back again.
TEST_F(HomeBadgeTest, PartnerCardsFollowTheWindowWidth)
{
    PartnerScreen page(m_partner, {});
    const auto card = [&] { return page.findChild<QWidget *>(u"partnerCard"_s); };
    const auto more = [&] {
        for (QLabel *label : page.findChildren<QLabel *>())
            if (label->text().startsWith(u"mehr Partneranbindungen"_s))
                return static_cast<QWidget *>(label);
        return static_cast<QWidget *>(nullptr);
    };
    page.resize(1400, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return card() && more() && card()->isVisible(); }));
    const QLabel *logo = page.findChild<QLabel *>(u"partnerLogo"_s);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->height(), 120);
    for (const int width : {1400, 450, 700}) {
        page.resize(width, 700);
        ASSERT_TRUE(waitUntil([&] { return card() && more() && more()->isVisible(); }));
        QApplication::processEvents();
        const QRect cardPlace = card()->geometry();
        const QRect morePlace = more()->geometry();
        if (width > 500) {
            EXPECT_LE(cardPlace.width(), 300) << width;
            EXPECT_GE(morePlace.left(), cardPlace.right()) << width << ": the tile stands beside the card";
        } else {
            EXPECT_GT(cardPlace.width(), 300) << width << ": the card takes the window's width";
            EXPECT_GE(morePlace.top(), cardPlace.bottom()) << width << ": the tile stands below the card";
        }
    }
}

} // namespace
} // namespace corvalind
