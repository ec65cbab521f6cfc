// The job editor's history rows, built as they come into sight: a long history is still read by a screen reader
// entry by entry and walked with Tab in its order, and the rows scrolled to are there to be edited.

#include "add_job_screen_fixture.h"

#include "components/custom_text_field.h"
#include "components/history_entry_row.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/job_editor/screens/add_job/history_row_slot.h"
#include "features/job_editor/screens/history_images/historie_image_viewer.h"
#include "support/wait_until.h"
#include "widgets/image_viewer.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

constexpr int kEntries = 30;

class AddJobHistoryRowsTest : public AddJobScreenTest
{
protected:
    // A stored job whose history holds kEntries entries "Eintrag 0" … besides the ones the server writes itself.
    AddJobScreen *openJobWithLongHistory(std::shared_ptr<AddJobBloc> &editor)
    {
        Job job = draftJob();
        QList<JobHistorie> history;
        for (int i = 0; i < kEntries; ++i) {
            JobHistorie entry = JobHistorie::empty();
            entry.message = u"Eintrag %1"_s.arg(i);
            entry.worker = u"Lena"_s;
            history << entry;
        }
        job.historie = history;
        job = storeJob(job);
        AddJobScreen *screen = openExisting(editor, job.id);
        EXPECT_TRUE(waitUntil([&] { return slots(screen).size() == editor->state().jobHistorie.size(); }));
        return screen;
    }

    static QList<HistoryRowSlot *> slots(const AddJobScreen *screen)
    {
        return screen->findChildren<HistoryRowSlot *>();
    }

    // The message of the entry whose row holds `widget`, or nothing outside the history.
    static std::optional<QString> entryOf(QWidget *widget)
    {
        for (QWidget *at = widget; at; at = at->parentWidget()) {
            if (auto *row = qobject_cast<HistoryEntryRow *>(at))
                return row->messageText();
        }
        return std::nullopt;
    }
};

TEST_F(AddJobHistoryRowsTest, RowsOutOfSightWaitAsTextThatAScreenReaderReads)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openJobWithLongHistory(editor);
    const QList<JobHistorie> &history = editor->state().jobHistorie;
    QApplication::processEvents();
    const QList<HistoryRowSlot *> places = slots(screen);
    ASSERT_EQ(places.size(), history.size());
    EXPECT_FALSE(places.last()->isBuilt()) << "the last of 30 entries is out of sight and not built";
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (places[i]->isBuilt())
            continue;
        EXPECT_TRUE(places[i]->accessibleName().contains(history[i].message)) << i;
        EXPECT_TRUE(places[i]->accessibleName().contains(history[i].worker)) << i;
    }
}

TEST_F(AddJobHistoryRowsTest, TabWalksEveryEntryInOrderBuildingTheRowsItReaches)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openJobWithLongHistory(editor);
    // Every entry, the server's own first ones included (their text is not editable, their switch is).
    QStringList expected;
    for (const JobHistorie &entry : editor->state().jobHistorie)
        expected << entry.message;

    // From the last of the history's buttons on, as a user who tabs through the page.
    auto *letter = screen->findChild<QToolButton *>(u"printHistoryLetter"_s);
    ASSERT_NE(letter, nullptr);
    letter->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == letter; }));
    QStringList reached;
    for (int presses = 0; presses < expected.size() * 8 && reached.size() < expected.size(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        const std::optional<QString> entry = entryOf(QApplication::focusWidget());
        if (entry && (reached.isEmpty() || reached.last() != *entry))
            reached << *entry;
    }
    EXPECT_EQ(reached, expected);
}

TEST_F(AddJobHistoryRowsTest, ScrolledToTheEndTheRowsInSightAreBuiltAndEditable)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openJobWithLongHistory(editor);
    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return slots(screen).last()->isBuilt();
    }));
    HistoryEntryRow *newest = slots(screen).last()->row();
    EXPECT_EQ(newest->messageText(), editor->state().jobHistorie.last().message);
    newest->messageField()->setText(u"Gerät abgeholt"_s);
    newest->finishEditing();
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().jobHistorie.last().message, u"Gerät abgeholt"_s);
}

TEST_F(AddJobHistoryRowsTest, NewPicturesAreShownInTheirOrderAndDeletedOneByOneAsShown)
{
    std::shared_ptr<AddJobBloc> editor;
    openNew(editor);
    // Twelve pictures: "unsaved_10" sorts before "unsaved_2" as a text.
    QList<QByteArray> taken;
    for (int i = 0; i < 12; ++i)
        taken << pngBytes(QColor::fromHsv(i * 30, 255, 255));
    JobHistorie entry = JobHistorie::empty();
    entry.message = u"Eingangsfotos"_s;
    entry.imageAdder = taken;
    editor->add(add_job::AddHistorie{.entry = entry});
    ASSERT_TRUE(settles(editor));
    editor->add(add_job::ShowHistorieImages{.entry = editor->state().jobHistorie[0]});
    HistorieImageViewer *page = nullptr;
    ASSERT_TRUE(waitUntil([&page] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *viewer = qobject_cast<HistorieImageViewer *>(widget); viewer && viewer->isVisible())
                page = viewer;
        return page != nullptr;
    }));
    QList<QByteArray> shown;
    for (const HistoryImage &image : page->images())
        shown << image.second;
    EXPECT_EQ(shown, taken) << "the pictures are shown in the order they were taken";

    // The second picture, then the one that takes its place: the two shown ones go, no other.
    page->viewer()->showNext();
    page->deleteButton()->click();
    ASSERT_TRUE(settles(editor));
    page->deleteButton()->click();
    ASSERT_TRUE(settles(editor));
    QList<QByteArray> kept = taken;
    kept.remove(1, 2);
    EXPECT_EQ(editor->state().jobHistorie[0].imageAdder.value_or(QList<QByteArray>()), kept);
    page->close();
}

} // namespace
} // namespace corvalind::testing
