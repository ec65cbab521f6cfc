#pragma once

#include "features/customers/blocs/add_customer_bloc.h"

#include <QString>

namespace corvalind {

// The texts of the editor's form, as typed (not trimmed).
struct CustomerFormFields
{
    QString number{}, anrede{}, titel{}, firstName{}, lastName{}, firm{}, street{}, plz{}, city{}, email{}, mobile{},
        telephone{}, notice{};
};

// The customer a save sends: the form's texts; the number typed, else the stored one; "Lieferant" when
// chosen, otherwise "Person" without a firm and "Company" with one; contact id, version, business password
// and id of the stored customer; the ids of the chosen parents.
Customer customerFromForm(const CustomerFormFields &fields, const AddCustomerState &state);

} // namespace corvalind
