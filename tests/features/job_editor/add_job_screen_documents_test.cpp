// What the editor page prints reaches the user: "KVA drucken" opens the estimate through the page's launcher, a
// document the desktop cannot open is named with "Ordner öffnen", and the page's notices go with the page.

#include "add_job_screen_fixture.h"
#include "kva_dialog_fixture.h"

#include "components/document_opener.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "repositories/common/user_message.h"
#include "support/bar_at_rest.h"
#include "support/readability.h"
#include "support/recording_launcher.h"
#include "widgets/page_stack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace corvalind::testing {
namespace {

using add_job_form::SecondaryTile;

// The mail layer's refusal as the editor receives it: a German sentence naming the cause.
class UnreachableMailServer : public JobNotifier
{
public:
    // All three sends end in refuse(), whatever job, customer or address they are given, so the
    // cause a test reads in the notice is the one sentence thrown there.
    QCoro::Task<bool> sendJobEmail(Job, Customer, std::optional<Device>, Store) override { return refuse(); }
    QCoro::Task<bool> sendKVAEmail(std::optional<Kva>, Job, Customer, Store) override { return refuse(); }
    QCoro::Task<bool> sendStatusNotificationEmail(Job, Customer, Status, Store, std::optional<QString>,
                                                  std::optional<QString>) override
    {
        return refuse();
    }

private:
    // The co_return after the throw is never reached, but it makes the function a coroutine. The
    // exception is therefore kept in the task and raised again where the caller awaits it; without
    // that line it would leave the call itself.
    static QCoro::Task<bool> refuse()
    {
        throw UserMessage(u"Der Mailserver ist nicht erreichbar"_s);
        co_return false;
    }
};

class AddJobScreenDocumentsTest : public AddJobScreenTest
{
protected:
    // Searches all descendants of the window and keeps only bars that report themselves as
    // showing, so a dismissed bar that is not yet deleted does not count. The list keeps the order
    // of findChildren, which the tests rely on when they take first() or last().
    static QList<NotificationBar *> barsShownIn(const QWidget *window)
    {
        QList<NotificationBar *> shown;
        for (NotificationBar *bar : window->findChildren<NotificationBar *>())
            if (bar->isShowing())
                shown << bar;
        return shown;
    }
};

TEST_F(AddJobScreenDocumentsTest, KvaDruckenOpensTheEstimateOrNamesItsFolder)
{
    const Job job = storedJobWithFault();
    auto launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<AddJobBloc> editor = openEditor(openingById(job.id));
    // The inputs are filled by hand instead of through openExisting, which has no way to pass a
    // launcher. The load follows showScreen, so the page is already listening when the job
    // arrives.
    AddJobScreenInputs screenInputs = inputs(true);
    screenInputs.launcher = launcher;
    AddJobScreen *screen = showScreen(editor, screenInputs);
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));
    // The estimate is handed to the editor's state and no save is asked for, so the dialog has to
    // work with what the editor holds at that moment.
    Kva pending;
    pending.jobId = job.id;
    pending.version = 1;
    pending.kvaPrice = 149.0;
    pending.kvaDescription = u"Display tauschen"_s;
    add_job::ChangeData change;
    change.kvaData = Clearable<Kva>(std::in_place, pending);
    editor->add(change);
    ASSERT_TRUE(settles(editor));

    screen->tileButton(SecondaryTile::estimate)->click();
    DialogWindow *window = topDialog();
    ASSERT_NE(window, nullptr);
    press(window, u"printButton"_s);
    // Printing is not finished when the press returns, so the launcher's list is polled. Exactly
    // one entry also rules out a document opened twice.
    ASSERT_TRUE(waitUntil([&] { return launcher->opened.size() == 1; })) << "the printed estimate is opened";
    const QString path = launcher->opened.first();
    EXPECT_EQ(QFileInfo(path).fileName(), u"Kostenvoranschlag_"_s + job.number + u".pdf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first bytes are compared because a file can have the right name and ending and still
    // hold no PDF.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_TRUE(barsShownIn(window).isEmpty());

    // A desktop without a PDF viewer: the dialog names the file, printed beside the first, and shows its folder on
    // request.
    launcher->opens = false;
    press(window, u"printButton"_s);
    ASSERT_TRUE(waitUntil([&] { return !barsShownIn(window).isEmpty(); }));
    // The first file still stands in the folder, so the second print has to take another name. For
    // a job numbered 1001 the two are Kostenvoranschlag_1001.pdf and Kostenvoranschlag_1001_1.pdf.
    const QString second = QFileInfo(path).dir().filePath(u"Kostenvoranschlag_"_s + job.number + u"_1.pdf"_s);
    NotificationBar *notice = barsShownIn(window).first();
    // The message shows the path with the platform's separators, while the launcher below receives
    // it with Qt's forward slashes. On Windows the two strings differ, so each is compared in its
    // own form.
    EXPECT_TRUE(notice->message().contains(QDir::toNativeSeparators(second))) << notice->message().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path)) << "the first print is kept";
    ASSERT_NE(notice->actionButton(), nullptr);
    EXPECT_EQ(notice->actionButton()->text(), u"Ordner öffnen"_s);
    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    EXPECT_EQ(launcher->revealed, QStringList{second});

    // The test ends only once no modal dialog is active, so TearDown does not destroy the page's
    // window underneath an open dialog.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(AddJobScreenDocumentsTest, TheEditorsNoticesExpireAndGoWithThePage)
{
    // This test builds its own window and does not go through showScreen. Nothing follows the
    // editor's statuses here, so it waits with settles() and on the bars, and passes() would see
    // no status.
    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor = openEditor(openingById(job.id));
    // The editor pushed over a list page, as the job route does.
    PageStack stack;
    auto *list = new QWidget;
    stack.setRoot(list);
    stack.resize(1000, 800);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    // Created without a parent and handed to the stack, which shows it over the list. The raw
    // pointer is used again for popPage and must not be touched once the deferred deletes have
    // run.
    auto *screen = new AddJobScreen(editor, inputs(true));
    stack.pushPage(screen);
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));

    // The flag stays set to the end of the test, so the second request for the PDF further down
    // fails in the same way and raises a second notice.
    documents->fails = true;
    editor->add(add_job::GenerateJobPdf{});
    ASSERT_TRUE(waitUntil([&] { return !barsShownIn(&stack).isEmpty(); }));
    NotificationBar *failure = barsShownIn(&stack).first();
    EXPECT_EQ(failure->title(), u"Fehler"_s);
    EXPECT_EQ(failure->duration(), kErrorNoticeDuration) << "it expires by itself";
    // The bar hangs on the page and not on the stack around it. That bond is what lets the notice
    // go when the page is popped.
    EXPECT_EQ(failure->host(), screen);

    // The user's next key press, once the notice could be read, takes it away.
    QTest::qWait(int(NotificationBar::kGrace.count()) + 100);
    // The End key only moves the cursor, so the notice is dismissed by a real key press while the
    // colour field keeps its text.
    QTest::keyClick(screen->field(u"color"_s)->input(), Qt::Key_End);
    EXPECT_TRUE(barsShownIn(&stack).isEmpty());

    // A notice still shown when the user leaves the page does not follow them to the list.
    editor->add(add_job::GenerateJobPdf{});
    ASSERT_TRUE(waitUntil([&] { return !barsShownIn(&stack).isEmpty(); }));
    stack.popPage(screen);
    EXPECT_TRUE(barsShownIn(&stack).isEmpty());
    // Objects given to deleteLater() survive until their deferred delete is delivered, and no
    // event loop runs here to do it. Sending the events by hand lets the next line check that the
    // bars are gone as objects, where the line before could only see that none is showing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stack.findChildren<NotificationBar *>().isEmpty());
}

// The two notices at 700 pixels in both themes: inside the window, the path and the cause readable, the button
// inside the bar. With CORVALIND_SHOTS_DIR set the page is also written there as PNG files to look at.
TEST_F(AddJobScreenDocumentsTest, NoticesAt700PixelsInBothThemes)
{
    constexpr int kWidth = 700;
    const Job job = storedJobWithFault();
    // Patched on the server before an editor opens, so the page loads the job with this status in
    // both rounds.
    patchJob(job.id, Json{{"statusID", inRepair.id.toStdString()}});
    // Set ahead of the openEditor calls in the loop, as the sentence expected from the mail notice
    // is the one this notifier throws.
    editorNotifier = std::make_shared<UnreachableMailServer>();
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->opens = false;
    const QString path = QDir(AppPaths::downloads()).filePath(u"Auftrag_"_s + job.number + u".pdf"_s);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is applied before the page is built, so the page never has to change over from
        // the other one.
        applyTheme(schemeFor({}, dark));
        std::shared_ptr<AddJobBloc> editor = openEditor(openingById(job.id));
        AddJobScreen *screen = showScreen(editor, inputs(true), {}, QSize(kWidth, 800));
        editor->add(add_job::LoadData{.workers = {worker}});
        ASSERT_TRUE(settles(editor));

        // Each shot raises one notice and names a text its message must contain. The functions
        // capture this round's screen and editor by reference, so the array is built anew in each
        // round and must not outlive it.
        struct Shot
        {
            const char *name;
            std::function<void()> raise;
            QString expected;
        };
        const Shot shots[] = {
            {"document-not-opened", [&] { openDocument(screen, launcher, path); }, QDir::toNativeSeparators(path)},
            {"mail-failure", [&] { editor->add(add_job::NotifyCustomer{.store = store, .workerName = user.lastName}); },
             u"Fehler beim Versenden der Benachrichtigung: Der Mailserver ist nicht erreichbar"_s},
        };
        for (const Shot &shot : shots) {
            SCOPED_TRACE(shot.name);
            shot.raise();
            // The first notice may still be up when the second is raised. Looking at the last bar
            // and at its text keeps the wait from ending on the older one.
            ASSERT_TRUE(waitUntil([&] {
                const QList<NotificationBar *> bars = barsShownIn(screen->window());
                return !bars.isEmpty() && bars.last()->message().contains(shot.expected);
            }));
            NotificationBar *bar = barsShownIn(screen->window()).last();
            // The bar slides into place, so its geometry means something only once it has come to
            // rest.
            ASSERT_TRUE(slidIn(*bar));
            EXPECT_LE(bar->geometry().right(), kWidth) << "inside the window";
            auto *message = bar->findChild<QLabel *>(u"notificationMessage"_s);
            ASSERT_NE(message, nullptr);
            // For a wrapped text heightForWidth() gives the height needed at the present width. If
            // a path takes three lines and the label has room for two, the height falls short and
            // the check fails.
            EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line cut off";
            EXPECT_GE(testing::contrast(Qt::white, QColor::fromRgba(NotificationBar::kBackground)), 4.5);
            // The button is optional: a bar without an action passes, one with an action must hold
            // the whole button.
            if (QPushButton *button = bar->actionButton()) {
                EXPECT_TRUE(bar->rect().contains(button->geometry())) << "the button stays inside the bar";
            }
            const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                // arg() applies to the name alone, before the folder is put in front, so a percent
                // sign in the folder stays as it is. The second notice in the dark round becomes
                // notice-mail-failure-dark-700.png.
                EXPECT_TRUE(screen->window()->grab().save(
                    folder + u"/notice-%1-%2-700.png"_s.arg(QLatin1String(shot.name), dark ? u"dark"_s : u"light"_s)));
            }
        }
        // The page is destroyed while this round's editor still exists and before the next theme
        // is applied.
        m_window.reset();
    }
    // The theme belongs to the application and outlives this test's window, so the light one is
    // put back for the tests that follow.
    applyTheme(lightScheme({}));
}

} // namespace
} // namespace corvalind::testing
