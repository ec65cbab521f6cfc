/*
 * Builds the start-up error screen and the not-found page directly and reads their labels by
 * object name. The object names and the German texts are therefore fixed by these tests, and
 * renaming a label breaks the lookup. The sign-out action is passed in as a callback, which lets a
 * test count the presses.
 */
#include "components/error_screens.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

TEST(ErrorScreenTest, ZumLoginSignsOutOncePerPress)
{
    int signOuts = 0;
    ErrorScreen screen(std::nullopt, [&] { ++signOuts; });
    screen.resize(600, 500);
    screen.show();
    EXPECT_EQ(screen.loginButton()->text(), u"Zur Anmeldung"_s);
    QTest::mouseClick(screen.loginButton(), Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);
    // A second press must call again: the button is neither used up nor disabled by the first.
    QTest::mouseClick(screen.loginButton(), Qt::LeftButton);
    EXPECT_EQ(signOuts, 2);
}

TEST(ErrorScreenTest, MessageOnlyWhenGiven)
{
    // The empty braces pass no callback, which is enough for a screen whose button is not pressed.
    const ErrorScreen without(std::nullopt, {});
    EXPECT_EQ(without.findChild<QLabel *>(u"message"_s), nullptr);
    EXPECT_EQ(without.findChild<QLabel *>(u"title"_s)->text(), u"Oh Nein!"_s);
    EXPECT_EQ(without.findChild<QLabel *>(u"explanation"_s)->text(),
              u"Beim Start der App ist ein Fehler aufgetreten"_s);

    const ErrorScreen with(u"Keine Verbindung zum Server"_s, {});
    const auto *message = with.findChild<QLabel *>(u"message"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"Keine Verbindung zum Server"_s);
    // The style sheet is compared as text, so the colour must keep exactly this spelling.
    EXPECT_TRUE(message->styleSheet().contains(u"#fff44336"_s));
}

TEST(NotFoundTest, ShowsTheCodeAndTheHint)
{
    const NotFound page;
    EXPECT_EQ(page.findChild<QLabel *>(u"code"_s)->text(), u"404"_s);
    EXPECT_EQ(page.findChild<QLabel *>(u"hint"_s)->text(),
              u"Die von Ihnen aufgerufene Seite scheint nicht verfügbar zu sein.\n"
              u"Überprüfen Sie die eingegebene URL auf Korrektheit."_s);
    EXPECT_TRUE(page.findChildren<QPushButton *>().isEmpty()) << "no action on the page";
}

} // namespace
