#pragma once

#include "features/customers/blocs/add_customer_bloc.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// Registers the editor's customer as a business customer with an access password (or changes it), and
// offers to send the welcome mail again. `email` is the editor's e-mail field as it stands.
QCoro::Task<> showB2BRegistrationDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc, QString email,
                                        Store store);

// At least this many characters: the password guards the customer's prices and jobs.
inline constexpr int kMinimumAccessPasswordLength = 10;

} // namespace corvalind
