// The invoice editor's route as the application fills it: the page pushed over the caller, the state holder
// bound to the shop's accounting connection, closed with the page.
#include "invoice_state_fixture.h"

#include "app/routes/editor_routes.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "corvalind/backend_ids.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/partner_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "support/await_task.h"
#include "support/route_stage.h"
#include "support/wait_until.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::waitUntil;

// Drives the route against real pages on the stack. The partner state holder is a member because
// the route is handed it and the pages opened later depend on it.
class InvoiceRouteTest : public testing::RouteStageTest<testing::InvoiceStateTest>
{
protected:
    // Pages go first, while everything they were given still exists, then the partner state
    // holder, then the base class. m_partner is null in tests that never asked for a connected
    // shop.
    void TearDown() override
    {
        clearPages();
        if (m_partner)
            m_partner->close();
        RouteStageTest::TearDown();
    }

    // The route of a signed-in shop; with `connected` its accounting connections are loaded first.
    RouteToInvoice route(bool connected)
    {
        // The connections load after add() returns. Without the wait the route could be built
        // while the list is still empty, which looks like a shop without a connection. EXPECT is
        // used because ASSERT cannot leave a function that returns a value.
        if (connected) {
            // The shop's connections as they list with the stand-in's addresses.
            m_partner = std::make_shared<PartnerBloc>(std::shared_ptr<AppwritePartnerRepository>(partnerRepository()));
            m_partner->add(partner::LoadPartnerConnections{});
            EXPECT_TRUE(waitUntil([this] { return !m_partner->state().partnerConnections.isEmpty(); }));
        }
        return invoiceRoute(
            {.store = m_store, .myUser = nullptr, .home = nullptr, .scope = scope(), .partner = m_partner});
    }

    // The page appears and loads its data over several turns of the event loop, so this polls the
    // top of the stack until an editor is there, idle and past loading. After a timeout the result
    // is whatever the last look found, null if the top is some other page, which is why callers
    // check it.
    AddInvoiceScreen *openedPage()
    {
        AddInvoiceScreen *page = nullptr;
        waitUntil([&] {
            page = qobject_cast<AddInvoiceScreen *>(m_stack.top());
            return page && page->bloc()->isIdle() && page->bloc()->state().status != AddInvoiceStatus::loading;
        });
        return page;
    }

    // Stays null until route(true) is called and is then kept for the rest of the test.
    std::shared_ptr<PartnerBloc> m_partner;
};

// The invoice is written through the repository first, so the editor has nothing but the id to
// work from and must fetch number and contents itself.
TEST_F(InvoiceRouteTest, AStoredInvoiceOpensByItsIdAndTheStateHolderClosesWithThePage)
{
    AppwriteInvoiceRepository invoices(scope());
    Invoice invoice;
    invoice.customer = customerWithMail();
    invoice.date = QDateTime::currentDateTime();
    invoice.positions = {position(10, u"Displaytausch"_s, 1, 100.0, 119.0)};
    invoice.sumBrutto = 119.0;
    invoice.sumNetto = 100.0;
    const Invoice stored = await(invoices.createInvoice(invoice, false, false));

    auto task = route(false)(m_root, {.invoiceId = stored.id});
    AddInvoiceScreen *page = openedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->appBar()->title(), u"Rechnung "_s + stored.invoiceNumber + u" verwalten"_s);
    EXPECT_TRUE(page->payButton()->isVisible());
    // An own reference keeps the state holder alive after the page is gone, so it can still be
    // asked whether it was closed. The page pointer must not be used after the back press.
    const std::shared_ptr<AddInvoiceBloc> bloc = page->bloc();
    EXPECT_FALSE(task.isReady()) << "the route completes when the page is closed";

    page->appBar()->backPressed();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    // Only the caller's page is left on the stack.
    EXPECT_EQ(m_stack.depth(), 1);
    EXPECT_TRUE(bloc->isClosed());
}

// A customer with a code turns the flag on, but an explicit false wins, so a flag left out is not
// the same as false. The customer reaches the state only together with positions; alone it serves
// just to set the flag.
TEST_F(InvoiceRouteTest, TheBusinessFlagFollowsTheCustomersCodeUnlessGiven)
{
    Customer business = customerWithMail();
    business.code = u"B2B-1"_s;
    struct Case
    {
        const char *what;
        InvoiceRouteArguments arguments;
        bool b2b;
        bool customerShown;
    };
    const Case cases[] = {
        {"no arguments", {}, false, false},
        {"business customer alone: flag only", {.customer = business}, true, false},
        {"explicit flag wins", {.customer = business, .b2b = false}, false, false},
        {"with positions the customer is shown",
         {.customer = business, .invoicePositions = QList<InvoicePosition>{position(10, u"Akku"_s, 1, 40, 47.6)}},
         true,
         true},
    };
    // One route is opened four times, which also shows that it keeps nothing from an earlier call.
    const RouteToInvoice open = route(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto task = open(m_root, c.arguments);
        AddInvoiceScreen *page = openedPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->bloc()->state().b2b, c.b2b);
        EXPECT_EQ(page->bloc()->state().customer.has_value(), c.customerShown);
        EXPECT_EQ(page->b2bButton()->isChecked(), c.b2b);
        // The page must be gone and its task done before the next case, or openedPage() could pick
        // up the old editor.
        m_stack.pop();
        ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    }
}

// The route binds the editor to the shop's connection to the accounting service (here its stand-in): a connected
// shop is asked draft or final and the service numbers the invoice; without a connection the shop's counter does.
TEST_F(InvoiceRouteTest, TheAccountingServiceNumbersTheInvoiceExactlyWhenTheShopIsConnected)
{
    // The order matters: route(false) passes on m_partner, which is null only as long as
    // route(true) has not run. Turned round, the second pass would get the connection of the
    // first.
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        const QList<InvoicePosition> positions{position(10, u"Akku"_s, 1, 40, 47.6)};
        // The customer is registered as a contact at the service in both passes, so the connection
        // is the only difference between them.
        auto task = route(connected)(m_root, {.customer = serviceCustomer(), .invoicePositions = positions});
        AddInvoiceScreen *page = openedPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->headerField()->isVisible(), connected);
        page->saveButton()->click();
        // Only a connected shop is asked a question on saving, and the save waits for the answer.
        // The second answer stands for the final invoice, as the status other than draft confirms
        // below.
        if (connected) {
            DialogWindow *question = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                question = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
                return question != nullptr;
            }));
            question->findChild<ContainerIconButton *>(u"secondAnswer"_s)->click();
        }
        // Being stored is not enough, since work may still follow it; the page is read only once
        // the state holder is idle too. On a timeout its message is printed.
        ASSERT_TRUE(waitUntil([&] { return page->bloc()->state().isStored() && page->bloc()->isIdle(); }, 30000))
            << page->bloc()->state().message.value_or(QString()).toStdString();
        const AddInvoiceState state = page->bloc()->stateSnapshot();
        EXPECT_EQ(state.isAccountingInvoice(), connected);
        EXPECT_NE(state.invoice->status, u"draft"_s);
        // The two buttons exclude each other: a service invoice is opened at the service, an own
        // one can be cancelled here.
        EXPECT_EQ(page->openInAccountingButton()->isVisible(), connected);
        EXPECT_EQ(page->cancelButton()->isVisible(), !connected);
        m_stack.pop();
        ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    }
    // One document per pass: the invoice numbered by the service is kept in the shop's database as
    // well.
    EXPECT_EQ(countDocuments(backend_ids::collection::kInvoices), 2);
}

} // namespace
} // namespace corvalind
