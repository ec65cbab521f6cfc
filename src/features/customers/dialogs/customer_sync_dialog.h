#pragma once

#include "features/customers/blocs/add_customer_bloc.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// Loads the accounting contact by its id, compares it line by line with the shop's customer and takes its
// values over ("Synchronisieren"), which saves the customer through the editor.
QCoro::Task<> showCustomerSyncDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc);

} // namespace corvalind
