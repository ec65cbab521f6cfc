// The fault editor against the local server, offscreen: the checks of its two fields, creating and saving
// again into the same fault, editing that keeps the counter, failed writes that keep what was typed, and
// deleting after the question.
#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "features/errors/blocs/add_error_bloc.h"
#include "features/errors/blocs/error_form.h"
#include "features/errors/error_fixture.h"
#include "features/errors/screens/add_error_screen.h"
#include "support/screen_probes.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Both checks are called directly, without a page or a server. A check answers with the message to
// show, or with std::nullopt when it has nothing to object to.
TEST(ErrorForm, IndexAndNameChecks)
{
    const QString tooLarge = u"Der Index darf höchstens 9223372036854775807 sein"_s;
    const QString digitsOnly = u"Der Index darf nur aus Ziffern bestehen"_s;
    struct Case
    {
        QString index;
        std::optional<QString> problem;
    };
    // The limit is the largest qint64, 9223372036854775807. The row ending in 808 is one more and
    // consists of digits alone, so it has to get the size message and not the digits message.
    // "007" passes because leading zeros do not change the value.
    const Case indexes[] = {
        {u""_s, std::nullopt}, // the field's own check reports it empty
        {u"0"_s, std::nullopt},
        {u"007"_s, std::nullopt},
        {u"9223372036854775807"_s, std::nullopt},
        {u"9223372036854775808"_s, tooLarge},
        {u"123456789012345678901234567890"_s, tooLarge},
        {u"-3"_s, digitsOnly}, // pasted past the field's filter
        {u"1 2"_s, digitsOnly},
        {u"١٢"_s, digitsOnly}, // digits of another script would read as a number
    };
    for (const Case &c : indexes)
        EXPECT_EQ(error_form::indexProblem(c.index), c.problem) << c.index.toStdString();

    // A name of nothing but blanks is not empty to the field's own check, so nameProblem has to
    // catch it, with the same words. Blanks around real text, as in " Akku ", are no problem.
    EXPECT_EQ(error_form::nameProblem(u"   "_s), u"Bezeichnung kann nicht leer sein"_s);
    EXPECT_EQ(error_form::nameProblem(u"\t"_s), u"Bezeichnung kann nicht leer sein"_s);
    EXPECT_EQ(error_form::nameProblem(u""_s), std::nullopt) << "the field's own check reports it empty";
    EXPECT_EQ(error_form::nameProblem(u" Akku "_s), std::nullopt);
}

TEST(ErrorForm, TheFaultKeepsCounterAndIdOfTheStoredOne)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Without a stored fault the result is a new one: "007" is read as the number 7, the counter
    // starts at 0, and the id stays empty.
    const Error created = error_form::errorFromForm(u"007"_s, u" Akku "_s, std::nullopt, now);
    EXPECT_EQ(created.index, 7);
    EXPECT_EQ(created.name, u" Akku "_s) << "the name as typed";
    EXPECT_EQ(created.timesUsed, 0);
    EXPECT_TRUE(created.id.isEmpty());

    // Index and name differ from what the form delivers below, while 41 and "abc" can only come
    // from this fault. The result therefore shows which source each value was taken from: 2 and
    // "Display (OLED)" from the form, counter and id from here.
    Error stored;
    stored.index = 1;
    stored.name = u"Display"_s;
    stored.timesUsed = 41;
    stored.id = u"abc"_s;
    const Error edited = error_form::errorFromForm(u"2"_s, u"Display (OLED)"_s, stored, now);
    EXPECT_EQ(edited.index, 2);
    EXPECT_EQ(edited.name, u"Display (OLED)"_s);
    EXPECT_EQ(edited.timesUsed, 41);
    EXPECT_EQ(edited.id, u"abc"_s);
}

class AddErrorTest : public ErrorCatalogueTest
{
protected:
    // The page goes before the base class tears down its part, because the page and its bloc work
    // with m_errors from there.
    void TearDown() override
    {
        m_screen.reset();
        ErrorCatalogueTest::TearDown();
    }

    // The editor page for the fault (a new one when none), shown at a desktop size.
    AddErrorScreen &open(std::optional<Error> error = std::nullopt, bool closeOnSave = false)
    {
        // A further call replaces both bloc and page, so a reference returned earlier is dangling
        // afterwards. m_closed is not reset here and goes on counting across pages.
        m_bloc = std::make_shared<AddErrorBloc>(std::move(error), m_errors);
        // The close callback only counts. The page stays alive after it has asked to be closed, so
        // a test can still look at its fields and notices.
        m_screen = std::make_unique<AddErrorScreen>(
            m_bloc, AddErrorScreenInputs{.closeOnSave = closeOnSave, .close = [this] { ++m_closed; }});
        m_screen->resize(900, 600);
        m_screen->show();
        return *m_screen;
    }

    // Waits until the editor has finished what it was sent and shows the status.
    bool settlesOn(AddErrorStatus status)
    {
        // Waiting for a status works only when the bloc does not have that status yet. For a
        // second save in a row, which goes from saved to saved, wait for the changed content
        // instead.
        return waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == status; });
    }

    std::shared_ptr<AddErrorBloc> m_bloc;
    std::unique_ptr<AddErrorScreen> m_screen;
    // How often a page has asked to be closed. Tests compare the exact number, so one request too
    // many fails as well.
    int m_closed = 0;
};

TEST_F(AddErrorTest, FieldChecksStopTheSaveWithTheirMessage)
{
    // The first two rows are empty fields, which the form's own checks let pass. The last two need
    // those checks: three blanks as a name, and twenty nines as an index, which is above the
    // qint64 limit.
    struct Case
    {
        QString index;
        QString name;
        QString field; // the field that reports
        QString message;
    };
    const Case cases[] = {
        {u""_s, u"Akku"_s, u"Index"_s, u"Index kann nicht leer sein"_s},
        {u"3"_s, u""_s, u"Bezeichnung"_s, u"Bezeichnung kann nicht leer sein"_s},
        {u"3"_s, u"   "_s, u"Bezeichnung"_s, u"Bezeichnung kann nicht leer sein"_s},
        {u"99999999999999999999"_s, u"Akku"_s, u"Index"_s, u"Der Index darf höchstens 9223372036854775807 sein"_s},
    };
    // One page serves all rows. Both texts are set anew each time, so a row does not depend on
    // what the one before it left in the fields.
    AddErrorScreen &screen = open();
    for (const Case &c : cases) {
        screen.indexField()->setText(c.index);
        screen.nameField()->setText(c.name);
        EXPECT_FALSE(screen.save()) << c.message.toStdString();
        CustomTextField *field = c.field == u"Index"_s ? screen.indexField() : screen.nameField();
        EXPECT_EQ(field->errorText(), c.message);
    }
    // The empty index takes the focus, as every empty required field does.
    screen.indexField()->setText(QString());
    screen.nameField()->setText(u"Akku"_s);
    // The focus is put into the other field first. Otherwise the index field might have had it all
    // along, and the wait below would prove nothing.
    screen.nameField()->input()->setFocus();
    EXPECT_FALSE(screen.save());
    EXPECT_TRUE(waitUntil([&] { return screen.indexField()->input()->hasFocus(); }));
    // Anything a refused save had posted after all gets its turn here, before the status and the
    // number of faults are looked at.
    QApplication::processEvents();
    EXPECT_EQ(m_bloc->state().status, AddErrorStatus::initial) << "nothing was sent";
    EXPECT_EQ(faultCount(), 0);

    // Only digits reach the index field.
    screen.indexField()->setText(QString());
    // Single key presses go in here instead of setText, since the filter on typing is what is
    // tested: of "a1-b2,3" the letters, the hyphen and the comma are dropped and 1, 2 and 3
    // remain.
    QTest::keyClicks(screen.indexField()->lineEdit(), u"a1-b2,3"_s);
    EXPECT_EQ(screen.indexField()->text(), u"123"_s);
}

TEST_F(AddErrorTest, ANewFaultIsCreatedOnceAndLaterSavesChangeIt)
{
    AddErrorScreen &screen = open();
    EXPECT_EQ(screen.appBar()->title(), u"Fehler anlegen"_s);
    EXPECT_TRUE(screen.deleteAction()->isHidden());
    EXPECT_TRUE(screen.indexField()->text().isEmpty());
    EXPECT_TRUE(screen.nameField()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return screen.indexField()->input()->hasFocus(); })) << "the cursor starts in Index";

    QTest::keyClicks(screen.indexField()->lineEdit(), u"4"_s);
    QTest::keyClick(screen.indexField()->lineEdit(), Qt::Key_Tab);
    EXPECT_TRUE(screen.nameField()->input()->hasFocus()) << "Tab leads from Index to Bezeichnung";
    screen.nameField()->setText(u"Ladebuchse"_s);
    QTest::keyClick(screen.indexField()->lineEdit(), Qt::Key_S, Qt::ControlModifier); // Strg+S
    // The call follows the shortcut without any waiting in between, so the first save is still
    // unanswered. If this one were sent too, a second fault could be created.
    EXPECT_FALSE(screen.save()) << "a second press before the answer sends nothing";
    ASSERT_TRUE(settlesOn(AddErrorStatus::saved));
    // This is a copy, so it still holds the first save's values when the state moves on to the
    // second.
    const Error created = *m_bloc->state().error;
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.index, 4);
    EXPECT_EQ(created.timesUsed, 0);
    EXPECT_TRUE(noticeTexts(&screen).contains(u"Gespeichert: der Fehler wurde erfolgreich gespeichert"_s));
    EXPECT_EQ(screen.appBar()->title(), u"Fehler bearbeiten"_s);
    EXPECT_FALSE(screen.deleteAction()->isHidden());
    EXPECT_EQ(m_closed, 0) << "without closeOnSave the page stays";
    // If the cache holds nothing, value_or supplies an Error with an empty id. That cannot equal
    // created.id, which was found not to be empty above.
    EXPECT_EQ(cache().get<Error>(cache_keys::createdError).value_or(Error()).id, created.id);

    screen.nameField()->setText(u"Ladebuchse (USB-C)"_s);
    QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
    // The status is already saved from the first save and would not tell the two apart. The new
    // name in the state does.
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().error->name == u"Ladebuchse (USB-C)"_s; }));
    EXPECT_EQ(m_bloc->state().error->id, created.id);
    EXPECT_EQ(faultCount(), 1) << "the second save changed the fault it created";
    EXPECT_EQ(await(m_errors->getErrorById(created.id)).name, u"Ladebuchse (USB-C)"_s);
}

TEST_F(AddErrorTest, EditingTakesIndexAndNameAndKeepsTheRest)
{
    const Error fault = stored(3, u"Akku"_s, 17);
    // Creating a fault leaves it in the cache under this key. The entry is removed before the
    // edit, so one found at the end could only come from the edit itself.
    cache().remove(cache_keys::createdError);
    AddErrorScreen &screen = open(fault);
    EXPECT_EQ(screen.appBar()->title(), u"Fehler bearbeiten"_s);
    EXPECT_EQ(screen.indexField()->text(), u"3"_s);
    EXPECT_EQ(screen.nameField()->text(), u"Akku"_s);
    EXPECT_FALSE(screen.deleteAction()->isHidden());

    // This number also shows that no digit is lost on the way to the store and back: as a double
    // it would be rounded to 9223372036854775808.
    screen.indexField()->setText(u"9223372036854775807"_s); // the largest index there is
    screen.nameField()->setText(u"Akku tauschen"_s);
    QTest::keyClick(screen.nameField()->lineEdit(), Qt::Key_Return); // Enter saves
    ASSERT_TRUE(settlesOn(AddErrorStatus::saved));
    const Error read = await(m_errors->getErrorById(fault.id));
    EXPECT_EQ(read.index, std::numeric_limits<qint64>::max());
    EXPECT_EQ(read.name, u"Akku tauschen"_s);
    EXPECT_EQ(read.timesUsed, 17) << "the repair counter is not the form's";
    EXPECT_EQ(faultCount(), 1);
    EXPECT_FALSE(cache().get<Error>(cache_keys::createdError).has_value()) << "only a creation leaves the fault there";
}

TEST_F(AddErrorTest, AFailedWriteKeepsWhatWasTypedAndTheNextSaveWorks)
{
    struct Case
    {
        bool stored;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.stored ? "edit" : "create");
        // The edit round stores its fault before failNextWrite() is called. The other way round,
        // the failure would hit this preparation and not the save under test.
        const std::optional<Error> fault = c.stored ? std::optional<Error>(stored(1, u"Kamera"_s)) : std::nullopt;
        AddErrorScreen &screen = open(fault);
        screen.indexField()->setText(u"12"_s);
        screen.nameField()->setText(u"Kamera hinten"_s);
        bool coveredWhileWriting = false;
        QObject watcher;
        // Loading is a passing state that may be over before a test could poll for it, so a
        // listener looks at the overlay at the moment the state arrives. It has to be connected
        // before the save. What it captures by reference lives as long as this round.
        connectListener(&watcher, m_bloc, [&](const AddErrorState &state) {
            if (state.status == AddErrorStatus::loading)
                coveredWhileWriting = !screen.overlay()->isHidden();
        });
        failNextWrite();
        ASSERT_TRUE(screen.save());
        ASSERT_TRUE(settlesOn(AddErrorStatus::error));
        EXPECT_TRUE(coveredWhileWriting) << "the busy overlay covers the page while the write runs";
        // Exactly one notice may carry the text; a failure reported twice fails here too.
        EXPECT_TRUE(noticeTexts(&screen).filter(u"beim Speichern des Fehlers ist ein Fehler aufgetreten"_s).size() == 1)
            << noticeTexts(&screen).join(u" | "_s).toStdString();
        EXPECT_EQ(screen.indexField()->text(), u"12"_s);
        EXPECT_EQ(screen.nameField()->text(), u"Kamera hinten"_s);
        // In the create round fault is std::nullopt, so the state must still hold no fault after
        // the failure. Otherwise the next save would count as an edit of something that was never
        // stored.
        EXPECT_EQ(m_bloc->state().error, fault) << "the state keeps the fault it had";
        EXPECT_EQ(screen.appBar()->title(), c.stored ? u"Fehler bearbeiten"_s : u"Fehler anlegen"_s);
        EXPECT_TRUE(screen.overlay()->isHidden());

        // The failure was set up for one write only, so the same texts go through now without
        // being typed again.
        ASSERT_TRUE(screen.save());
        ASSERT_TRUE(settlesOn(AddErrorStatus::saved));
        const QList<Error> all = await(m_errors->listAllErrorsLocal());
        ASSERT_EQ(all.size(), 1) << "one fault, however often the save was tried";
        EXPECT_EQ(all.front().name, u"Kamera hinten"_s);
        EXPECT_EQ(all.front().index, 12);
        // The next round counts on an empty catalogue. With this fault left over, it would find
        // two faults where it expects one.
        await(m_errors->deleteError(all.front()));
    }
}

TEST_F(AddErrorTest, DeletingAsksAndClosesOnlyWhenTheFaultIsGone)
{
    const Error fault = stored(5, u"Lautsprecher"_s);
    AddErrorScreen &screen = open(fault);

    // Cancelled: nothing happens.
    screen.deleteError();
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto *question = dialog->findChild<components::KVAStatusDialog *>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->heading(), u"Fehler wirklich löschen?"_s);
    EXPECT_TRUE(question->message().startsWith(u"der Fehler wird gelöscht."_s)) << question->message().toStdString();
    QTest::mouseClick(dialog->findChild<QWidget *>(u"cancelButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openDialogCount() == 0; }));
    // Gives a deletion started by mistake the chance to show itself before the checks that nothing
    // happened.
    QApplication::processEvents();
    EXPECT_EQ(m_closed, 0);
    EXPECT_EQ(m_bloc->state().status, AddErrorStatus::initial);
    EXPECT_EQ(faultCount(), 1);

    // Confirmed, but the backend refuses: the page stays with the fault and says so.
    failNextWrite();
    screen.deleteError();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QWidget *>(u"deleteButton"_s), Qt::LeftButton);
    // The status was still initial after the cancelled question, so error can only come from this
    // refused deletion.
    ASSERT_TRUE(settlesOn(AddErrorStatus::error));
    EXPECT_EQ(m_closed, 0);
    EXPECT_TRUE(noticeTexts(&screen).contains(u"Fehler: Der Fehler konnte nicht gelöscht werden"_s))
        << noticeTexts(&screen).join(u" | "_s).toStdString();
    EXPECT_EQ(faultCount(), 1);

    // Confirmed: the page closes once the fault is gone.
    screen.deleteError();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QWidget *>(u"deleteButton"_s), Qt::LeftButton);
    // The wait is for the close request, and the count of faults comes after it: once the page
    // asks to close, the fault must already be gone.
    ASSERT_TRUE(waitUntil([&] { return m_closed == 1; }));
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(AddErrorTest, CloseOnSaveClosesAfterTheSaveAndEscapeLeaves)
{
    AddErrorScreen &screen = open(std::nullopt, true);
    screen.indexField()->setText(u"8"_s);
    screen.nameField()->setText(u"Wasserschaden"_s);
    failNextWrite();
    ASSERT_TRUE(screen.save());
    ASSERT_TRUE(settlesOn(AddErrorStatus::error));
    EXPECT_EQ(m_closed, 0) << "a failed save does not close";
    ASSERT_TRUE(screen.save());
    ASSERT_TRUE(waitUntil([&] { return m_closed == 1; }));
    EXPECT_EQ(cache().get<Error>(cache_keys::createdError).value_or(Error()).name, u"Wasserschaden"_s);

    // From here on screen is dangling, because open() has replaced the first page. The fields of
    // the new page are empty and unchanged, so Escape may close it without a question.
    AddErrorScreen &other = open();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(other.indexField()->lineEdit(), Qt::Key_Escape);
    // m_closed still holds the 1 from the first page, so this page's request makes it 2. The fault
    // count stays at 1, as leaving stores nothing.
    EXPECT_EQ(m_closed, 2);
    EXPECT_EQ(faultCount(), 1);
}

TEST_F(AddErrorTest, BackAndEscapeAskOnlyWhileTheTextsDifferFromTheStoredFault)
{
    // The local name hides the fixture's stored() helper in this test. No row saves, so all of
    // them can open the same fault.
    const Error stored = await(m_errors->createError(Error{.index = 4, .name = u"Akku"_s}));
    struct Case
    {
        const char *name;
        QString index;
        QString faultName;
        bool escape;
    };
    // The first two rows set exactly the texts the fault already has. Setting a text is therefore
    // not a change in itself; only a difference from the stored values makes the page ask.
    const Case cases[] = {
        {"nothing typed, back arrow", u"4"_s, u"Akku"_s, false},
        {"nothing typed, Escape", u"4"_s, u"Akku"_s, true},
        {"the index typed, Escape", u"5"_s, u"Akku"_s, true},
        {"the name typed, back arrow", u"4"_s, u"Akku schwach"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // open() does not reset the counter, and each row expects to count from 0.
        m_closed = 0;
        AddErrorScreen &screen = open(stored);
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        screen.indexField()->setText(c.index);
        screen.nameField()->setText(c.faultName);
        const auto leave = [&] {
            if (c.escape)
                QTest::keyClick(screen.nameField()->lineEdit(), Qt::Key_Escape);
            else
                screen.appBar()->backButton()->click();
        };
        leave();
        if (c.index == u"4"_s && c.faultName == u"Akku"_s) {
            EXPECT_FALSE(dialogShown());
            EXPECT_EQ(m_closed, 1);
            continue;
        }
        // The first answer keeps the page and its texts. Leaving again must bring the question up
        // a second time, and only the answer to discard lets the page close.
        EXPECT_EQ(answerQuestion(false), u"Änderungen verwerfen?"_s);
        EXPECT_EQ(m_closed, 0);
        EXPECT_EQ(screen.indexField()->text(), c.index);
        EXPECT_EQ(screen.nameField()->text(), c.faultName);
        leave();
        EXPECT_EQ(answerQuestion(true), u"Änderungen verwerfen?"_s);
        EXPECT_EQ(m_closed, 1);
    }
}

} // namespace
