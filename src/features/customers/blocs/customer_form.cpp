/*
 * Builds the customer to be saved from the form's texts and the editor's state. Texts come from
 * the fields, while identity and links come from the stored customer and the chosen parents.
 */
#include "features/customers/blocs/customer_form.h"

#include "core/utils/clock.h"

using namespace Qt::StringLiterals;

namespace corvalind {

Customer customerFromForm(const CustomerFormFields &fields, const AddCustomerState &state)
{
    Customer customer;
    const std::optional<Customer> &stored = state.customer;
    customer.number = !fields.number.isEmpty() ? fields.number : (stored ? stored->number : QString());
    // Any state category other than "Lieferant", including the default "Kunde", is decided by the
    // firm alone. Since the text is not trimmed, a firm of one space already gives "Company".
    if (state.category == u"Lieferant"_s)
        customer.category = u"Lieferant"_s;
    else
        customer.category = fields.firm.isEmpty() ? u"Person"_s : u"Company"_s;
    customer.anrede = fields.anrede;
    customer.titel = fields.titel;
    customer.firstName = fields.firstName;
    customer.lastName = fields.lastName;
    customer.firm = fields.firm;
    customer.street = fields.street;
    customer.plz = fields.plz;
    customer.city = fields.city;
    customer.email = fields.email;
    customer.mobile = fields.mobile;
    customer.telephone = fields.telephone;
    customer.notice = fields.notice;
    // Without a stored customer these four keep their defaults.
    if (stored) {
        customer.lexContactId = stored->lexContactId;
        customer.version = stored->version;
        customer.code = stored->code;
        customer.id = stored->id;
    }
    for (const Customer &parent : state.parents)
        customer.parentCustomers << parent.id;
    customer.createdAt = customer.updatedAt = Clock::now();
    return customer;
}

} // namespace corvalind
