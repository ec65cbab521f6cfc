/*
 * Shows the partner page and, from there, the first synchronisation with lexoffice.
 * openPartnerPage creates the page, attaches an action to it and waits until it is gone; the
 * action starts openSyncPage, which looks for the lexoffice connection in the state it was handed.
 * The synchronisation's repositories are built around that one connection.
 */
#include "app/routes/partner_route.h"

#include "features/initial_sync/screens/initial_sync_screen.h"
#include "features/partner_settings/screens/partner_screen.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"
#include "repositories/lexoffice/lexoffice_invoice_service.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "widgets/page_stack.h"

#include <QDesktopServices>

namespace corvalind {

namespace {

void openInBrowser(const QUrl &address) { QDesktopServices::openUrl(address); }

// The synchronisation's repositories, bound to the state's accounting connection.
InitialSyncBloc::Repositories syncRepositories(const HomePageContext &context, const PartnerConnection &connection)
{
    // Gets the chosen connection's configuration alone, and both lexoffice services below share
    // this repository.
    auto partners = std::make_shared<AppwritePartnerRepository>(
        context.scope, QList<PartnerConfiguration>{connection.configuration}, openInBrowser);
    auto serviceInvoices = std::make_shared<lexoffice::LexofficeInvoiceService>(partners, connection, openInBrowser);
    auto contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(partners, connection, openInBrowser);
    // The members are filled by position, so their order must follow the struct. The invoice
    // service appears twice: inside the invoice repository and on its own.
    return {std::make_shared<AppwriteCustomerRepository>(context.scope, contacts),
            std::make_shared<AppwriteFileHandlingRepository>(context.scope),
            std::make_shared<AppwriteInvoiceRepository>(context.scope, serviceInvoices),
            serviceInvoices,
            std::make_shared<AppwriteStatisticsRepository>(context.scope),
            context.scope->storeId()};
}

QCoro::Task<> openSyncPage(HomePageContext context, QPointer<QWidget> caller, PartnerState state)
{
    PageStack *stack = caller ? PageStack::of(caller) : nullptr;
    // Takes the first lexoffice connection; without one, no page opens. The iterator points into
    // the coroutine's own copy of the state.
    const auto connection = std::find_if(
        state.partnerConnections.cbegin(), state.partnerConnections.cend(),
        [](const PartnerConnection &c) { return c.configuration.application == u"lexoffice"; });
    if (!stack || connection == state.partnerConnections.cend())
        co_return;
    auto bloc = std::make_shared<InitialSyncBloc>(syncRepositories(context, *connection));
    auto *page = new InitialSyncScreen(bloc);
    co_await stack->push(page);
    // Reached after the page has gone, so the state holder is not closed beneath a visible screen.
    bloc->close();
}

} // namespace

QCoro::Task<> openPartnerPage(HomePageContext context, QWidget *caller)
{
    PageStack *stack = PageStack::of(caller);
    if (!stack || !context.partner)
        co_return;
    auto *page = new PartnerScreen(context.partner, {});
    // The action needs the page it belongs to, so the page is created with empty actions and given
    // them afterwards. The QPointer becomes null when the page is deleted, and openSyncPage then
    // ends without opening anything.
    QPointer<QWidget> shown(page);
    PartnerScreen::Actions actions;
    actions.openSync = [context, shown](const PartnerState &state) {
        QCoro::Task<> opening = openSyncPage(context, shown, state); // goes on by itself
    };
    page->setActions(std::move(actions));
    co_await stack->push(page);
}

} // namespace corvalind
