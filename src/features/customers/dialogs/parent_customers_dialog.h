#pragma once

#include "features/customers/blocs/add_customer_bloc.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// Chooses the editor's parent customers; true when the user pressed "Speichern" (the editor then saves).
QCoro::Task<bool> showParentCustomersDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc);

// "1001 - Kranich GmbH", or the last name when the customer has no firm.
QString parentChipLabel(const Customer &customer);

} // namespace corvalind
