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

// Hands the clerk a business customer's new password whose welcome mail did not leave, once: the failure, then
// the password in a field the clerk can select and copy. Only its hash is stored, so nobody could tell it later.
QCoro::Task<> showUnsentPasswordDialog(QWidget *context, QString failure, QString password);

} // namespace corvalind
