#pragma once

#include "features/customers/blocs/add_customer_bloc.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// Picks the period, the arrival statuses, the exchange fault and the manufacturer of a customer's
// evaluation and asks the editor to write it. The end day counts whole.
QCoro::Task<> showCustomerStatDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc);

} // namespace corvalind
