// The loaner dialog over the local server's m_loaners: only free ones are offered, lending and giving back go
// through the job save, and the question before a job with a loaner out is closed.

#include "job_dialogs_fixture.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "features/job_editor/dialogs/loaner/loaner_dialog.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"

#include <QLabel>
#include <QToolButton>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Runs the loaner dialog with one free and one lent device and checks which loaner its answer
// carries. The dialog just answers; the tests put the id on a copy of the job and save that, and
// the save links or frees the loaner on the server. An answer without a loaner means the job gives
// it back, while no answer means nothing was decided. The last test covers the separate question
// about a loaner that is still out.
class LoanerDialogTest : public JobDialogTest
{
protected:
    // The base comes first, because scope() and the status that storedJob() uses are set up there.
    void SetUp() override
    {
        JobDialogTest::SetUp();
        m_loaners = std::make_shared<AppwriteLoanerRepository>(scope());
        m_phone = await(m_loaners->createLoaner(loaner(u"Leihhandy"_s, u"Galaxy A5"_s, u"3569"_s)));
        m_tablet = await(m_loaners->createLoaner(loaner(u"Leihtablet"_s, u"iPad 9"_s, u"DMPX"_s)));
        Job other;
        other.loanerID = m_tablet.id;
        storedJob(other); // the m_tablet is out for another job
    }
    static Loaner loaner(const QString &name, const QString &model, const QString &imei)
    {
        Loaner l;
        l.name = name;
        l.modell = model;
        l.imei = imei;
        return l;
    }
    // The held loaner and the flag that the job holds one are separate inputs: the flag is worked
    // out from the job, the loaner comes from the caller.
    LoanerDialog *open(const Job &job, std::optional<Loaner> held)
    {
        return present(new LoanerDialog(
            {.loaner = std::move(held), .jobHoldsLoaner = job_dialogs::holdsLoaner(job), .loaners = m_loaners}));
    }
    // Needed after every save that touches a loaner, as the link to the job changes on the server
    // and not in the members.
    Loaner reread(const Loaner &l) { return await(m_loaners->getLoanerById(l.id)); }

    std::shared_ptr<AppwriteLoanerRepository> m_loaners;
    // Both are as they were at creation, so they show no job, not even the tablet that SetUp()
    // lends afterwards.
    Loaner m_phone, m_tablet;
};

TEST_F(LoanerDialogTest, LendAFreeLoanerAndGiveItBack)
{
    const Job job = storedJob({});
    LoanerDialog *dialog = open(job, std::nullopt);
    EXPECT_EQ(dialog->returnButton(), nullptr) << "nothing to give back";
    EXPECT_FALSE(dialog->chosenMark()->isVisible());
    EXPECT_EQ(dialog->loanerField()->text(), QString());

    openSuggestions(dialog->loanerField());
    // One free device and the closing row for none, so row 0 below is the phone.
    EXPECT_EQ(rowsOf(dialog->loanerField()), (QStringList{reread(m_phone).toString(), u"Kein Leihgerät"_s}))
        << "the m_tablet is out for another job";
    dialog->loanerField()->activateRow(0);
    EXPECT_TRUE(dialog->chosenMark()->isVisible());
    EXPECT_EQ(dialog->loanerField()->text(), u"Leihhandy   Galaxy A5   3569"_s);
    dialog->saveButton()->click();
    ASSERT_TRUE(dialog->answer().has_value());
    ASSERT_TRUE(dialog->answer()->loaner.has_value());
    EXPECT_EQ(dialog->answer()->loaner->id, m_phone.id);

    // The editor's save books it for the job.
    Job lent = job;
    // The job holds just the id; the link from the loaner back to the job must come from the save,
    // as the next check shows.
    lent.loanerID = dialog->answer()->loaner->id;
    const Job stored = saved(lent, job);
    EXPECT_EQ(reread(m_phone).jobID, stored.id);

    // Opened for that job: its loaner stands in the field and can be given back.
    delete dialog;
    // The phone is read again because the member still knows nothing of the job it is now lent to.
    LoanerDialog *again = open(stored, reread(m_phone));
    EXPECT_EQ(again->loanerField()->text(), reread(m_phone).toString());
    EXPECT_TRUE(again->chosenMark()->isVisible());
    ASSERT_NE(again->returnButton(), nullptr);
    again->returnButton()->click();
    ASSERT_TRUE(again->answer().has_value());
    EXPECT_FALSE(again->answer()->loaner.has_value());

    Job returned = stored;
    returned.loanerID = QString();
    // The returned job no longer names the phone, but the previous one does, so the save can tell
    // from the pair which loaner to free.
    saved(returned, stored);
    EXPECT_FALSE(reread(m_phone).isLinked()) << "free again after the save";
}

TEST_F(LoanerDialogTest, ClearingTheChoiceAndClosing)
{
    struct Case
    {
        const char *name;
        std::function<void(LoanerDialog *)> act;
        // Whether the action ends in an answer; just the close icon leaves none.
        bool answered;
    };
    const QList<Case> cases = {
        {"the none row, then save",
         [](LoanerDialog *d) {
             openSuggestions(d->loanerField());
             d->loanerField()->activateRow(d->loanerField()->rowCount() - 1);
             d->saveButton()->click();
         },
         true},
        {"typing drops the choice, then save",
         [](LoanerDialog *d) {
             type(d->loanerField(), u"x"_s);
             d->saveButton()->click();
         },
         true},
        {"leaving with the highlight past the results empties the field",
         [this](LoanerDialog *d) {
             CustomTextField *field = d->loanerField();
             // Matches no loaner, so the row for none is the only one left, and leaving the field
             // then empties it.
             type(field, u"zzz"_s);
             ASSERT_TRUE(waitUntil([field] { return field->cachedResult().has_value(); }));
             ASSERT_EQ(rowsOf(field), QStringList{u"Kein Leihgerät"_s});
             leave();
             EXPECT_EQ(field->text(), QString());
             d->saveButton()->click();
         },
         true},
        {"the close icon", [](LoanerDialog *d) { d->findChild<QToolButton *>(u"closeButton"_s)->click(); }, false},
    };
    // One job serves all cases, since none of them saves it.
    const Job job = storedJob({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoanerDialog *dialog = open(job, reread(m_phone));
        c.act(dialog);
        EXPECT_EQ(dialog->answer().has_value(), c.answered);
        if (dialog->answer()) {
            EXPECT_FALSE(dialog->chosen().has_value());
            EXPECT_FALSE(dialog->answer()->loaner.has_value()) << "the job gives its loaner back";
        }
        // Each case gets the host window to itself. A failed ASSERT inside an action leaves only
        // that action, so this line is still reached.
        delete dialog;
    }
}

TEST_F(LoanerDialogTest, LoanerReturnedQuestion)
{
    struct Case
    {
        const char *button;
        job_dialogs::LoanerAnswer expected;
    };
    // Closing is an answer of its own: it must not be taken for a no.
    const QList<Case> cases = {{"returnedButton", job_dialogs::LoanerAnswer::returned},
                               {"notReturnedButton", job_dialogs::LoanerAnswer::keptOut},
                               {"closeButton", job_dialogs::LoanerAnswer::unasked}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Through the dialog window as the editor opens it; the answer comes when it closed.
        const Loaner lent = reread(m_phone);
        m_host->show();
        // Started before the await, whose event loop it needs to fire in, and destroyed at the end
        // of the pass, so each pass has a fresh one.
        const auto watcher = whenShown<LoanerReturnedDialog>(
            [button = QString::fromLatin1(c.button)](DialogWindow *, LoanerReturnedDialog *dialog) {
                // Searched by the common base class, so one lookup serves buttons of different
                // types.
                dialog->findChild<QAbstractButton *>(button)->click();
            });
        EXPECT_EQ(await(showLoanerNotReturnedDialog(m_host.get(), lent)), c.expected);
    }

    const LoanerReturnedDialog named(reread(m_phone));
    EXPECT_EQ(named.question(),
              u"Dem Kunden wurde ein Leihgerät ausgegeben (Leihhandy).\nWurde dieses Gerät zurückgegeben?"_s);
    // This loaner is made in memory and has an empty name: the brackets stay in the question with
    // nothing between them.
    const LoanerReturnedDialog unnamed(loaner(QString(), u"X"_s, u"1"_s));
    EXPECT_TRUE(unnamed.question().startsWith(u"Dem Kunden wurde ein Leihgerät ausgegeben ()."_s));
}

} // namespace
} // namespace corvalind::testing
