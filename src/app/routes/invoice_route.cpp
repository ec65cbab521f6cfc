/*
 * Opens the invoice editor with services chosen by whether the shop has a connection to the
 * accounting service. The connection is looked up once to build the repositories, and again
 * whenever the screen's inputs are rebuilt from the shop and partner states. The coroutine builds
 * services, bloc and page in that order, links the page to both states, queues the loading and
 * then pushes. It closes the bloc after the page has gone.
 */
#include "app/routes/editor_routes.h"

#include "app/installation.h"
#include "app/mail/job_mail.h"
#include "bloc/bloc_connections.h"
#include "components/document_opener.h"
#include "core/logger.h"
#include "features/invoices/blocs/add_invoice/add_invoice_bloc.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "features/invoices/screens/pdf_invoice_documents.h"
#include "features/shell/blocs/partner_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"
#include "repositories/lexoffice/lexoffice_invoice_service.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "repositories/partner_repository/models/partner_configuration.h"
#include "widgets/page_stack.h"

#include <QDesktopServices>
#include <QUrl>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {

void openInBrowser(const QUrl &address) { QDesktopServices::openUrl(address); }

// The shop's connection to the accounting service: the first one made for the service's application, under
// whichever hosts the installation reaches it.
std::optional<PartnerConnection> accountingConnection(const PartnerState *partner)
{
    // A missing partner state reads the same as a shop without a connection.
    if (!partner)
        return std::nullopt;
    const QString application = accountingPartner().application;
    for (const PartnerConnection &connection : partner->partnerConnections) {
        // Returned by value, so the result stays valid when the partner state replaces its list.
        // With several matches the first in the list wins.
        if (connection.configuration.application == application)
            return connection;
    }
    return std::nullopt;
}

// The editor's repositories, bound to the shop's accounting connection as it is when the page opens: with one,
// invoices are numbered and customers kept at the accounting service.
AddInvoiceServices editorServices(const HomePageContext &context, const std::optional<PartnerConnection> &connection,
                                  std::shared_ptr<DocumentOpener> opener)
{
    AddInvoiceServices services;
    std::shared_ptr<lexoffice::LexofficeInvoiceService> accounting;
    std::shared_ptr<lexoffice::LexofficeCustomerContacts> contacts;
    // Without a connection `accounting` and `contacts` stay null and are handed to the
    // repositories below as null; `services.accounting` is then left unset as well.
    if (connection) {
        auto partners = std::make_shared<AppwritePartnerRepository>(
            context.scope, QList<PartnerConfiguration>{accountingPartner()}, openInBrowser);
        // Both services share one partner repository and each takes its own copy of the
        // connection.
        accounting = std::make_shared<lexoffice::LexofficeInvoiceService>(partners, *connection, openInBrowser);
        contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(partners, *connection, openInBrowser);
        services.accounting = std::make_shared<LexofficeInvoiceViews>(accounting);
    }
    services.customers = std::make_shared<AppwriteCustomerRepository>(context.scope, contacts);
    services.invoices = std::make_shared<AppwriteInvoiceRepository>(context.scope, accounting);
    services.jobs = std::make_shared<AppwriteJobRepository>(context.scope);
    services.parts = std::make_shared<AppwritePartRepository>(context.scope);
    // The signed-in shop's own loader (the letter paper), as the store state holds it.
    services.store = context.store ? context.store->storeRepository() : nullptr;
    services.documents = std::make_shared<PdfInvoiceDocuments>(std::move(opener));
    services.mail = shopMailSettings(context.scope);
    return services;
}

AddInvoiceScreenInputs editorInputs(const StoreState *store, const PartnerState *partner)
{
    // Used for the first build of the page and for each later update, so both follow the same
    // rules. A null store gives no shop and mobile mode off; a null partner state gives
    // `connected` as false.
    return {.store = store ? store->store : std::nullopt,
            .connected = accountingConnection(partner).has_value(),
            .mobileMode = store && store->mobileMode};
}

QCoro::Task<> openInvoiceEditor(HomePageContext context, QWidget *caller, InvoiceRouteArguments arguments)
{
    // The null check comes first so that PageStack::of is not asked about a missing caller; both
    // cases end in the log entry below.
    PageStack *stack = caller ? PageStack::of(caller) : nullptr;
    if (!stack) {
        logger().error(u"Der Rechnungseditor braucht eine Seitenfolge, in die er sich legt"_s);
        co_return;
    }
    const std::optional<PartnerConnection> connection = accountingConnection(context.partner ? &context.partner->state()
                                                                                             : nullptr);
    // An explicit choice wins over the customer: `b2b` set to false stays false even for a
    // customer with a code. Left unset, it is true for a customer with a code, and false for one
    // without a code or when no customer is given.
    const bool b2b = arguments.b2b.value_or(arguments.customer.has_value() && arguments.customer->code.has_value());
    // Stays a default record when no shop is loaded, since the bloc takes a store by value and not
    // an optional.
    Store store;
    if (context.store && context.store->state().store)
        store = *context.store->state().store;
    // The printed invoice is opened over the editor page.
    auto opener = std::make_shared<DocumentOpener>();
    // The opener is needed by the services, the services by the bloc and the bloc by the page, so
    // the opener is created without a page and gets it once the screen exists. Moving the setPage
    // call up is not possible for that reason.
    auto bloc = std::make_shared<AddInvoiceBloc>(b2b, editorServices(context, connection, opener), std::move(store));

    auto *page = new AddInvoiceScreen(bloc,
                                      editorInputs(context.store ? &context.store->state() : nullptr,
                                                   context.partner ? &context.partner->state() : nullptr),
                                      {.routeToCustomer = customerRoute(context)});
    opener->setPage(page);
    // Redrawn on every change of the shop or its connections; each callback holds the other state weakly.
    std::weak_ptr<PartnerBloc> partner = context.partner;
    std::weak_ptr<StoreBloc> shop = context.store;
    if (context.store) {
        // The state passed in is the changed one; the other is read at that moment. If its holder
        // has gone, the inputs are built as if it had never been there.
        connectBuilder(page, context.store, [page, partner](const StoreState &state) {
            const auto connections = partner.lock();
            page->setInputs(editorInputs(&state, connections ? &connections->state() : nullptr));
        });
    }
    if (context.partner) {
        connectBuilder(page, context.partner, [page, shop](const PartnerState &state) {
            const auto storeBloc = shop.lock();
            page->setInputs(editorInputs(storeBloc ? &storeBloc->state() : nullptr, &state));
        });
    }

    // Both events are queued before the push, because the lines after it run when the page has
    // gone. The taxes are requested ahead of the invoice.
    bloc->add(add_invoice::LoadTaxes{});
    // An empty job list is passed as no value, so the bloc can tell "no jobs given" from a list.
    // The arguments are copied, not moved.
    bloc->add(add_invoice::LoadInvoiceById{
        .invoice = arguments.invoice,
        .invoiceId = arguments.invoiceId,
        .job = arguments.jobs.isEmpty() ? std::nullopt : std::optional(arguments.jobs),
        .customer = arguments.customer,
        .invoicePositions = arguments.invoicePositions,
    });
    co_await stack->push(page);
    // Closed here explicitly, as other owners may still hold the shared pointer at this point.
    bloc->close();
}

} // namespace

RouteToInvoice invoiceRoute(HomePageContext context)
{
    return [context](QWidget *caller, InvoiceRouteArguments arguments) {
        return openInvoiceEditor(context, caller, std::move(arguments));
    };
}

} // namespace corvalind
