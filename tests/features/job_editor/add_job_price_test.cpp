// The job's price in the editor against the local server: the chip follows the stored job's faults, its
// customer's kind and a hand-set price; an empty repair limit stays empty through saving and loading; the
// invoice action hands the job's customer and the proposed positions to the invoice editor.

#include "add_job_screen_fixture.h"

#include "components/price_box.h"
#include "components/theme.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"

#include "support/at_rest.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using add_job_form::PriceTone;
using add_job_form::SecondaryTile;

// Opens stored jobs in the editor's screen and compares what the price chip, the repair limit
// field and the invoice tile show or hand over with what the server holds. SetUp gives the
// fixture's device two fault prices and adds a business customer, and storeFor writes jobs from
// these. A test then opens such a job, and where it saves, it goes through the screen's own button
// and reads the job back. Prices must be stored before a job is opened, because the chip's
// expected texts are derived from them.
class AddJobPriceTest : public AddJobScreenTest
{
protected:
    void SetUp() override
    {
        AddJobScreenTest::SetUp();
        // The device's fault prices as the catalogue stores them.
        Device priced = device;
        // The prices are keyed by the fault's id. Both faults together give 248.99 + 89.00 =
        // 337.99 for a private customer and 209.23 + 74.79 = 284.02 for a business one, the sums
        // the chip test expects.
        priced.errorPrices = QList<ErrorPrice>{
            {.error = m_display.id, .repairPrice = 248.99, .repairPriceB2B = 209.23, .enabled = true},
            {.error = m_akku.id, .repairPrice = 89.0, .repairPriceB2B = 74.79, .enabled = true}};
        // The fixture's device is replaced by the repository's answer, so the jobs stored later
        // are created with the priced device.
        device = await(AppwriteDeviceRepository(scope()).updateDevice(priced, device));
        Customer firm = Customer::empty();
        firm.firstName = u"Tobias"_s;
        firm.lastName = u"Krüger"_s;
        firm.firm = u"Krüger Bau GmbH"_s;
        firm.category = u"Kunde"_s;
        firm.code = u"B2B-7"_s;
        m_business = await(AppwriteCustomerRepository(scope()).createCustomer(firm));
    }

    // An empty jobSum means that no price was agreed, while 0.0 is an agreed price of zero; the
    // optional keeps the two apart on the way to the server. The answer is the created job, whose
    // id the tests use to open and reread it.
    Job storeFor(const Customer &owner, const QList<Error> &faults, std::optional<double> jobSum,
                 std::optional<double> discount = std::nullopt)
    {
        Job job = draftJob();
        job.error = faults;
        job.jobSum = jobSum;
        job.rabatt = discount;
        return await(jobs->createJob(job, owner, device, user.lastName, store));
    }

    static QString chipText(AddJobScreen *screen) { return screen->priceChip()->text(); }
    static PriceTone chipTone(AddJobScreen *screen) { return PriceTone(screen->priceChip()->property("tone").toInt()); }

    // Clicking the button instead of adding an EditJob event lets the screen build the job from
    // its own fields, so their conversion is tested too.
    bool savedFromTheButton(AddJobScreen *screen, const std::shared_ptr<AddJobBloc> &editor)
    {
        screen->saveButton()->click();
        return passes(editor, AddJobStatus::saved, 15000);
    }

    Customer m_business;
};

// Every case stores its own job and checks the chip twice, once after loading and once after
// saving. A case thus cannot inherit a price from the one before.
TEST_F(AddJobPriceTest, TheChipShowsTheStoredJobsPriceForItsCustomerAndASaveKeepsAnUnsetPrice)
{
    struct Case
    {
        const char *name;
        bool business;
        QList<Error> faults;
        std::optional<double> jobSum;
        std::optional<double> discount;
        // The expected text is the German form with a decimal comma, so 209.23 + 74.79 reads as
        // 284,02 €.
        QString chip;
    };
    const QList<Case> cases = {
        {"private customer: the catalogue price", false, {m_display}, std::nullopt, std::nullopt, u"248,99 €"_s},
        {"two faults add up", false, {m_display, m_akku}, std::nullopt, std::nullopt, u"337,99 €"_s},
        {"business customer: the business prices",
         true,
         {m_display, m_akku},
         std::nullopt,
         std::nullopt,
         u"284,02 €"_s},
        {"the agreed price wins over the faults", false, {m_display}, 199.0, std::nullopt, u"199,00 €"_s},
        {"also for a business customer", true, {m_display}, 199.0, std::nullopt, u"199,00 €"_s},
        {"an agreed price of 0 is shown as such", false, {m_display}, 0.0, std::nullopt, u"0,00 €"_s},
        // No screen sets or explains the discount; a stored one leaves the price as the faults give it.
        {"a stored discount", false, {m_display}, std::nullopt, 20.0, u"248,99 €"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Job job = storeFor(c.business ? m_business : customer, c.faults, c.jobSum, c.discount);
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openExisting(editor, job.id);
        EXPECT_EQ(chipText(screen), c.chip);
        ASSERT_TRUE(savedFromTheButton(screen, editor));
        const Job saved = readJob(job.id);
        // Optionals are compared here: a save that wrote the displayed 248.99 into an unset price
        // would fail, and so would one that turned an agreed 0.0 into no price.
        EXPECT_EQ(saved.jobSum, c.jobSum) << "a price not set by hand stays unset";
        EXPECT_EQ(chipText(screen), c.chip);
    }
}

// The steps share one job and build on each other: the last one proves that a limit can be removed
// because the step before it stored 300.50.
TEST_F(AddJobPriceTest, AnEmptyRepairLimitStaysEmptyThroughSavingAndLoading)
{
    const Job job = storeFor(customer, {m_display}, std::nullopt);
    // The limit has three forms: typed as 300,5 it is stored as 300.50 and shown as 300,50. No
    // limit is an empty string in each of them, not a zero.
    struct Step
    {
        const char *name;
        QString typed;
        QString stored;
        QString shown;
        // The tone compares the limit with the price of 248.99: 150.00 is below it and gives red,
        // 300.50 is above it and gives green, and without a limit there is no tone.
        PriceTone tone;
    };
    const QList<Step> steps = {
        {"no limit", QString(), QString(), QString(), PriceTone::none},
        {"a limit below the price", u"150"_s, u"150.00"_s, u"150,00"_s, PriceTone::red},
        {"a limit above the price", u"300,5"_s, u"300.50"_s, u"300,50"_s, PriceTone::green},
        {"the limit taken away again", QString(), QString(), QString(), PriceTone::none},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openExisting(editor, job.id);
        CustomTextField *limit = screen->field(u"repairLimit"_s);
        // The field still holds the limit saved by the previous step. Emptying it keeps the new
        // digits from joining the old ones, and in the last step it is what takes the limit away.
        limit->setText(QString());
        typeInto(limit, step.typed);
        // Focus moves to another field to end the input, since the text checked next is the
        // completed form, 150,00 for a typed 150.
        screen->field(u"process"_s)->input()->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(limit->text(), step.shown);
        ASSERT_TRUE(savedFromTheButton(screen, editor));
        EXPECT_EQ(readJob(job.id).repairCost, step.stored);

        // A second editor has to load the job anew, so its field and chip show what was stored and
        // not what the first editor still held.
        std::shared_ptr<AddJobBloc> reopened;
        AddJobScreen *again = openExisting(reopened, job.id);
        EXPECT_EQ(again->field(u"repairLimit"_s)->text(), step.shown);
        EXPECT_EQ(chipText(again), u"248,99 €"_s);
        EXPECT_EQ(chipTone(again), step.tone);
    }
}

// Without an agreed price each fault becomes a position of its own; with 199.0 there is a single
// position at that price, naming both faults.
TEST_F(AddJobPriceTest, TheInvoiceActionHandsOverTheCustomerAndTheProposedPositions)
{
    std::optional<InvoiceRouteArguments> handedOver;
    struct Case
    {
        const char *name;
        std::optional<double> jobSum;
        QStringList names;
        QList<double> prices;
    };
    // A position's name is the device's text, a line break and then the fault. The prefix is cut
    // off below so that the cases need to list just the faults.
    const QString prefix = device.toString() + u'\n';
    const QList<Case> cases = {
        {"catalogue prices", std::nullopt, {u"Display defekt"_s, u"Akku schwach"_s}, {248.99, 89.0}},
        {"the agreed price, once, naming the faults", 199.0, {u"Display defekt, Akku schwach"_s}, {199.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Job job = storeFor(customer, {m_display, m_akku}, c.jobSum);
        std::shared_ptr<AddJobBloc> editor;
        // The editor and screen are put together by hand because the invoice route has to be in
        // the inputs before the screen is built.
        editor = openEditor(openingById(job.id));
        AddJobScreenInputs screenInputs = inputs(true);
        // Emptied for each case; otherwise the wait after the click would be met at once by the
        // arguments of the case before.
        handedOver.reset();
        screenInputs.routeToInvoice = [&handedOver](QWidget *, InvoiceRouteArguments arguments) -> QCoro::Task<> {
            handedOver = std::move(arguments);
            co_return;
        };
        AddJobScreen *screen = showScreen(editor, screenInputs);
        editor->add(add_job::LoadData{.workers = {worker}});
        ASSERT_TRUE(settles(editor));

        screen->tileButton(SecondaryTile::invoice)->click();
        // The handover comes some time after the click. If it does not come, the editor's message
        // is printed as a hint to the reason.
        ASSERT_TRUE(waitUntil([&] { return handedOver.has_value(); }, 15000))
            << editor->state().message.value_or(QString()).toStdString();
        ASSERT_TRUE(handedOver->customer.has_value());
        EXPECT_EQ(handedOver->customer->id, customer.id);
        ASSERT_EQ(handedOver->jobs.size(), 1);
        EXPECT_EQ(handedOver->jobs.first().id, job.id);
        ASSERT_TRUE(handedOver->invoicePositions.has_value());
        QStringList names;
        QList<double> prices;
        for (const InvoicePosition &position : *handedOver->invoicePositions) {
            names << position.name.value_or(QString()).mid(prefix.size());
            prices << position.b2c;
            EXPECT_TRUE(position.name.value_or(QString()).startsWith(prefix));
        }
        // Comparing whole lists also checks the number and order of the positions, so a fault
        // charged beside the agreed price would fail.
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(prices, c.prices);
    }
}

// The demo's first job with a price agreed below the catalogue's: the chip shows the agreed price beside the
// fault's catalogue price, in both themes and at 700 pixels. With CORVALIND_SHOTS_DIR set the editor is also
// written there as PNG files.
TEST_F(AddJobPriceTest, AnAgreedPriceShowsBesideTheFaultsCataloguePriceInBothThemes)
{
    const Job job = storeFor(customer, {m_display}, 199.0);
    // An unset variable reads as an empty string, and then the test checks the texts without
    // writing a file.
    const QString shots = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        for (const int width : {1200, 700}) {
            std::shared_ptr<AddJobBloc> editor;
            AddJobScreen *screen = openExisting(editor, job.id);
            m_window->resize(width, 1400);
            // The layout has to come to rest after the resize, before the texts are read and the
            // picture is taken.
            ASSERT_TRUE(atRest(*m_window));
            EXPECT_EQ(chipText(screen), u"199,00 €"_s);
            EXPECT_EQ(chipTone(screen), PriceTone::none) << "no repair limit";
            ASSERT_EQ(screen->faultChips().size(), 1);
            const PriceBox *faultPrice = screen->faultChips().first()->findChild<PriceBox *>();
            ASSERT_NE(faultPrice, nullptr);
            EXPECT_EQ(faultPrice->text(), u"248,99 €"_s);
            if (!shots.isEmpty())
                m_window->grab().save(
                    QDir(shots).filePath(u"agreed-price-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
            // The window goes while its editor is still in scope, and the next width starts with a
            // newly opened screen.
            m_window.reset();
        }
    }
    // The theme outlasts the windows, so the light one is put back for the tests that follow.
    applyTheme(schemeFor({}, false));
}

} // namespace
} // namespace corvalind::testing
