// From the job editor to a stored invoice, as the application wires the two editors, against the local server:
// the invoice carries the job's customer and the positions proposed from the job, and a job with a hand-set
// price is billed at exactly that price, never at the higher catalogue prices of its faults.

#include "add_job_screen_fixture.h"

#include "app/routes/editor_routes.h"
#include "components/container_icon_button.h"
#include "components/theme.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "support/at_rest.h"
#include "support/route_stage.h"

#include <QDir>
#include <QVBoxLayout>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using add_job_form::SecondaryTile;

// Prepares what billing depends on: two tax rates, a device with private and business prices for
// both faults, and a business customer beside the private one of the base fixture.
class JobInvoiceTest : public RouteStageTest<AddJobScreenTest>
{
protected:
    void SetUp() override
    {
        // The base has to run first, because the steps below already use its scope and device.
        RouteStageTest::SetUp();
        AppwritePartRepository parts(scope());
        // The order matters: proposed positions take the shop's first rate, so 19 has to stand
        // before 7.
        await(parts.updateTaxRates({}, {Tax{.tax = 19.0, .id = {}}, Tax{.tax = 7.0, .id = {}}}, {}));
        Device priced = device;
        priced.errorPrices = QList<ErrorPrice>{
            {.error = m_display.id, .repairPrice = 248.99, .repairPriceB2B = 209.23, .enabled = true},
            {.error = m_akku.id, .repairPrice = 89.0, .repairPriceB2B = 74.79, .enabled = true}};
        // The stored device replaces the fixture's own, so jobs created later refer to the one
        // with prices.
        device = await(AppwriteDeviceRepository(scope()).updateDevice(priced, device));
        Customer firm = Customer::empty();
        firm.firstName = u"Tobias"_s;
        firm.lastName = u"Krüger"_s;
        firm.firm = u"Krüger Bau GmbH"_s;
        firm.category = u"Kunde"_s;
        firm.code = u"B2B-7"_s;
        m_business = await(AppwriteCustomerRepository(scope()).createCustomer(firm));
        // openOnStage adds each editor through the layout of m_root, so the layout must exist
        // before the first call.
        new QVBoxLayout(m_root);
    }

    // The editor of a stored job on the stage's root page, its invoice action wired to the real invoice editor.
    AddJobScreen *openOnStage(std::shared_ptr<AddJobBloc> &editor, const QString &jobId)
    {
        // The editor is handed back through the reference so that the test shares ownership of it
        // and can read its state while the screen is in use.
        editor = openEditor(openingById(jobId));
        AddJobScreenInputs screenInputs = inputs(true);
        screenInputs.routeToInvoice = invoiceRoute(
            {.store = m_store, .myUser = nullptr, .home = nullptr, .scope = scope()});
        auto *screen = new AddJobScreen(editor, screenInputs, {}, m_root);
        m_root->layout()->addWidget(screen);
        editor->add(add_job::LoadData{.workers = {worker}});
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(settles(editor));
        return screen;
    }

    // Waits up to 15 seconds for an invoice editor on top of the stage that is idle and has
    // finished loading. The result is null when the top page is something else at the end. An
    // editor still loading by then is returned all the same, so callers check its state too.
    AddInvoiceScreen *invoicePage()
    {
        AddInvoiceScreen *page = nullptr;
        waitUntil(
            [&] {
                page = qobject_cast<AddInvoiceScreen *>(m_stack.top());
                return page && page->bloc()->isIdle() && page->bloc()->state().status != AddInvoiceStatus::loading;
            },
            15000);
        return page;
    }

    Customer m_business;
};

// Each case stores a job with the same two faults, opens its invoice through the tile, and
// compares the sums in the editor and again after saving. Net and gross are derived from opposite
// ends: a private customer's gross of 337.99 divided by 1.19 gives 284.03 net, while a business
// customer's net of 284.02 times 1.19 gives 337.98 gross. That is why the catalogue cases differ
// by a cent.
TEST_F(JobInvoiceTest, TheInvoiceOfAJobHasItsCustomerItsPositionsAndBillsTheAgreedPrice)
{
    struct Case
    {
        const char *name;
        bool business;
        std::optional<double> jobSum;
        QList<double> unitPrices; // as the invoice shows them: net on a business invoice, else gross
        double net;
        double gross;
    };
    const QList<Case> cases = {
        {"catalogue prices, private customer", false, std::nullopt, {248.99, 89.0}, 284.03, 337.99},
        {"catalogue prices, business customer", true, std::nullopt, {209.23, 74.79}, 284.02, 337.98},
        {"agreed price, private customer", false, 199.0, {199.0}, 167.23, 199.0},
        {"agreed price, business customer", true, 199.0, {199.0}, 199.0, 236.81},
    };
    AppwriteInvoiceRepository invoices(scope());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Customer owner = c.business ? m_business : customer;
        Job draft = draftJob();
        draft.error = {m_display, m_akku};
        // With a price set, the two faults are billed as one position at that price; without one,
        // each fault gets its own position at the catalogue price.
        draft.jobSum = c.jobSum;
        const Job job = await(jobs->createJob(draft, owner, device, user.lastName, store));

        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openOnStage(editor, job.id);
        screen->tileButton(SecondaryTile::invoice)->click();
        AddInvoiceScreen *page = invoicePage();
        ASSERT_NE(page, nullptr) << editor->state().message.value_or(QString()).toStdString();
        const AddInvoiceState state = page->bloc()->stateSnapshot();
        ASSERT_TRUE(state.customer.has_value()) << state.message.value_or(QString()).toStdString();
        EXPECT_EQ(state.customer->id, owner.id);
        EXPECT_EQ(page->customerField()->text(), owner.toString());
        EXPECT_EQ(state.b2b, c.business);
        QList<double> unitPrices;
        for (const InvoicePosition &position : state.positions) {
            unitPrices << (c.business ? position.b2b : position.b2c);
            EXPECT_EQ(position.tax, 19.0) << "the shop's first rate";
        }
        EXPECT_EQ(unitPrices, c.unitPrices);
        // The sums are compared exactly, without a tolerance, so the editor has to round them to
        // whole cents.
        EXPECT_EQ(state.sumNetto(), c.net);
        EXPECT_EQ(state.sumBrutto(), c.gross);

        const QString shots = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
        // Pictures are taken only when the variable names a folder, and only for one case, because
        // the file names hold just the width and the theme and a second case would overwrite them.
        if (!shots.isEmpty() && c.jobSum && !c.business) {
            QDir().mkpath(shots);
            for (const bool dark : {false, true}) {
                applyTheme(schemeFor({}, dark));
                for (const int width : {1400, 700}) {
                    m_stack.resize(width, 1000);
                    ASSERT_TRUE(atRest(m_stack));
                    m_stack.grab().save(QDir(shots).filePath(
                        u"invoice-from-job-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
                }
            }
            // The last picture leaves the stage dark and 700 wide, so the light theme and a wide
            // stage are set again before the test goes on.
            applyTheme(schemeFor({}, false));
            m_stack.resize(1400, 900);
        }

        page->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return page->bloc()->state().isStored() && page->bloc()->isIdle(); }, 30000))
            << page->bloc()->state().message.value_or(QString()).toStdString();
        // Reads the invoice back by its id, so the checks below concern what was stored and not
        // what the editor still holds.
        const Invoice stored = await(invoices.getInvoiceById(page->bloc()->state().invoice->id));
        EXPECT_EQ(stored.customerId, owner.id);
        EXPECT_EQ(stored.jobIds.value_or(QStringList()), QStringList{job.id});
        EXPECT_EQ(stored.sumNetto, c.net);
        EXPECT_EQ(stored.sumBrutto, c.gross);
        // The agreed price means net for a business customer and gross for a private one. 199 is
        // thus either 199 net and 236.81 gross, or 167.23 net and 199 gross.
        if (c.jobSum) {
            EXPECT_EQ(c.business ? stored.sumNetto : stored.sumBrutto, *c.jobSum) << "billed as agreed on the job";
        }

        // Nothing of this case may stay on the stage, since invoicePage would take an invoice
        // editor left on top for the one of the next case.
        clearPages();
        delete screen;
    }
}

} // namespace
} // namespace corvalind::testing
