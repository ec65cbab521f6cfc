#include "shell_fixture.h"

#include "app/corvalind.h"
#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "core/utils/app_paths.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/authentication/blocs/sign_in_bloc.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/store_repository/store_ids.h"
#include "widgets/notification_bar.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

using Content = Corvalind::Content;

// A session the backend stops knowing while the home screen is up: the user is brought back to the sign-in
// with one German notice, and the shop and the session are forgotten as at a sign-out.
class SessionLostTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The run keeps its session in a file, as an installation does, so the test sees it dropped.
        appwrite::ClientSettings settings = server().clientSettings();
        settings.sessionFile = AppPaths::sessionFile();
        useClient(std::make_shared<appwrite::Client>(settings));
    }

    HomeScreen *signInToHome(const TestShop &shop)
    {
        startApplication();
        if (!waitForPage<WelcomeScreen>())
            return nullptr;
        signInWithForm(shop.ownerEmail, shop.ownerPassword);
        HomeScreen *home = waitForPage<HomeScreen>();
        if (home)
            waitUntil([&] { return storeBloc()->state().status != StoreStatus::loading; });
        return home;
    }

    // Ends the application's session at the backend with the same credential, as another instance's
    // sign-out does.
    void endSessionElsewhere()
    {
        appwrite::ClientSettings settings = server().clientSettings();
        appwrite::Client other(settings);
        other.setSession(client().session());
        await(appwrite::Account(other).deleteSession(u"current"_s));
    }

    QList<NotificationBar *> barsWith(const QString &message)
    {
        QList<NotificationBar *> found;
        for (NotificationBar *bar : view().findChildren<NotificationBar *>()) {
            if (bar->message() == message)
                found << bar;
        }
        return found;
    }

    // Every text a user can read in the window: visible labels and the notification bars.
    QStringList visibleTexts()
    {
        QStringList texts;
        for (QLabel *label : view().findChildren<QLabel *>()) {
            if (label->isVisible())
                texts << label->text();
        }
        for (NotificationBar *bar : view().findChildren<NotificationBar *>())
            texts << bar->title() << bar->message();
        return texts;
    }
};

TEST_F(SessionLostTest, ASessionEndedElsewhereBringsTheSignInBackOnceWithAGermanNotice)
{
    const TestShop shop = createShop();
    ASSERT_NE(signInToHome(shop), nullptr);
    const QString sessionFile = AppPaths::sessionFile();
    ASSERT_TRUE(QFile::exists(sessionFile));
    endSessionElsewhere();

    // The home screen's next backend calls are refused; two of them still give one notice.
    storeBloc()->add(store::LoadStoreStatistics{});
    storeBloc()->add(store::LoadWorkers{});
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !barsWith(authentication_texts::kSessionExpired).isEmpty(); }));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(barsWith(authentication_texts::kSessionExpired).size(), 1);
    EXPECT_EQ(gate().content(), Content::welcome);

    // Forgotten as at a sign-out: the shop, its ids and the session (also for the next start).
    ASSERT_TRUE(waitUntil([&] { return !storeBloc()->state().store.has_value(); }));
    EXPECT_TRUE(scope()->storeId().isEmpty());
    EXPECT_FALSE(client().hasSession());
    EXPECT_FALSE(QFile::exists(sessionFile));

    static const QRegularExpression technical(u"401|unauthori[sz]ed|not authorized|exception|session|missing scope"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QString &text : visibleTexts())
        EXPECT_FALSE(technical.match(text).hasMatch()) << text.toStdString();

    // A wrong password afterwards is a plain refused sign-in, not another lost session.
    signInWithForm(shop.ownerEmail, u"falsch-123"_s);
    ASSERT_TRUE(waitUntil([&] { return welcome->signInBloc()->state().kind == SignInKind::failure; }));
    EXPECT_EQ(welcome->signInBloc()->state().message, u"E-Mail oder Passwort nicht korrekt."_s);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(barsWith(authentication_texts::kSessionExpired).size(), 1);
    EXPECT_EQ(gate().content(), Content::welcome);

    // And the right one signs in again.
    signInWithForm(shop.ownerEmail, shop.ownerPassword);
    ASSERT_NE(waitForPage<HomeScreen>(), nullptr);
    EXPECT_TRUE(QFile::exists(sessionFile));
}

TEST_F(SessionLostTest, ARefusedActionOfAValidSessionKeepsTheUserSignedIn)
{
    // The backend answers 401 also when a signed-in user lacks a right: that session is still good.
    const TestShop shop = createShop();
    ASSERT_NE(signInToHome(shop), nullptr);
    const QString session = client().session();
    EXPECT_THROW(await(appwrite::Databases(client()).updateDocument(
                     store_ids::mainDatabase(), store_ids::storesCollection(), shop.storeId, {{"teamID", "fremd"}})),
                 std::exception);
    storeBloc()->add(store::LoadStoreStatistics{});
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(gate().content(), Content::home);
    EXPECT_EQ(client().session(), session);
    EXPECT_TRUE(storeBloc()->state().store.has_value());
    EXPECT_TRUE(barsWith(authentication_texts::kSessionExpired).isEmpty());
}

TEST_F(SessionLostTest, ASessionFoundDeadAtStartIsAPlainSignOutWithoutNotice)
{
    const TestShop shop = createShop();
    await(appwrite::Account(client()).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
    endSessionElsewhere();
    startApplication();
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(barsWith(authentication_texts::kSessionExpired).isEmpty());
    EXPECT_FALSE(client().hasSession());
    EXPECT_FALSE(QFile::exists(AppPaths::sessionFile()));
}

} // namespace
