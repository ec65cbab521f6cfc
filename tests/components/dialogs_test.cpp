/*
 * Drives confirmation dialogs, notification bars and loading overlays with simulated input, then
 * checks their texts, sizes, results and lifetimes. Tests that show something put it on the
 * fixture's m_host, whose size gives the expected limits their numbers. Results that arrive later
 * are taken in two steps: the task must still be pending, then QCoro::waitFor runs an event loop
 * until it finishes. Checks that depend on a layout let pending events run first. The theme
 * outlives a single test, so the one that changes it sets it again at the end.
 */
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "support/dialog_host.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

class DialogTest : public corvalind::testing::DialogHostTest
{
protected:
    // The size makes both dialog limits bite: 1000 is wider than the 800 cap, and 80 percent of
    // 700 gives a height of 560. Changing it means changing the 560 expected below.
    DialogTest()
        : DialogHostTest(QSize(1000, 700))
    { }
};

// One way for the user to leave the dialog, paired with the answer the awaiting caller must then
// receive.
struct CloseWay
{
    const char *name;
    std::function<void(DialogWindow *)> close;
    bool expected;
};

// Clicks the button the user reads as `label`, so a label put on the other button's action shows.
void clickLabelled(DialogWindow *dialog, const QString &label)
{
    // Stays null until a match turns up, which lets the loop detect a second match and the check
    // after it detect none. The ASSERT macros return from the function on failure, so this helper
    // has to return void.
    ContainerIconButton *found = nullptr;
    for (ContainerIconButton *button : dialog->findChildren<ContainerIconButton *>()) {
        // Hidden buttons are skipped, so only a label that is on screen counts as a match.
        if (button->shownText() == label && button->isVisible()) {
            ASSERT_EQ(found, nullptr) << "two buttons read " << label.toStdString();
            found = button;
        }
    }
    ASSERT_NE(found, nullptr) << label.toStdString();
    QTest::mouseClick(found, Qt::LeftButton);
}

// Finds the button by object name, for those that have no text to search for, such as the cancel
// icon.
void clickChild(DialogWindow *dialog, const QString &name)
{
    auto *button = dialog->findChild<QAbstractButton *>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(DialogTest, DeleteConfirmationIsTrueOnlyForLoeschen)
{
    const CloseWay ways[] = {
        {"Löschen", [](DialogWindow *d) { clickLabelled(d, u"Löschen"_s); }, true},
        {"Abbrechen", [](DialogWindow *d) { clickLabelled(d, u"Abbrechen"_s); }, false},
        {"cancel icon", [](DialogWindow *d) { clickChild(d, u"closeButton"_s); }, false},
        {"Escape", [](DialogWindow *d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"tap outside", [](DialogWindow *d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); }, false},
    };
    // Each pass opens a fresh dialog, because closing it completes its task and the answer can be
    // read only for that opening.
    for (const CloseWay &way : ways) {
        SCOPED_TRACE(way.name);
        // The call returns with the dialog open and the task pending; the input sent by way.close
        // is what completes it.
        auto task = showDeleteDialog(&m_host, u"Kunde"_s, u"der"_s);
        DialogWindow *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(task.isReady()) << "the caller is not blocked while the dialog is open";
        way.close(dialog);
        EXPECT_EQ(QCoro::waitFor(task), way.expected);
    }
}

TEST_F(DialogTest, DeleteConfirmationTexts)
{
    struct Case
    {
        QString name, article, custom, heading, message;
    };
    // With an empty custom text the message is built from article and name, giving "der Kunde wird
    // gelöscht" plus the warning. A custom text replaces that whole message, while the heading
    // still comes from the name.
    const Case cases[] = {
        {u"Kunde"_s,
         u"der"_s,
         {},
         u"Kunde wirklich löschen?"_s,
         u"der Kunde wird gelöscht. Diese Aktion kann nicht mehr Rückgängig gemacht werden!"_s},
        {u"Wartung"_s, u"die"_s, u"Alle Termine verfallen."_s, u"Wartung wirklich löschen?"_s,
         u"Alle Termine verfallen."_s},
    };
    for (const Case &c : cases) {
        components::KVAStatusDialog content(c.name, c.article, c.custom);
        EXPECT_EQ(content.heading(), c.heading);
        EXPECT_EQ(content.message(), c.message);
    }
}

TEST(DialogConstraints, LimitWidthTo800AndHeightTo80Percent)
{
    // Width is capped at 800 and height is a share of the host: 1000 * 0.8 = 800 here, and 500 *
    // 0.8 = 400 in the next line.
    EXPECT_EQ(dialogConstraints(QSize(1200, 1000)), QSize(800, 800));
    EXPECT_EQ(dialogConstraints(QSize(2000, 500)), QSize(800, 400));
}

TEST_F(DialogTest, DialogContentStaysInsideTheLimits)
{
    auto *tall = new QLabel(u"Inhalt"_s);
    // Larger than the host in both directions, so the limits and not the content decide the size
    // of the scroll area.
    tall->setMinimumSize(1500, 1500);
    auto *window = new DialogWindow(&m_host, tall);
    window->show();
    QCoreApplication::processEvents();
    const QWidget *scroll = window->findChild<QWidget *>(u"dialogScroll"_s);
    EXPECT_LE(scroll->width(), 800);
    EXPECT_LE(scroll->height(), 560);
    delete window;
}

// The frame takes the size its content asks for, whenever the content is filled in: before the window is made,
// after it (as forms built around their window are), or grown once it is shown (a row added).
TEST_F(DialogTest, TheFrameHoldsItsContentHoweverLateItIsFilled)
{
    enum class Filled { BeforeTheWindow, AfterTheWindow, AfterShowing };
    const struct
    {
        const char *name;
        Filled filled;
    } cases[] = {{"before the window", Filled::BeforeTheWindow},
                 {"after the window", Filled::AfterTheWindow},
                 {"after showing", Filled::AfterShowing}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // Adds four rows of at least 50 each, so the filled content needs 200 or more in height.
        // It captures only pointers, so the same steps can run at any of the three moments.
        const auto fill = [content, column] {
            for (int row = 0; row < 4; ++row) {
                auto *field = new QLabel(u"Feld %1"_s.arg(row), content);
                field->setMinimumHeight(50);
                column->addWidget(field);
            }
        };
        if (c.filled == Filled::BeforeTheWindow)
            fill();
        auto *window = new DialogWindow(&m_host, content, 400);
        if (c.filled == Filled::AfterTheWindow)
            fill();
        window->show();
        if (c.filled == Filled::AfterShowing)
            fill();
        QWidget *frame = window->panel();
        // Rows added to a shown widget appear on the next turn of the event loop.
        EXPECT_TRUE(corvalind::testing::waitUntil([&] {
            // The first condition proves the rows have arrived, since an empty content would
            // satisfy the second one trivially. The size hint is read again on each poll because
            // it grows with the rows.
            return content->height() >= 4 * 50 && frame->height() >= content->sizeHint().height();
        })) << "the frame is "
            << frame->height() << " high, the content " << content->height() << " of " << content->sizeHint().height();
        EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(frame->geometry()));
        delete window;
    }
}

TEST_F(DialogTest, NotificationBarsStayTenSecondsForErrorsAndFiveOtherwise)
{
    // The two colours differ, so a bar that took its indicator from appColor instead of
    // secondaryColor would fail the second case.
    applyTheme(lightScheme({.appColor = QColor(0x11, 0x22, 0x33), .secondaryColor = QColor(0x44, 0x55, 0x66)}));
    struct Case
    {
        bool error;
        std::chrono::milliseconds duration;
        QColor indicator;
    };
    const Case cases[] = {{true, std::chrono::seconds(10), QColor::fromRgba(kMaterialRed)},
                          {false, std::chrono::seconds(5), QColor(0x44, 0x55, 0x66)}};
    for (const Case &c : cases) {
        NotificationBar *bar = generateCustomFlushBar(&m_host, u"Nachricht"_s, u"Titel"_s, c.error);
        EXPECT_EQ(bar->duration(), c.duration);
        EXPECT_EQ(bar->indicatorColor(), c.indicator);
        EXPECT_EQ(bar->title(), u"Titel"_s);
        EXPECT_EQ(bar->message(), u"Nachricht"_s);
        EXPECT_FALSE(bar->isVisible()) << "the caller shows it";
        delete bar;
    }
    // applyTheme is not tied to a widget, so the colours set above would otherwise carry over into
    // later tests.
    applyTheme(lightScheme({}));
}

TEST_F(DialogTest, FailureNoticeFallsBackToTheUnknownErrorText)
{
    // A missing message and a present but empty one must both give the fallback text; only the
    // third is shown as passed.
    const std::optional<QString> messages[] = {std::nullopt, QString(), u"Kunde nicht gefunden"_s};
    const QString expected[] = {u"Es ist ein unbekannter Fehler aufgetreten"_s,
                                u"Es ist ein unbekannter Fehler aufgetreten"_s, u"Kunde nicht gefunden"_s};
    for (int i = 0; i < 3; ++i) {
        NotificationBar *bar = showErrorNotice(&m_host, messages[i]);
        EXPECT_EQ(bar->title(), u"Fehler"_s);
        EXPECT_EQ(bar->message(), expected[i]);
        EXPECT_TRUE(bar->isShowing());
        delete bar;
    }
    NotificationBar *notice = showNotice(&m_host, u"Gespeichert"_s, u"Kunde gespeichert"_s);
    EXPECT_EQ(notice->duration(), kNoticeDuration);
    delete notice;
}

TEST_F(DialogTest, ShowingABarCanBeAwaitedUntilItHasGone)
{
    // The short duration keeps the wait brief, and the QPointer turns null once the bar is
    // destroyed, so it can be checked without touching a dead object.
    QPointer<NotificationBar> bar = new NotificationBar(&m_host, u"Kopiert"_s, u"Auftrag kopiert"_s, Qt::blue,
                                                        std::chrono::milliseconds(50));
    auto shown = showAndWait(bar);
    EXPECT_FALSE(shown.isReady());
    QCoro::waitFor(shown);
    // Deletions requested with deleteLater are only posted events, so they are delivered here
    // explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull());
}

TEST_F(DialogTest, WaitingOverlayCoversItsParentWithOptionalMessage)
{
    auto *plain = new LoadingOverlay(&m_host);
    plain->show();
    EXPECT_EQ(plain->geometry(), m_host.rect());
    EXPECT_FALSE(plain->hasMessage());
    // Ten repetitions make the text far wider than the 700 allowed, 70 percent of the 1000 wide
    // host, which forces the label to wrap.
    const QString longText = QString(u"Bitte warten, die Daten werden übertragen. "_s).repeated(10);
    auto *withText = new LoadingOverlay(&m_host, nullptr, longText);
    withText->show();
    QCoreApplication::processEvents();
    const auto *label = withText->findChild<QLabel *>(u"overlayMessage"_s);
    EXPECT_TRUE(label->isVisible());
    EXPECT_LE(label->width(), int(m_host.width() * 0.7));
    EXPECT_GT(label->height(), label->fontMetrics().height()) << "a long message wraps";
    // Resizing after the overlay is shown checks that it follows its parent, not just that it
    // copied the size at creation.
    m_host.resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(withText->geometry(), m_host.rect());
    delete plain;
    delete withText;
}

} // namespace
