/*
 * Builds the invoice list and keeps it informed about the shop's statistics and the accounting
 * connection. Services, bloc and screen depend on each other in that order, and the document
 * opener closes the circle by learning its page last. After that the first events are added and
 * the two state holders are connected.
 */
#include "app/pages/invoices_page.h"

#include "app/installation.h"
#include "app/pages/list_page_environment.h"
#include "app/routes/editor_routes.h"
#include "bloc/bloc_connections.h"
#include "components/document_opener.h"
#include "features/invoices/dialogs/print_multiple_invoices_dialog.h"
#include "features/invoices/screens/pdf_invoice_documents.h"
#include "features/shell/blocs/partner_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/partner_repository/models/partner_configuration.h"

namespace corvalind {

InvoicesScreenInputs invoicesInputs(const StoreState &store, const PartnerState *partner)
{
    // Connected needs both a partner state and a connection for the accounting partner in it; a
    // null pointer gives false, while the statistics are still passed on.
    return {.connected = partner && partner->connectionFor(accountingPartner()).has_value(),
            .statistics = store.statisticDocument};
}

InvoicesScreen *createInvoicesPage(const HomePageContext &context, QWidget *parent)
{
    // Created before the page because the document service needs it, though it can only be told
    // its page further down.
    auto opener = std::make_shared<DocumentOpener>();
    InvoiceListServices services{
        .customers = std::make_shared<AppwriteCustomerRepository>(context.scope),
        .invoices = std::make_shared<AppwriteInvoiceRepository>(context.scope),
        .jobs = std::make_shared<AppwriteJobRepository>(context.scope),
        .parts = std::make_shared<AppwritePartRepository>(context.scope),
        // The signed-in shop's own loader, as the store state holds it.
        .store = context.store ? context.store->storeRepository() : nullptr,
        .documents = std::make_shared<PdfInvoiceDocuments>(opener),
    };
    // Stays a default Store when no shop is loaded. The bloc gets a copy of the shop as it is now,
    // and later changes of the shop's state do not reach that copy through this variable.
    Store store;
    if (context.store && context.store->state().store)
        store = *context.store->state().store;
    auto bloc = std::make_shared<InvoiceBloc>(std::move(services), std::move(store));
    InvoicesScreenHooks hooks{.routeToInvoice = invoiceRoute(context),
                              .routeToCustomer = customerRoute(context),
                              .printPeriod = [](QWidget *page, std::shared_ptr<InvoiceBloc> list) {
                                  return showPrintMultipleInvoicesDialog(page, std::move(list));
                              }};
    auto *page = new InvoicesScreen(bloc, dataTableEnvironment(context), std::move(hooks), parent);
    // Has to come before the events below, so that the opener knows its page before the list
    // starts to work.
    opener->setPage(page);
    bloc->add(invoices::LoadInvoiceTaxes{});
    bloc->add(invoices::InvoiceSubscribe{});

    // Redrawn on every change of either state; each callback holds the other state holder weakly.
    std::weak_ptr<PartnerBloc> partner = context.partner;
    std::weak_ptr<StoreBloc> shop = context.store;
    // Either state holder may be missing from the context; its connection is then left out and the
    // page is still returned.
    if (context.store) {
        connectBuilder(page, context.store, [page, partner](const StoreState &state) {
            // The local pointer keeps the partner state holder alive while its state is read
            // through the raw pointer in the next line. Without one the invoices count as not
            // connected, yet the statistics are still updated.
            const auto connections = partner.lock();
            page->setInputs(invoicesInputs(state, connections ? &connections->state() : nullptr));
        });
    }
    if (context.partner) {
        connectBuilder(page, context.partner, [page, shop](const PartnerState &state) {
            // The statistics come from the shop's state, so without it there is nothing complete
            // to show and the page keeps its last inputs.
            if (const auto storeBloc = shop.lock())
                page->setInputs(invoicesInputs(storeBloc->state(), &state));
        });
    }
    return page;
}

} // namespace corvalind
