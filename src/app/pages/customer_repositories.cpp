/*
 * Decides whether the shop's customers are kept by the app's own backend alone or together with
 * the accounting service. One lookup in the partner state feeds both public functions, so the
 * yes/no answer and the choice of repository follow the same rule.
 */
#include "app/pages/customer_repositories.h"

#include "app/installation.h"
#include "features/shell/blocs/partner_bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/lexoffice/lexoffice_customer_contacts.h"
#include "repositories/partner_repository/appwrite_partner_repository.h"

namespace corvalind {

namespace {

std::optional<PartnerConnection> accountingConnection(const HomePageContext &context)
{
    // A context without partner state counts as not connected, just like a state that holds no
    // connection for the accounting partner.
    if (!context.partner)
        return std::nullopt;
    return context.partner->state().connectionFor(accountingPartner());
}

} // namespace

bool hasAccountingConnection(const HomePageContext &context) { return accountingConnection(context).has_value(); }

std::shared_ptr<CustomerRepository> customerRepositoryFor(const HomePageContext &context)
{
    // Looked up at the time of the call: a connection added later shows only in a repository built
    // after it.
    const std::optional<PartnerConnection> connection = accountingConnection(context);
    if (!connection)
        return std::make_shared<AppwriteCustomerRepository>(context.scope);
    auto partners = std::make_shared<AppwritePartnerRepository>(context.scope,
                                                                QList<PartnerConfiguration>{accountingPartner()});
    auto contacts = std::make_shared<lexoffice::LexofficeCustomerContacts>(partners, *connection);
    return std::make_shared<AppwriteCustomerRepository>(context.scope, contacts);
}

} // namespace corvalind
