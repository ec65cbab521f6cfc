// The tracking question: it starts from the job's data, hands back what was entered (empty texts too), and the
// job save stores it.

#include "job_dialogs_fixture.h"

#include "components/container_icon_button.h"
#include "features/job_editor/dialogs/tracking/tracking_dialog.h"

#include <QToolButton>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using job_dialogs::TrackingData;

using TrackingDialogTest = JobDialogTest;

// Follows the data all the way round: the stored job fills the dialog, the answer goes into a
// JobUpdate, and the save writes that to the job.
TEST_F(TrackingDialogTest, EnteredDataIsSavedWithTheJob)
{
    Job job;
    job.trackingNumber = u"JJD000111"_s;
    job.deliveryService = u"Hermes"_s;
    const Job stored = storedJob(job);
    TrackingDialog *dialog = present(new TrackingDialog(job_dialogs::trackingDataOf(stored)));
    EXPECT_EQ(dialog->trackingNumberField()->text(), u"JJD000111"_s);
    EXPECT_EQ(dialog->deliveryServiceField()->text(), u"Hermes"_s);

    // The prefilled texts are cleared first, so the expected answer holds only what is typed next.
    dialog->trackingNumberField()->setText(QString());
    type(dialog->trackingNumberField(), u"00340434161094042557"_s);
    dialog->deliveryServiceField()->setText(QString());
    type(dialog->deliveryServiceField(), u"DHL"_s);
    QTest::keyClick(dialog->deliveryServiceField()->input(), Qt::Key_Return);
    ASSERT_TRUE(dialog->answer().has_value()) << "Enter in the last field confirms";
    EXPECT_EQ(*dialog->answer(), (TrackingData{u"00340434161094042557"_s, u"DHL"_s}));

    // The dialog stores nothing itself; its answer is copied over by hand. The delivery service is
    // called carrier in the update and becomes deliveryService again on the job.
    JobUpdate update;
    update.trackingNumber = dialog->answer()->trackingNumber;
    update.carrier = dialog->answer()->deliveryService;
    const Job after = saved(stored, stored, update);
    EXPECT_EQ(after.trackingNumber, u"00340434161094042557"_s);
    EXPECT_EQ(after.deliveryService, u"DHL"_s);
    // Reads the job again by its id, so the number is shown to be in the repository and not just
    // in the object the save returned.
    EXPECT_EQ(await(m_jobs->getJobById(stored.id)).trackingNumber, u"00340434161094042557"_s);
}

// Separates two results that are easily confused: confirming empty fields answers with an empty
// TrackingData, while the close icon leaves no answer at all. A caller can therefore tell clearing
// the data from leaving it alone.
TEST_F(TrackingDialogTest, EmptyTextsAreAnAnswerAndClosingIsNone)
{
    struct Case
    {
        const char *name;
        TrackingData start;
        std::function<void(TrackingDialog *)> act;
        std::optional<TrackingData> expected;
    };
    const QList<Case> cases = {
        {"a job not yet stored starts empty and confirms empty", job_dialogs::trackingDataOf(std::nullopt),
         [](TrackingDialog *d) { d->confirmButton()->click(); }, TrackingData{}},
        {"cleared fields are sent as empty texts",
         {u"A1"_s, u"UPS"_s},
         [](TrackingDialog *d) {
             d->trackingNumberField()->setText(QString());
             d->deliveryServiceField()->setText(QString());
             d->confirmButton()->click();
         },
         TrackingData{}},
        {"confirmed unchanged",
         {u"A1"_s, u"UPS"_s},
         [](TrackingDialog *d) { d->confirmButton()->click(); },
         TrackingData{u"A1"_s, u"UPS"_s}},
        {"the close icon",
         {u"A1"_s, u"UPS"_s},
         [](TrackingDialog *d) { d->findChild<QToolButton *>(u"closeButton"_s)->click(); },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackingDialog *dialog = present(new TrackingDialog(c.start));
        c.act(dialog);
        EXPECT_EQ(dialog->answer(), c.expected);
        // The answer is read before the dialog goes, and the next case opens with its own start
        // data.
        delete dialog;
    }
}

} // namespace
} // namespace corvalind::testing
