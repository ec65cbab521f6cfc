// Leaving the job editor and the saves it refuses, offscreen against the local server: ← and Escape ask before
// a changed form goes and keep every typed value on "Weiter bearbeiten"; an unchanged form leaves at once; a
// refused save names the field and focuses it; quick mode gives the job its first status.

#include "add_job_screen_fixture.h"

#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/leave_question.h"
#include "components/theme.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"
#include "support/at_rest.h"
#include "support/bar_at_rest.h"
#include "support/screen_probes.h"
#include "support/wait_until.h"
#include "widgets/page_closer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// The tests drive a real AddJobScreen together with the AddJobBloc behind it. Input goes in
// through fields, buttons or bloc events; the test then waits until the bloc settles or passes a
// given status, and only then reads the form, the notices, the dialog or the stored job. One Typed
// value serves both fill and expectKept, so what was entered and what must survive cannot drift
// apart. Tests that open a screen per case reset m_window at the end of the pass, so no case
// starts with the form of the one before.
class AddJobLeaveTest : public AddJobScreenTest
{
protected:
    // The form's texts and choices a clerk fills at the counter, as the test typed them.
    struct Typed
    {
        QString notes = u"Kunde wartet"_s;
        QString color = u"Graphit"_s;
        QString imei = u"356938035643809"_s;
        QString code = u"1234"_s;
    };

    // The four texts go through the input fields, but the device is a chosen record and goes to
    // the bloc as an event. Waiting for the bloc to settle matters because expectKept later reads
    // the device from its state.
    void fill(AddJobScreen *screen, const std::shared_ptr<AddJobBloc> &editor, const Typed &typed)
    {
        typeInto(screen->field(u"notes"_s), typed.notes);
        typeInto(screen->field(u"color"_s), typed.color);
        typeInto(screen->field(u"imei"_s), typed.imei);
        typeInto(screen->field(u"code"_s), typed.code);
        editor->add(add_job::ChangeData{.device = device});
        ASSERT_TRUE(settles(editor));
    }

    // Texts are read from the fields and the device from the bloc, the same two places fill wrote
    // to. The last check asks that the form still counts as changed, since otherwise a second
    // attempt to leave would close it without asking.
    void expectKept(AddJobScreen *screen, const std::shared_ptr<AddJobBloc> &editor, const Typed &typed) const
    {
        EXPECT_EQ(screen->field(u"notes"_s)->text(), typed.notes);
        EXPECT_EQ(screen->field(u"color"_s)->text(), typed.color);
        EXPECT_EQ(screen->field(u"imei"_s)->text(), typed.imei);
        EXPECT_EQ(screen->field(u"code"_s)->text(), typed.code);
        // Asserted rather than expected, because the next line dereferences it.
        ASSERT_TRUE(editor->state().device);
        EXPECT_EQ(editor->state().device->id, device.id);
        EXPECT_TRUE(hasUnsavedChanges(screen));
    }

    // Static, like pressEscape, so that both fit the plain function pointer in the case table.
    static void pressBack(AddJobScreen *screen) { screen->appBar()->backButton()->click(); }
    static void pressEscape(AddJobScreen *screen)
    {
        // The key goes to a text field, as when a clerk presses Escape while typing, so the press
        // has to take effect from inside the form.
        QTest::keyClick(screen->field(u"color"_s)->input(), Qt::Key_Escape);
    }
};

// One screen is left twice. The first answer, false, must keep it open with the signal count at 0;
// the second, true, must close it and bring the count to 1.
TEST_F(AddJobLeaveTest, BackAndEscapeOnAChangedFormAskAndKeepOrDiscard)
{
    struct Case
    {
        const char *name;
        void (*leave)(AddJobScreen *);
    };
    const Case cases[] = {{"back arrow", &AddJobLeaveTest::pressBack}, {"Escape", &AddJobLeaveTest::pressEscape}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openNew(editor);
        EXPECT_FALSE(hasUnsavedChanges(screen)) << "the defaults of a new job are no change";
        const Typed typed;
        fill(screen, editor, typed);
        // Attached before the first attempt, so a close request that came in spite of the stay
        // answer would be counted.
        QSignalSpy closing(screen, &AddJobScreen::closeRequested);

        c.leave(screen);
        EXPECT_EQ(answerQuestion(false), leave_question::kHeading);
        EXPECT_EQ(closing.size(), 0);
        expectKept(screen, editor, typed);

        // Nothing is typed between the two attempts, so a second question shows that staying did
        // not clear the unsaved changes.
        c.leave(screen);
        EXPECT_EQ(answerQuestion(true), leave_question::kHeading);
        EXPECT_EQ(closing.size(), 1);
        m_window.reset();
    }
}

TEST_F(AddJobLeaveTest, AnUnchangedOrJustSavedFormLeavesWithoutAsking)
{
    const Job stored = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, stored.id);
    EXPECT_FALSE(hasUnsavedChanges(screen)) << "a job as loaded";

    // The setText pair shows that the form compares values instead of remembering that a field was
    // touched: another color makes it changed, the stored color makes it unchanged again.
    screen->field(u"color"_s)->setText(u"Blau"_s);
    EXPECT_TRUE(hasUnsavedChanges(screen));
    screen->field(u"color"_s)->setText(stored.color);
    EXPECT_FALSE(hasUnsavedChanges(screen)) << "typed back to what is stored";

    typeInto(screen->field(u"notes"_s), u" und mehr"_s);
    EXPECT_TRUE(hasUnsavedChanges(screen));
    // A true result only means that the save was started. Whether it was stored is known when the
    // bloc passes saved, so the form is not checked before that.
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    EXPECT_FALSE(hasUnsavedChanges(screen)) << "a successful save";

    QSignalSpy closing(screen, &AddJobScreen::closeRequested);
    pressBack(screen);
    EXPECT_EQ(closing.size(), 1);
    EXPECT_FALSE(dialogShown());
}

// "Benachrichtigen" stores the mail's history entry with the job at once: a form that held nothing unsaved before
// still holds nothing, and one with typed changes still asks before they go.
TEST_F(AddJobLeaveTest, ANotificationLeavesTheFormAsChangedAsItWas)
{
    struct Case
    {
        const char *name;
        QString typed;
        bool changed;
    };
    // The second column is typed into the notes and the third is the expected answer after the
    // mail: nothing typed must stay unchanged, and " und mehr" must stay unsaved.
    const Case cases[] = {{"unchanged", QString(), false}, {"typed notes", u" und mehr"_s, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Job stored = storedJobWithFault();
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openExisting(editor, stored.id);
        if (!c.typed.isEmpty())
            typeInto(screen->field(u"notes"_s), c.typed);
        // Read after the typing, so the later comparison covers the whole text of the field and
        // not just the typed part.
        const QString notes = screen->field(u"notes"_s)->text();
        // Both cases share the notifier; without this the second pass would count the first pass's
        // mail as well and find 2 instead of 1.
        notifier->sent.clear();
        auto *notify = screen->findChild<QPushButton *>(u"notify"_s);
        ASSERT_NE(notify, nullptr);
        notify->click();
        ASSERT_TRUE(passes(editor, AddJobStatus::emailSuccess));
        EXPECT_EQ(notifier->sent.size(), 1);
        // A job without a history counts as 0 entries, so its first entry already satisfies the
        // comparison.
        EXPECT_GT(readJob(stored.id).historie.value_or(QList<JobHistorie>()).size(),
                  stored.historie.value_or(QList<JobHistorie>()).size())
            << "the entry is stored";
        EXPECT_EQ(hasUnsavedChanges(screen), c.changed);
        EXPECT_EQ(screen->field(u"notes"_s)->text(), notes) << "what was typed stays";
        m_window.reset();
    }
}

TEST_F(AddJobLeaveTest, AFailedSaveKeepsTheFormChanged)
{
    const Job stored = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, stored.id);
    typeInto(screen->field(u"color"_s), u" matt"_s);
    // Armed only after the job is stored and opened, so that the write it hits is the one made by
    // the save.
    server().backend().databases().failNextWrite(backend_ids::collection::kJobs);
    // The form's own checks pass here, so this is true although the save fails; the failure
    // arrives later as the bloc's error status.
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::error, 10000));
    EXPECT_TRUE(hasUnsavedChanges(screen));
}

TEST_F(AddJobLeaveTest, ARefusedSaveNamesTheFirstFieldInErrorAndFocusesIt)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    // With a customer but no device, the device is the first field the form has to complain about.
    editor->add(add_job::ChangeData{.customer = customer});
    ASSERT_TRUE(settles(editor));
    // Starting at the very bottom gives the later position check its meaning: the form has to
    // scroll for the device field to come into view.
    screen->scrollArea()->verticalScrollBar()->setValue(screen->scrollArea()->verticalScrollBar()->maximum());

    EXPECT_FALSE(screen->saveJob());
    CustomTextField *deviceField = screen->field(u"device"_s);
    EXPECT_FALSE(deviceField->errorText().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return deviceField->input()->hasFocus(); }))
        << "the first field in error, not the last";
    const QStringList notices = noticeTexts(screen);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(u"Fehler: Der Auftrag wurde nicht gespeichert."_s));
    EXPECT_TRUE(notices.first().contains(u"„"_s + deviceField->options().label + u"“"_s))
        << notices.first().toStdString();
    const QRect shown = screen->scrollArea()->viewport()->rect();
    // The field's corner is translated into viewport coordinates so that both rectangles share an
    // origin. A partly visible field is enough: one 50 pixels high at y = -20 still intersects.
    const QRect at(deviceField->mapTo(screen->scrollArea()->viewport(), QPoint(0, 0)), deviceField->size());
    EXPECT_TRUE(shown.intersects(at)) << "scrolled to the field";

    // A save the state holder refuses names its field by key; the page focuses it.
    screen->field(u"color"_s)->input()->setFocus();
    editor->add(add_job::AddJob{.job = draftJob(), .store = store, .worker = worker});
    ASSERT_TRUE(passes(editor, AddJobStatus::error));
    EXPECT_EQ(editor->state().fieldInError, u"device"_s);
    // Focus was moved to the color field before the event; otherwise the focus left over from the
    // first refusal would satisfy this check.
    EXPECT_TRUE(waitUntil([&] { return deviceField->input()->hasFocus(); }));
    EXPECT_TRUE(noticeTexts(screen).last().contains(u"Bitte wählen Sie ein Gerät"_s));
}

TEST_F(AddJobLeaveTest, QuickModeSavesWithTheFirstStatusAndTheNextSaveAsksOnlyMarkedFields)
{
    struct Case
    {
        const char *name;
        bool withProcess;
    };
    // The order matters: the second case deletes the main process and nothing in the loop puts it
    // back, so the case that needs it runs first.
    for (const Case c : {Case{"with a main process", true}, Case{"without any process", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.withProcess)
            await(AppwriteProcessRepository(scope()).deleteProcess(mainProcess));
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openNew(editor, true);
        if (!c.withProcess) {
            EXPECT_EQ(editor->state().message, add_job::kNoProcess) << "the message names what is missing";
        }
        EXPECT_FALSE(screen->field(u"imei"_s)->labelRowText().endsWith(u"*"_s)) << "not required in quick mode";
        editor->add(add_job::ChangeData{.device = device});
        editor->add(add_job::AddErrorToList{m_display});
        ASSERT_TRUE(settles(editor));
        screen->field(u"quickLastName"_s)->setText(u"Schnell"_s);
        ASSERT_TRUE(screen->saveJob());
        // The save stops here for a signature, and the job is created only after the request is
        // skipped.
        ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature));
        screen->skipSignatureRequest();
        ASSERT_TRUE(passes(editor, AddJobStatus::created, 10000));
        const Job created = readJob(editor->state().job->id);
        EXPECT_EQ(created.statusId, first.id) << "the shop's status with the lowest index";
        EXPECT_FALSE(hasUnsavedChanges(screen)) << "just created";

        // Now in full mode: what the next save asks for carries the required mark.
        EXPECT_TRUE(screen->field(u"imei"_s)->labelRowText().endsWith(u"*"_s));
        // The result is ignored, as only the error texts left on the fields count. The loop below
        // checks one direction: a field in error must carry the mark, while a marked field without
        // an error is fine.
        screen->saveJob();
        for (CustomTextField *field : screen->formFields())
            if (!field->errorText().isEmpty()) {
                EXPECT_TRUE(field->labelRowText().endsWith(u"*"_s)) << field->options().label.toStdString();
            }
        if (!c.withProcess) {
            EXPECT_EQ(screen->field(u"process"_s)->errorText(), u"Es muss eine Auftragsabwicklung ausgewählt werden"_s);
        }
        m_window.reset();
    }
}

// Not a check of behaviour: pictures of the question and of a refused save for review, made only when asked for.
TEST_F(AddJobLeaveTest, PicturesOfTheQuestionAndARefusedSave)
{
    const QString shots = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set CORVALIND_SHOTS_DIR to a folder to make the pictures";
    QDir().mkpath(shots);
    // Two themes, two widths and two pictures each give eight files, for example
    // job_refused_save_dark_700.png.
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        for (const int width : {1200, 700}) {
            const QString suffix = u"%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
            std::shared_ptr<AddJobBloc> editor;
            AddJobScreen *screen = openNew(editor);
            m_window->resize(width, 900);
            editor->add(add_job::ChangeData{.customer = customer});
            ASSERT_TRUE(settles(editor));
            EXPECT_FALSE(screen->saveJob());
            NotificationBar *refusal = nullptr;
            // The condition also stores the bar it finds, so refusal is set once the wait
            // succeeds.
            ASSERT_TRUE(waitUntil([&] { return (refusal = m_window->findChild<NotificationBar *>()) != nullptr; }));
            ASSERT_TRUE(slidIn(*refusal));
            ASSERT_TRUE(m_window->grab().save(QDir(shots).filePath(u"job_refused_save_"_s + suffix)));

            typeInto(screen->field(u"notes"_s), u"Kunde wartet"_s);
            pressBack(screen);
            DialogWindow *question = openDialog();
            ASSERT_NE(question, nullptr);
            ASSERT_TRUE(atRest(*question));
            // The question is a window of its own and is missing from the grab of the main window,
            // so it is painted in at the difference of the two global positions: a dialog 300
            // right of and 200 below the window's corner lands at (300, 200).
            QImage picture = m_window->grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(question->mapToGlobal(QPoint(0, 0)) - m_window->mapToGlobal(QPoint(0, 0)),
                              question->grab().toImage());
            // Painting has to be finished before the image is saved.
            painter.end();
            ASSERT_TRUE(picture.save(QDir(shots).filePath(u"job_leave_question_"_s + suffix)));
            // Answers the open question before its window is dropped, so that no dialog reaches
            // into the next round.
            EXPECT_EQ(answerQuestion(false), leave_question::kHeading);
            m_window.reset();
        }
    }
    // The theme outlives this test, so the light one is put back for those that follow.
    applyTheme(schemeFor({}, false));
}

} // namespace
} // namespace corvalind::testing
