// Opening a saved document: through the m_launcher, and the notice with "Ordner öffnen" when the desktop has no
// program for it.

#include "components/document_opener.h"
#include "support/recording_launcher.h"
#include "widgets/notification_bar.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;
using corvalind::testing::RecordingLauncher;

namespace {

// Gives a test a visible page to carry notices and a launcher that records calls instead of
// starting programs. A test sets the launcher's flags to choose the outcome, calls the opener,
// then reads the showing bars and the recorded paths.
class DocumentOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_page.resize(700, 500);
        m_page.show();
        // A fatal failure here keeps the test body from running, so no test clicks in a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_page));
    }
    // Searches the page's children and keeps those that report themselves as showing, so a bar
    // that still exists as a child but no longer shows does not count.
    QList<NotificationBar *> shownBars() const
    {
        QList<NotificationBar *> shown;
        for (NotificationBar *bar : m_page.findChildren<NotificationBar *>())
            if (bar->isShowing())
                shown << bar;
        return shown;
    }

    QWidget m_page;
    // Shared with the opener, so flags changed here after the hand-over still take effect and the
    // recorded calls stay readable.
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    const QString m_path = u"/home/theke/Downloads/Auftrag_120001.pdf"_s;
};

TEST_F(DocumentOpenerTest, AnOpenedDocumentNeedsNoNotice)
{
    EXPECT_TRUE(openDocument(&m_page, m_launcher, m_path));
    EXPECT_EQ(m_launcher->opened, QStringList{m_path});
    EXPECT_TRUE(shownBars().isEmpty());
}

TEST_F(DocumentOpenerTest, WithoutAViewerTheNoticeSaysWhereTheFileIsAndOpensItsFolder)
{
    m_launcher->opens = false;
    EXPECT_FALSE(openDocument(&m_page, m_launcher, m_path));
    const QList<NotificationBar *> bars = shownBars();
    ASSERT_EQ(bars.size(), 1);
    NotificationBar *bar = bars.first();
    EXPECT_EQ(bar->title(), u"Datei nicht geöffnet"_s);
    EXPECT_TRUE(bar->message().contains(QDir::toNativeSeparators(m_path))) << bar->message().toStdString();
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), u"Ordner öffnen"_s);
    EXPECT_TRUE(m_launcher->revealed.isEmpty()) << "nothing is shown before the user asks";

    // The click is synchronous: by the next line the launcher has recorded the reveal and the
    // notice is gone. What it records is the document's path, not the folder's.
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(m_launcher->revealed, QStringList{m_path}) << "the folder is shown through the same launcher";
    EXPECT_TRUE(shownBars().isEmpty());
}

TEST_F(DocumentOpenerTest, AFolderThatCannotBeShownIsNamedInstead)
{
    // Both ways fail here: opening brings up the first notice, and its button then leads to a
    // second one.
    m_launcher->opens = false;
    m_launcher->reveals = false;
    openDocument(&m_page, m_launcher, m_path);
    QTest::mouseClick(shownBars().first()->actionButton(), Qt::LeftButton);
    const QList<NotificationBar *> bars = shownBars();
    // Exactly one bar means the failure notice has taken the place of the first instead of
    // standing beside it.
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->title(), u"Fehler"_s);
    EXPECT_TRUE(bars.first()->message().startsWith(u"Der Ordner konnte nicht geöffnet werden"_s));
    EXPECT_TRUE(bars.first()->message().contains(QDir::toNativeSeparators(u"/home/theke/Downloads"_s)));
}

TEST_F(DocumentOpenerTest, AnOpenerShowsItsNoticeOnThePageItWasGiven)
{
    // Built without a page, so the first failed open has nowhere to put a notice. After setPage
    // the same opener shows one.
    DocumentOpener opener(m_launcher);
    m_launcher->opens = false;
    EXPECT_FALSE(opener.open(m_path)) << "before the m_page exists the failure is only logged";
    EXPECT_TRUE(shownBars().isEmpty());
    opener.setPage(&m_page);
    EXPECT_FALSE(opener.open(m_path));
    ASSERT_EQ(shownBars().size(), 1);
    EXPECT_EQ(shownBars().first()->host(), &m_page);
}

} // namespace
