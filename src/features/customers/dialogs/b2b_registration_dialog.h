#pragma once

#include "features/customers/blocs/add_customer_bloc.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// Registers the editor's customer as a business customer with an access password (or sets a new one), and
// offers to send the welcome mail again (with a new password: only the hash of the old one is kept).
// `email` is the editor's e-mail field as it stands.
QCoro::Task<> showB2BRegistrationDialog(QWidget *context, std::shared_ptr<AddCustomerBloc> bloc, QString email,
                                        Store store);

} // namespace corvalind
