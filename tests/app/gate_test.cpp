/*
 * Drives the whole application against a test server and checks which page the user sees from
 * start through sign-in to sign-out. The tests start the application, wait for a page, act through
 * its widgets and then compare blocs, scope, theme and painted pixels. Most expectations sit
 * behind waitUntil or waitForPage, because the state changes while events are processed. Further
 * fixtures put a delaying proxy in front of the server, point the client at an address without a
 * backend, or stop the server, which all tests share and which must therefore be running again
 * afterwards.
 */
#include "forwarding_proxy.h"
#include "shell_fixture.h"

#include "app/app_view.h"
#include "app/corvalind.h"
#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "bloc/testing/bloc_recorder.h"
#include "components/custom_text_field.h"
#include "components/error_screens.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/preferences.h"
#include "core/utils/clock.h"
#include "core/utils/colors.h"
#include "features/authentication/blocs/authentication_bloc.h"
#include "features/authentication/blocs/sign_in_bloc.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/authentication/screens/splash_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/store_repository/store_ids.h"
#include "server/server_app.h"
#include "server/services/accounts.h"
#include "widgets/bottom_navigation_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/collapsible_sidebar.h"
#include "widgets/notification_bar.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

using Content = Corvalind::Content;

// Adds what the gate tests share to the shell fixture: a write to a shop from outside, a sign-in
// that ends on the home screen, and access to the notification bars.
class GateTest : public ShellTest
{
protected:
    // The shop's store document as its owner writes it.
    void writeStore(const TestShop &shop, const Json &data)
    {
        // A client of its own keeps the owner's session apart from the one the application under
        // test uses.
        appwrite::ClientSettings settings{server().endpoint(), server().projectId(), {}};
        appwrite::Client owner(settings);
        // The session comes first and is awaited, since the update is sent through the same client
        // as the owner.
        await(appwrite::Account(owner).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
        await(appwrite::Databases(owner).updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                        shop.storeId, data));
    }

    // Callers check the result against null before they use the page.
    HomeScreen *signInAndWaitForHome(const TestShop &shop)
    {
        signInWithForm(shop.ownerEmail, shop.ownerPassword);
        return waitForPage<HomeScreen>();
    }

    // The search covers the whole widget tree below the view, so a bar is found however deeply it
    // is nested.
    QList<NotificationBar *> notificationBars() { return view().findChildren<NotificationBar *>(); }
};

TEST_F(GateTest, StartingSignedOutShowsTheWelcomePageAndForgetsTheStore)
{
    startApplication();
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    // Success with no store is the finished state of a signed-out start; waiting for it keeps the
    // next checks from looking at a load still under way.
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->state().status == StoreStatus::success; }));
    EXPECT_FALSE(storeBloc()->state().store);
    EXPECT_TRUE(scope()->storeId().isEmpty());
}

TEST_F(GateTest, SigningInGoesThroughTheSplashToTheHomeScreenInTheShopsColours)
{
    const TestShop shop = createShop();
    const QColor shopColor = QColor::fromRgba(0xFF0A7D44);
    const QColor shopSecondary = QColor::fromRgba(0xFFAA5500);
    // The colours are in the store before the sign-in, so the first load of the shop already
    // brings them.
    writeStore(shop,
               {{"appColor", colorToString(shopColor).toStdString()},
                {"secondaryColor", colorToString(shopSecondary).toStdString()}});
    startApplication();
    QList<Content> shown;
    QObject::connect(&gate(), &Corvalind::contentChanged, &gate(), [&shown](Content c) { shown << c; });
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    // Before sign-in the theme has the default colours.
    EXPECT_EQ(currentScheme().primary, QColor::fromRgba(kDefaultAppColor));
    EXPECT_EQ(currentScheme().secondary, QColor::fromRgba(kDefaultSecondaryColor));

    ASSERT_NE(signInAndWaitForHome(shop), nullptr);
    // Whatever was shown before the welcome page is cut off: waiting, welcome, splash, home would
    // become welcome, splash, home. The comparison then also fails on an extra page or a wrong
    // order.
    EXPECT_EQ(shown.mid(shown.indexOf(Content::welcome)),
              (QList<Content>{Content::welcome, Content::splash, Content::home}));
    EXPECT_EQ(storeBloc()->state().store->id, shop.storeId);
    EXPECT_EQ(scope()->storeId(), shop.storeId);
    EXPECT_EQ(scope()->databaseId(), shop.databaseId);

    // The home screen can be there while the store bloc is still loading, so the colours are
    // compared only after that.
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->state().status != StoreStatus::loading; }));
    EXPECT_FALSE(currentScheme().dark);
    EXPECT_EQ(currentScheme().primary, shopColor);
    EXPECT_EQ(currentScheme().secondary, shopSecondary);

    // The dark-mode switch turns the whole application dark, still in the shop's colours.
    storeBloc()->add(store::ChangeLightness{true});
    // The switch is an event to the bloc, so the test waits for the scheme instead of reading it
    // right after add().
    ASSERT_TRUE(waitUntil([&] { return currentScheme().dark; }));
    EXPECT_EQ(currentScheme().primary, shopColor);
    EXPECT_EQ(currentScheme().secondary, shopSecondary);
    // Standard widgets take their colours from the application palette, which has to follow the
    // scheme as well.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), currentScheme().surface);
    storeBloc()->add(store::ChangeLightness{false});
    ASSERT_TRUE(waitUntil([&] { return !currentScheme().dark; }));

    // Signing out forgets the shop's colours with the shop: the sign-in is in the default colours again.
    qobject_cast<HomeScreen *>(gate().contentWidget())->triggerOption(u"Abmelden"_s);
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    // The idle check runs only once the store is gone; both must hold before the colours count as
    // settled.
    ASSERT_TRUE(waitUntil([&] { return !storeBloc()->state().store && waitForIdle(storeBloc()); }));
    EXPECT_EQ(currentScheme().primary, QColor::fromRgba(kDefaultAppColor));
    EXPECT_EQ(currentScheme().secondary, QColor::fromRgba(kDefaultSecondaryColor));
    // The page built while the shop was still loaded follows too.
    QPushButton *button = welcome->form()->signInButton();
    const QImage drawn = button->grab().toImage();
    // Reads a painted pixel near the left edge at half height, for example (12, 20) in an image 40
    // pixels high, where the button's fill is expected.
    EXPECT_EQ(drawn.pixelColor(12, drawn.height() / 2), QColor::fromRgba(kDefaultAppColor));
}

// One way a sign-in fails, with the state to set up before the form is sent and the text the user
// should then read.
struct SignInFailureCase
{
    const char *name;
    int wrongAttemptsBefore; // failed sign-ins of the same address right before
    bool alreadySignedIn; // this device already holds a session
    bool wrongPassword;
    QString expected;
};

class SignInFailures
    : public GateTest
    , public ::testing::WithParamInterface<SignInFailureCase>
{ };

// Brings about the failure, sends the form, and follows the text from the bloc's state to the
// notification bar. The form must stay on screen with its input.
TEST_P(SignInFailures, ShowTheirTextInAnErrorBarAndKeepTheForm)
{
    const SignInFailureCase &c = GetParam();
    const TestShop shop = createShop();
    startApplication();
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    if (c.alreadySignedIn) // a session made behind the gate's back, after it saw nobody signed in
        await(appwrite::Account(client()).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
    // These attempts go straight through the client and not the form, so they leave no
    // notification bar behind. Each is expected to throw, and the exception is dropped.
    for (int i = 0; i < c.wrongAttemptsBefore; ++i) {
        try {
            await(appwrite::Account(client()).createEmailPasswordSession(shop.ownerEmail, u"falsch-000"_s));
        } catch (const std::exception &) { }
    }
    const QString password = c.wrongPassword ? u"falsch-123"_s : shop.ownerPassword;
    signInWithForm(shop.ownerEmail, password);
    // The bar is looked for only after the bloc reports the failure, so a wrong text and a missing
    // bar show up as separate errors.
    ASSERT_TRUE(waitUntil([&] { return welcome->signInBloc()->state().kind == SignInKind::failure; }));
    EXPECT_EQ(welcome->signInBloc()->state().message, c.expected);
    ASSERT_TRUE(waitUntil([&] { return !notificationBars().isEmpty(); }));
    NotificationBar *bar = notificationBars().constLast();
    EXPECT_EQ(bar->title(), u"Fehler"_s);
    EXPECT_EQ(bar->message(), c.expected);
    EXPECT_EQ(bar->duration(), kErrorNoticeDuration);
    // Both fields keep what was typed, so the user can correct it without starting over.
    EXPECT_EQ(welcome->form()->emailField()->text(), shop.ownerEmail);
    EXPECT_EQ(welcome->form()->passwordField()->text(), password);
    EXPECT_EQ(gate().content(), Content::welcome);
}

// The third case makes 10 failed attempts and then sends the form as the 11th. Its password is
// wrong too, so the test also shows that the limit's text takes the place of the one for a wrong
// password.
INSTANTIATE_TEST_SUITE_P(
    Texts, SignInFailures,
    ::testing::Values(SignInFailureCase{"wrong password", 0, false, true, u"E-Mail oder Passwort nicht korrekt."_s},
                      SignInFailureCase{"already signed in", 0, true, false, u"Sie sind bereits angemeldet."_s},
                      SignInFailureCase{"too many attempts", 10, false, true,
                                        u"Zu viele Login Versuche. Versuchen Sie es in einer Stunde erneut."_s}),
    [](const auto &testCase) {
        // Test names may hold only letters, digits and underscores, so "wrong password" becomes
        // "wrong_password".
        std::string name = testCase.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Input for the two fields and the error text expected under each. An empty text means that field
// has no error; two empty texts mark the input as valid.
struct FormCase
{
    const char *email;
    const char *password;
    QString emailError;
    QString passwordError;
};

class SignInForm
    : public GateTest
    , public ::testing::WithParamInterface<FormCase>
{ };

// Invalid input must stop at the form with the bloc untouched, while valid input must get as far
// as an answer from the backend.
TEST_P(SignInForm, RefusesInvalidInputWithTheFieldsTextsAndSendsValidInputAsTyped)
{
    const FormCase &c = GetParam();
    startApplication();
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    SignInScreen *form = welcome->form();
    const bool valid = c.emailError.isEmpty() && c.passwordError.isEmpty();
    signInWithForm(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
    EXPECT_EQ(form->emailField()->errorText(), c.emailError);
    EXPECT_EQ(form->passwordField()->errorText(), c.passwordError);
    if (valid) {
        // Sent as typed: the untrimmed address reaches the backend, which refuses it.
        ASSERT_TRUE(waitUntil([&] { return welcome->signInBloc()->state().kind == SignInKind::failure; }));
    } else {
        // The condition is never true, so this just lets 200 ms of events pass. A request sent by
        // mistake gets time to change the bloc's state before it is checked.
        waitUntil([] { return false; }, 200);
        EXPECT_EQ(welcome->signInBloc()->state().kind, SignInKind::initial);
    }
}

// The password "1234567" is one character short of the 8 required. The last row is well formed but
// belongs to no account, so it passes the form and fails at the server.
INSTANTIATE_TEST_SUITE_P(
    Fields, SignInForm,
    ::testing::Values(FormCase{"a@b.de", "", {}, u"Passwort kann nicht leer sein"_s},
                      FormCase{"", "12345678", u"E-Mail kann nicht leer sein"_s, {}},
                      FormCase{"keine-adresse", "12345678", u"Bitte eine gültige E-Mail-Adresse eingeben"_s, {}},
                      FormCase{"a@b.de", "1234567", {}, u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s},
                      FormCase{"niemand@werkstatt.example", "12345678", {}, {}}));

TEST_F(GateTest, TheEyeShowsAndHidesThePassword)
{
    startApplication();
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    // The same line edit is read after each click, so the button has to switch its mode and not
    // swap the widget.
    QLineEdit *line = welcome->form()->passwordField()->lineEdit();
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    welcome->form()->visibilityButton()->click();
    EXPECT_EQ(line->echoMode(), QLineEdit::Normal);
    welcome->form()->visibilityButton()->click();
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
}

// Loads one shop, signs out, checks that nothing of it is left, and then loads another. Each shop
// has its own ids, so a leftover shows up as a mismatch.
TEST_F(GateTest, SigningOutAndIntoAnotherShopShowsOnlyTheSecondShop)
{
    const TestShop first = createShop();
    const TestShop second = createShop();
    startApplication();
    HomeScreen *home = signInAndWaitForHome(first);
    ASSERT_NE(home, nullptr);
    // Live updates must be running before the sign-out; otherwise the later check that they ended
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->followsStore(); }));
    // Fills two cache entries as work in the first shop would, one of them under a key that
    // contains the current year, so that the sign-out has something to clear.
    cache().put(cache_keys::createdError, QString(u"Fehler des ersten Geschäfts"_s));
    cache().put(cache_keys::statisticsId(Clock::today().year()), QString(u"stat-1"_s));

    home->triggerOption(u"Abmelden"_s);
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !storeBloc()->state().store; }));
    EXPECT_FALSE(storeBloc()->state().worker);
    EXPECT_FALSE(storeBloc()->followsStore());
    EXPECT_TRUE(scope()->storeId().isEmpty());
    EXPECT_TRUE(scope()->databaseId().isEmpty());
    // Goes through the application's own list of shop-bound keys, so a key added there is checked
    // here without a change to the test.
    for (const QString &key : shopBoundCacheKeys())
        EXPECT_FALSE(cache().contains(key)) << key.toStdString();
    EXPECT_FALSE(client().hasSession()) << "signing out ends the backend session";

    ASSERT_NE(signInAndWaitForHome(second), nullptr);
    EXPECT_EQ(storeBloc()->state().store->id, second.storeId);
    EXPECT_EQ(scope()->storeId(), second.storeId);
    EXPECT_EQ(scope()->databaseId(), second.databaseId);
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->followsStore(); }));

    // A change to the first shop no longer reaches the application; one to the second does.
    writeStore(first, {{"storeName", "Nicht mehr meins"}});
    // Written after the change to the first shop, so once this name has arrived, the earlier
    // change has had its chance to arrive too.
    writeStore(second, {{"storeName", "Zweites Geschäft"}});
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->state().store->storeName == u"Zweites Geschäft"_s; }));
    EXPECT_EQ(storeBloc()->state().store->id, second.storeId);
    // The state before the last change must also belong to the second shop, not only the current
    // one.
    EXPECT_EQ(storeBloc()->state().previousStore->id, second.storeId);
}

// The application behind a link that holds every request a while.
class SlowLinkTest : public GateTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the proxy needs the port of the running server.
        GateTest::SetUp();
        m_proxy = std::make_unique<ForwardingProxy>(server().port());
        appwrite::ClientSettings settings = server().clientSettings();
        // Only the address changes. All other settings stay those of the server, and the proxy
        // passes requests at once until a test sets a delay.
        settings.endpoint = m_proxy->endpoint();
        useClient(std::make_shared<appwrite::Client>(settings));
    }
    void TearDown() override
    {
        // The base takes the application down while its connection still works; the proxy goes
        // last.
        GateTest::TearDown();
        m_proxy.reset();
    }
    // What `widget` shows of `area` now.
    static QImage frameOf(QWidget *widget, const QRect &area) { return widget->grab(area).toImage(); }

    std::unique_ptr<ForwardingProxy> m_proxy;
};

TEST_F(SlowLinkTest, TheSplashAndTheHomesWaitingTurnUntilTheirScreenArrives)
{
    const TestShop shop = createShop();
    startApplication();
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    // Set only after the welcome page is there, so the start is quick and the delay falls on the
    // sign-in and on loading the shop.
    m_proxy->delayEveryRequest(700);
    signInWithForm(shop.ownerEmail, shop.ownerPassword);

    // The splash can be deleted as soon as the shop is loaded. The guarded pointer then turns
    // null, and the waits below test for that.
    QPointer<SplashScreen> splash = waitForPage<SplashScreen>(10000);
    ASSERT_FALSE(splash.isNull());
    BusyIndicator *busy = splash->busyIndicator();
    ASSERT_TRUE(busy->isVisibleTo(splash) && busy->isRunning());
    // Once the logo has faded in, only the indicator moves: two moments show two different frames.
    const auto *fade = splash->findChild<QGraphicsOpacityEffect *>();
    ASSERT_NE(fade, nullptr);
    // The wait also ends when the splash disappears, so the next line can tell a finished fade
    // from a page that is gone.
    ASSERT_TRUE(waitUntil([&] { return splash.isNull() || fade->opacity() >= 1.0; }));
    ASSERT_FALSE(splash.isNull()) << "the shop arrived too soon for this test";
    const QImage first = frameOf(splash, busy->geometry());
    // Starts as a copy of the first frame: if the indicator never moves, the two stay equal and
    // the comparison at the end fails.
    QImage second = first;
    // Takes new frames until one differs. Only the indicator's own area is compared, so movement
    // elsewhere on the page does not count.
    EXPECT_TRUE(waitUntil([&] {
        if (!splash.isNull())
            second = frameOf(splash, busy->geometry());
        return splash.isNull() || second != first;
    }));
    ASSERT_FALSE(splash.isNull()) << "the shop arrived too soon for this test";
    EXPECT_NE(first, second) << "the splash is still";

    // The home screen waits for the signed-in user with the theme's indicator, not the toolkit's bar.
    auto *home = waitForPage<HomeScreen>(15000);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(view().findChildren<QProgressBar *>().isEmpty());
    // The user may already have arrived by now, and then there is no indicator left to check.
    if (home->isWaitingForUser()) {
        bool turning = false;
        // One indicator that is both visible and running is enough; hidden ones elsewhere on the
        // page do not matter.
        for (BusyIndicator *indicator : home->findChildren<BusyIndicator *>())
            turning = turning || (indicator->isVisibleTo(home) && indicator->isRunning());
        EXPECT_TRUE(turning);
    }
    // The longer limit leaves room for several requests in a row, each held for 700 ms.
    EXPECT_TRUE(waitUntil([&] { return !home->isWaitingForUser(); }, 15000));
}

TEST_F(GateTest, AnUnreachableBackendAtStartShowsTheErrorPageAndZumLoginLeadsToTheSignIn)
{
    // Nothing is expected to listen on port 1 of this machine, so the connection fails without any
    // answer.
    appwrite::ClientSettings offline{u"http://127.0.0.1:1/v1"_s, server().projectId(), {}};
    useClient(std::make_shared<appwrite::Client>(offline));
    startApplication();
    auto *error = waitForPage<ErrorScreen>();
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->message().has_value());
    // A status code would mean that a server had answered, and the user should not read one either
    // way.
    EXPECT_FALSE(error->message()->contains(u"401"_s));
    EXPECT_FALSE(error->message()->isEmpty());
    error->loginButton()->click();
    EXPECT_NE(waitForPage<WelcomeScreen>(), nullptr);
}

// What the device has stored and whether the server can be reached, which together decide the
// first screen and its lightness.
struct StartLightnessCase
{
    const char *name;
    bool dark; // the device's stored choice
    bool reachable; // false: the start ends on the error page
};

class StartLightness
    : public GateTest
    , public ::testing::WithParamInterface<StartLightnessCase>
{ };

// The screens before any shop is loaded are drawn in the device's lightness from the first paint.
TEST_P(StartLightness, TheFirstScreenHasTheDevicesLightness)
{
    const StartLightnessCase &c = GetParam();
    // The stored value says light, so the flag is turned round: a dark case stores false. It has
    // to be written before the start, which reads it.
    Preferences::setBool(u"corvalindLight"_s, !c.dark);
    if (!c.reachable)
        useClient(std::make_shared<appwrite::Client>(
            appwrite::ClientSettings{u"http://127.0.0.1:1/v1"_s, server().projectId(), {}}));
    startApplication();
    // The casts give both branches one type, as the two pages are different classes.
    QWidget *page = c.reachable ? static_cast<QWidget *>(waitForPage<WelcomeScreen>())
                                : static_cast<QWidget *>(waitForPage<ErrorScreen>());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(currentScheme().dark, c.dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), currentScheme().surface);
    // What the window paints, not only what the theme says.
    const QImage shot = view().grab().toImage();
    qint64 lightness = 0;
    int samples = 0;
    // Every seventh pixel in both directions is enough for an average: a window of 700 by 350
    // gives 100 by 50, or 5000 samples.
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            lightness += shot.pixelColor(x, y).lightness();
            ++samples;
        }
    }
    // Guards the division below against a picture without any pixels.
    ASSERT_GT(samples, 0);
    const qint64 average = lightness / samples;
    // Lightness runs from 0 to 255. The limits leave a wide gap, so text and buttons may shift the
    // average a little, but a value from 90 to 170 fails in both cases.
    if (c.dark)
        EXPECT_LT(average, 90);
    else
        EXPECT_GT(average, 170);
}

// These names have no spaces and serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Preferences, StartLightness,
                         ::testing::Values(StartLightnessCase{"darkSignIn", true, true},
                                           StartLightnessCase{"darkStartError", true, false},
                                           StartLightnessCase{"lightSignIn", false, true}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// Every text the window shows: labels and buttons that are visible.
QStringList visibleTexts(QWidget &window)
{
    // Visibility is asked relative to the window, so a text inside a hidden parent is left out
    // even when the label itself was not hidden.
    QStringList texts;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&window) && !label->text().isEmpty())
            texts << label->text();
    }
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(&window) && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

// What a user must never read: the client's failure text and the server's English messages.
void expectNoTechnicalText(QWidget &window)
{
    // Matched without regard to case and anywhere in a text, so "error" also catches "Error"; a
    // German text with "Fehler" passes.
    static const QStringList technical{u"Exception"_s, u"(0)"_s,       u"refused"_s, u"Connection"_s, u"Project"_s,
                                       u"not found"_s, u"could not"_s, u"error"_s,   u"401"_s,        u"404"_s};
    const QStringList texts = visibleTexts(window);
    // Without any text the loop below would pass without having checked anything.
    EXPECT_FALSE(texts.isEmpty());
    for (const QString &text : texts) {
        for (const QString &word : technical)
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString();
    }
}

// Takes the server away before the start, retries once while it is down and once after it is back,
// and expects the error page and then the sign-in.
TEST_F(GateTest, AStoppedServerAtStartOffersToTryAgainAndTheRetryReachesTheSignInOnceItIsBack)
{
    server().backend().close();
    // The suite's later tests need the server, whatever happens here.
    const auto reopen = qScopeGuard([] {
        // Runs on every way out, also after a failed assertion. It listens only if the server is
        // still down, since the test itself normally brings it back.
        if (!server().backend().http())
            server().backend().listen(QHostAddress::LocalHost, server().port());
    });
    startApplication();
    auto *error = waitForPage<ErrorScreen>();
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->retryButton(), nullptr);
    EXPECT_TRUE(error->retryButton()->isVisible());
    EXPECT_TRUE(error->loginButton()->isVisible());
    EXPECT_EQ(error->retryButton()->text(), u"Erneut versuchen"_s);
    EXPECT_EQ(error->message(), authentication_texts::kServerUnreachable);
    expectNoTechnicalText(view());

    // Still down: the check runs again and ends on the error page again.
    QList<Content> shown;
    QObject::connect(&gate(), &Corvalind::contentChanged, &gate(), [&shown](Content c) { shown << c; });
    error->retryButton()->click();
    // A retry gives two changes, first to waiting and then back to the error. Waiting for both
    // keeps the old error page from being taken for the new result.
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 2; }));
    EXPECT_EQ(shown, (QList<Content>{Content::waiting, Content::error}));
    // The page is fetched again, because the old pointer need not outlive the retry.
    error = waitForPage<ErrorScreen>();
    ASSERT_NE(error, nullptr);
    ASSERT_NE(error->retryButton(), nullptr);
    expectNoTechnicalText(view());

    // The client keeps its address, so the server must return on the very same port; the
    // comparison makes sure that it did.
    ASSERT_EQ(server().backend().listen(QHostAddress::LocalHost, server().port()), server().port());
    error->retryButton()->click();
    EXPECT_NE(waitForPage<WelcomeScreen>(), nullptr);
    EXPECT_EQ(gate().content(), Content::welcome);
}

TEST_F(GateTest, AFailureTheServerAnsweredShowsAGermanTextAndNoRetry)
{
    // The server answers, but in English and with an error: it knows no such project.
    appwrite::ClientSettings foreign{server().endpoint(), u"kein-projekt"_s, {}};
    useClient(std::make_shared<appwrite::Client>(foreign));
    startApplication();
    auto *error = waitForPage<ErrorScreen>();
    ASSERT_NE(error, nullptr);
    // Here the server did answer, unlike in the test with the stopped server, so no retry is
    // offered and only the way to the sign-in remains.
    EXPECT_EQ(error->retryButton(), nullptr);
    EXPECT_EQ(error->message(), authentication_texts::kSessionNotChecked);
    expectNoTechnicalText(view());
    error->loginButton()->click();
    EXPECT_NE(waitForPage<WelcomeScreen>(), nullptr);
}

TEST_F(GateTest, AShopThatCannotBeLoadedOpensTheErrorPageOverTheSplash)
{
    // An account of no shop signs in: there is no store to load.
    const QString email = u"ohne-geschaeft@werkstatt.example"_s;
    // Created directly in the server, past the helper that sets up a whole shop, so the account is
    // valid but has no store.
    server().backend().accounts().createUser(email, u"geheim-123"_s, u"Ohne Laden"_s);
    startApplication();
    signInWithForm(email, u"geheim-123"_s);
    auto *error = waitForPage<ErrorScreen>();
    ASSERT_NE(error, nullptr);
    // The gate itself still shows the splash; the error is a page laid over it and not a content
    // of its own.
    EXPECT_EQ(gate().content(), Content::splash);
    error->loginButton()->click();
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    // Only the base page may be left, so the error page cannot come up again behind the sign-in.
    EXPECT_EQ(view().pages()->depth(), 1) << "the error page is gone with the sign-in";
    EXPECT_FALSE(client().hasSession()) << "\"Zur Anmeldung\" ends the backend session";
}

// A window width and the layout that it should lead to.
struct WidthCase
{
    int width;
    bool mobile;
};

class SplashWidths
    : public GateTest
    , public ::testing::WithParamInterface<WidthCase>
{ };

// The width is given at the start, before the sign-in, and the layout is read from the home screen
// that follows.
TEST_P(SplashWidths, DecideTheMobileLayout)
{
    const TestShop shop = createShop();
    startApplication(GetParam().width);
    HomeScreen *home = signInAndWaitForHome(shop);
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return storeBloc()->state().mobileMode == GetParam().mobile; }));
    // For the bottom bar, hidden must be the opposite of mobile: at 599 mobile is true, so the bar
    // has to be shown. Sidebar and top bar go the other way and are hidden there.
    ASSERT_TRUE(waitUntil([&] { return home->bottomBar()->isHidden() != GetParam().mobile; }));
    EXPECT_EQ(home->sidebar()->isHidden(), GetParam().mobile);
    EXPECT_EQ(home->topBar()->isHidden(), GetParam().mobile);
}

// The two widths lie on either side of the limit: 599 is still mobile, and 600 already has the
// wide layout.
INSTANTIATE_TEST_SUITE_P(Windows, SplashWidths, ::testing::Values(WidthCase{599, true}, WidthCase{600, false}));

} // namespace
