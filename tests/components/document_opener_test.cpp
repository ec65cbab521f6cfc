// Opening a saved document: through the launcher, and the notice with "Ordner öffnen" when the desktop has no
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

class DocumentOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(700, 500);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    QList<NotificationBar *> shownBars() const
    {
        QList<NotificationBar *> shown;
        for (NotificationBar *bar : page.findChildren<NotificationBar *>())
            if (bar->isShowing())
                shown << bar;
        return shown;
    }

    QWidget page;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    const QString path = u"/home/theke/Downloads/Auftrag_120001.pdf"_s;
};

TEST_F(DocumentOpenerTest, AnOpenedDocumentNeedsNoNotice)
{
    EXPECT_TRUE(openDocument(&page, launcher, path));
    EXPECT_EQ(launcher->opened, QStringList{path});
    EXPECT_TRUE(shownBars().isEmpty());
}

TEST_F(DocumentOpenerTest, WithoutAViewerTheNoticeSaysWhereTheFileIsAndOpensItsFolder)
{
    launcher->opens = false;
    EXPECT_FALSE(openDocument(&page, launcher, path));
    const QList<NotificationBar *> bars = shownBars();
    ASSERT_EQ(bars.size(), 1);
    NotificationBar *bar = bars.first();
    EXPECT_EQ(bar->title(), u"Datei nicht geöffnet"_s);
    EXPECT_TRUE(bar->message().contains(QDir::toNativeSeparators(path))) << bar->message().toStdString();
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), u"Ordner öffnen"_s);
    EXPECT_TRUE(launcher->revealed.isEmpty()) << "nothing is shown before the user asks";

    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(launcher->revealed, QStringList{path}) << "the folder is shown through the same launcher";
    EXPECT_TRUE(shownBars().isEmpty());
}

TEST_F(DocumentOpenerTest, AFolderThatCannotBeShownIsNamedInstead)
{
    launcher->opens = false;
    launcher->reveals = false;
    openDocument(&page, launcher, path);
    QTest::mouseClick(shownBars().first()->actionButton(), Qt::LeftButton);
    const QList<NotificationBar *> bars = shownBars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->title(), u"Fehler"_s);
    EXPECT_TRUE(bars.first()->message().startsWith(u"Der Ordner konnte nicht geöffnet werden"_s));
    EXPECT_TRUE(bars.first()->message().contains(QDir::toNativeSeparators(u"/home/theke/Downloads"_s)));
}

TEST_F(DocumentOpenerTest, AnOpenerShowsItsNoticeOnThePageItWasGiven)
{
    DocumentOpener opener(launcher);
    launcher->opens = false;
    EXPECT_FALSE(opener.open(path)) << "before the page exists the failure is only logged";
    EXPECT_TRUE(shownBars().isEmpty());
    opener.setPage(&page);
    EXPECT_FALSE(opener.open(path));
    ASSERT_EQ(shownBars().size(), 1);
    EXPECT_EQ(shownBars().first()->host(), &page);
}

} // namespace
