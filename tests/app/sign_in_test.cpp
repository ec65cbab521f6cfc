/*
 * Drives the sign-in form through real key and mouse input against the suite's server and checks
 * what the user sees as well as what the server stored. SignInTest opens the window at the form
 * and counts sessions directly in the server's database, so a duplicate request shows up even when
 * the interface looks right. MessagesWhileTyping reuses that start for a table of inputs and
 * follows the field messages and the layout from key to key.
 */
#include "shell_fixture.h"

#include "app/corvalind.h"
#include "bloc/bloc_connections.h"
#include "components/custom_text_field.h"
#include "features/authentication/blocs/sign_in_bloc.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/home/screens/home_screen.h"
#include "server/server_app.h"
#include "server/storage/sqlite.h"
#include "widgets/busy_indicator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class SignInTest : public ShellTest
{
protected:
    // The sessions the server holds for the user, as it stores them.
    qint64 sessionsOf(const QString &userId)
    {
        auto rows = server().backend().database().prepare("SELECT COUNT(*) FROM sessions WHERE user_id = ?");
        rows.bind(1, userId);
        // A query that yields no row gives -1, which cannot be mistaken for a user with zero
        // sessions.
        return rows.step() ? rows.integer(0) : -1;
    }

    SignInScreen *startAtTheForm()
    {
        startApplication();
        auto *welcome = waitForPage<WelcomeScreen>();
        return welcome ? welcome->form() : nullptr;
    }

    // Where a widget of the form stands in the form, after the layout has settled.
    static QPoint settledPosition(QWidget *widget, QWidget *form)
    {
        // Layout requests are posted events, so a position read right after a change would still
        // be the old one; they are delivered first, then whatever they caused.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return widget->mapTo(form, QPoint(0, 0));
    }
};

TEST_F(SignInTest, TwoEntersAndAClickOpenOneSessionAndTheButtonShowsTheWaitMeanwhile)
{
    const TestShop shop = createShop();
    SignInScreen *form = startAtTheForm();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(sessionsOf(shop.ownerUserId), 0);
    form->emailField()->lineEdit()->setText(shop.ownerEmail);
    form->passwordField()->lineEdit()->setText(shop.ownerPassword);
    EXPECT_FALSE(form->isBusy());
    EXPECT_FALSE(form->busyIndicator()->isVisible());

    // No event loop runs between this key press and the checks below, so the busy state has to be
    // set within the key handler itself.
    QTest::keyClick(form->passwordField()->lineEdit(), Qt::Key_Return);
    // The password check runs on the server's hashing thread: the first answer is not back yet.
    EXPECT_TRUE(form->isBusy());
    EXPECT_TRUE(form->busyIndicator()->isVisible());
    EXPECT_TRUE(form->busyIndicator()->isRunning());
    EXPECT_TRUE(form->signInButton()->text().isEmpty()) << "the indicator stands in for the label";
    // Two more ways to submit, both used while the first request is under way; neither may lead to
    // a second session.
    QTest::keyClick(form->emailField()->lineEdit(), Qt::Key_Return);
    form->signInButton()->click();

    ASSERT_NE(waitForPage<HomeScreen>(), nullptr);
    // Give a second sign-in, had one been sent, the time to arrive.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(sessionsOf(shop.ownerUserId), 1);
}

TEST_F(SignInTest, TheStateHolderIgnoresASignInWhileOneRuns)
{
    const TestShop shop = createShop();
    startApplication();
    auto *welcome = waitForPage<WelcomeScreen>();
    ASSERT_NE(welcome, nullptr);
    const std::shared_ptr<SignInBloc> bloc = welcome->signInBloc();
    // Collects each state kind the listener reports, in order. A second accepted request would add
    // another process entry, so the exact comparison below fails even if the server ended up with
    // one session.
    QList<SignInKind> kinds;
    connectListener(welcome, bloc, [&kinds](const SignInState &state) { kinds << state.kind; });
    // Both events are queued back to back without the form, so the form's own busy state cannot be
    // what holds the second one back.
    bloc->add(sign_in::SignInRequired{shop.ownerEmail, shop.ownerPassword});
    bloc->add(sign_in::SignInRequired{shop.ownerEmail, shop.ownerPassword});
    ASSERT_TRUE(waitUntil([&] { return kinds.contains(SignInKind::success); }));
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(kinds, (QList<SignInKind>{SignInKind::process, SignInKind::success}));
    EXPECT_EQ(sessionsOf(shop.ownerUserId), 1);
}

TEST_F(SignInTest, AFailedSignInEndsTheWaitSoTheNextPressIsSent)
{
    const TestShop shop = createShop();
    SignInScreen *form = startAtTheForm();
    ASSERT_NE(form, nullptr);
    signInWithForm(shop.ownerEmail, u"falsch-123"_s);
    // The wait relies on the form turning busy during the click; it then ends when the refusal
    // arrives.
    ASSERT_TRUE(waitUntil([&] { return !form->isBusy(); }));
    EXPECT_EQ(form->signInButton()->text(), u"Einloggen"_s);
    EXPECT_FALSE(form->busyIndicator()->isVisible());
    EXPECT_EQ(sessionsOf(shop.ownerUserId), 0);

    // Only the password is replaced: the address from the first attempt must still be in its field
    // for this press to succeed.
    form->passwordField()->lineEdit()->setText(shop.ownerPassword);
    form->signInButton()->click();
    ASSERT_NE(waitForPage<HomeScreen>(), nullptr);
    EXPECT_EQ(sessionsOf(shop.ownerUserId), 1);
}

struct TypingCase
{
    const char *name;
    bool emailField; // else the password field
    const char *typed; // typed key by key into the emptied field after a refused submit
    QString whileTyping; // the message after the first key
    QString afterwards; // the message once everything is typed
};

// GoogleTest finds this overload by argument type and prints the case's name in its reports in
// place of the raw bytes of the struct.
void PrintTo(const TypingCase &c, std::ostream *os) { *os << c.name; }

class MessagesWhileTyping
    : public SignInTest
    , public ::testing::WithParamInterface<TypingCase>
{ };

TEST_P(MessagesWhileTyping, FollowTheTextAndTheFormDoesNotMove)
{
    const TypingCase &c = GetParam();
    SignInScreen *form = startAtTheForm();
    ASSERT_NE(form, nullptr);
    CustomTextField *field = c.emailField ? form->emailField() : form->passwordField();
    CustomTextField *other = c.emailField ? form->passwordField() : form->emailField();
    // The other field gets an acceptable value, so the refused submit can only concern the field
    // under test and the other one's message must stay empty to the end.
    other->lineEdit()->setText(c.emailField ? u"12345678"_s : u"a@b.de"_s);
    // Both positions are taken before any message exists; the later comparisons prove that
    // showing, changing and removing a message shifts nothing.
    const QPoint passwordAt = settledPosition(form->passwordField(), form);
    const QPoint buttonAt = settledPosition(form->signInButton(), form);

    form->submit();
    const QString empty = (c.emailField ? u"E-Mail"_s : u"Passwort"_s) + u" kann nicht leer sein"_s;
    EXPECT_EQ(field->errorText(), empty);
    EXPECT_EQ(settledPosition(form->passwordField(), form), passwordAt);
    EXPECT_EQ(settledPosition(form->signInButton(), form), buttonAt) << "the message has its room already";

    const QString typed = QString::fromUtf8(c.typed);
    QTest::keyClicks(field->lineEdit(), typed.left(1));
    EXPECT_EQ(field->errorText(), c.whileTyping);
    QTest::keyClicks(field->lineEdit(), typed.mid(1));
    EXPECT_EQ(field->errorText(), c.afterwards);
    EXPECT_EQ(settledPosition(form->signInButton(), form), buttonAt);
    EXPECT_TRUE(other->errorText().isEmpty());
}

// The password rows sit on either side of the limit: the eighth character of "12345678" clears the
// message, while "1234567" stops at seven and keeps it. An empty last member means that no message
// is left.
INSTANTIATE_TEST_SUITE_P(
    Fields, MessagesWhileTyping,
    ::testing::Values(
        TypingCase{"valid_address", true, "a@b.de", u"Bitte eine gültige E-Mail-Adresse eingeben"_s, {}},
        TypingCase{"invalid_address", true, "keine-adresse", u"Bitte eine gültige E-Mail-Adresse eingeben"_s,
                   u"Bitte eine gültige E-Mail-Adresse eingeben"_s},
        TypingCase{
            "long_password", false, "12345678", u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s, {}},
        TypingCase{"short_password", false, "1234567", u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s,
                   u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
