// What a job keeps through the editor: the pick-up card of a job opened by its id, and a copy that takes
// nothing of the original's parcel.

#include "add_job_fixture.h"

#include "core/utils/clock.h"
#include "features/job_editor/screens/add_job/add_job_form_rules.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using add_job_form::buildJobForSaving;
using add_job_form::formTextsOf;

class AddJobKeptFieldsTest : public AddJobTest
{ };

TEST_F(AddJobKeptFieldsTest, AJobOpenedByIdKeepsItsPickUpCardThroughASave)
{
    Job job = draftJob();
    job.returnCard = u"K-17"_s;
    const Job stored = storeJob(job);
    ASSERT_EQ(readJob(stored.id).returnCard, u"K-17"_s);

    // Opened as a scanned code or the customer's history opens it: by id.
    auto editor = openStored(stored);
    EXPECT_EQ(editor->state().returnCardController->text(), u"K-17"_s);
    const Job fromScreen = buildJobForSaving(editor->state(), formTextsOf(editor->state()), store, {}, Clock::now());
    EXPECT_EQ(fromScreen.returnCard, u"K-17"_s);

    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::EditJob{.job = fromScreen, .store = store, .worker = worker});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(readJob(stored.id).returnCard, u"K-17"_s);
}

TEST_F(AddJobKeptFieldsTest, ACopyMailsNoneOfTheOriginalsParcel)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    // The original was sent: its tracking number and carrier are in the editor.
    editor->add(add_job::GotTrackingData{.trackingNumber = u"JJD0001"_s, .deliveryService = u"DHL"_s, .save = true});
    ASSERT_TRUE(reaches(editor, AddJobStatus::gotTrackingDetails));

    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::CopyJob{});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::copy; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().trackingNumber.has_value());
    EXPECT_FALSE(editor->state().deliveryService.has_value());

    // The copy is sent too: its customer's mail waits for its own parcel's details.
    editor->add(add_job::ChangeData{.statusElement = shipped});
    editor->add(add_job::NotifyCustomer{.store = store, .workerName = worker.lastName});
    ASSERT_TRUE(reaches(editor, AddJobStatus::awaitingTrackingDetails));
    EXPECT_TRUE(notifier->tracking.empty());
}

} // namespace
} // namespace corvalind::testing
