// The home screen of a new shop as its owner signs in: the first-run wizard covers it until "Fertig", and the
// migration banner opens the migration dialog.

#include "../app/shell_fixture.h"

#include "components/custom_dialog.h"
#include "features/home/screens/home_screen.h"
#include "features/migration/dialogs/migration_dialog.h"
#include "features/onboarding/screens/onboarding_page.h"
#include "features/shell/blocs/store_bloc.h"
#include "support/screen_probes.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class FirstRunHookTest : public ShellTest
{ };

TEST_F(FirstRunHookTest, ANewShopIsLedThroughTheWizardOnceAndThenSeesItsHomeScreen)
{
    const TestShop shop = server().createShop(u"Ganz neu"_s, u"ganz-neu@first-run.example"_s,
                                              u"geheim-123"_s); // first run ahead
    startApplication();
    signInWithForm(shop.ownerEmail, shop.ownerPassword);
    OnboardingPage *wizard = waitForPage<OnboardingPage>(15000);
    ASSERT_NE(wizard, nullptr) << "a new shop's home screen opened without the wizard";
    EXPECT_EQ(wizard->heading(), u"Willkommen bei Corvalind"_s);

    wizard->bloc()->add(onboarding::MoveToScreen{OnboardingStatus::finished});
    ASSERT_TRUE(waitUntil([&] { return wizard->heading() == u"Das war's"_s; }));
    QTest::mouseClick(wizard->forwardButton(), Qt::LeftButton);
    HomeScreen *home = waitForPage<HomeScreen>(15000);
    ASSERT_NE(home, nullptr);
    // The wizard counts as open until the shop's state knows its first run is over; a store state before
    // that would open it again.
    ASSERT_TRUE(waitUntil([&] { return !home->isOnboardingOpen(); }, 15000));
    ASSERT_TRUE(storeBloc()->state().store);
    EXPECT_FALSE(storeBloc()->state().store->firstTime);
    // Later store changes do not bring the wizard back.
    waitUntil([] { return false; }, 500);
    EXPECT_NE(waitForPage<HomeScreen>(100), nullptr);
}

TEST_F(FirstRunHookTest, TheMigrationBannerOpensTheMigrationDialog)
{
    const TestShop shop = createShop();
    server().markAsOlderShop(shop);
    startApplication();
    signInWithForm(shop.ownerEmail, shop.ownerPassword);
    HomeScreen *home = waitForPage<HomeScreen>(15000);
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->migrationBanner()->isVisible(); }));
    QTest::mouseClick(static_cast<QAbstractButton *>(home->migrationBanner()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    EXPECT_NE(openDialog()->findChild<MigrationDialog *>(), nullptr);
    EXPECT_TRUE(noticeTexts(home).isEmpty()) << noticeTexts(home).join(u" | "_s).toStdString();
    openDialog()->findChild<MigrationDialog *>()->closeButton()->click();
    EXPECT_TRUE(waitUntil([] { return !dialogShown(); }));
}

} // namespace
