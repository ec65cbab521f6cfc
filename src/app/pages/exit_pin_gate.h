#pragma once

#include "features/shell/blocs/home_page_context.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The shop's exit PIN, which every customer mode (kiosk, customers' registration, signature pad,
// television) needs to be left.
// A shop without one is asked for it first, and the customer mode opens only once it is saved and the shop's state
// holds it: a mode opened without a PIN could not be left again. None when the question was closed or the PIN
// could not be saved (a notice on `context` says why).
QCoro::Task<std::optional<QString>> exitPinFor(QWidget *context, HomePageContext home);
// The exit PIN the shop's state holds; empty while it holds none.
QString storedExitPin(const std::shared_ptr<StoreBloc> &store);

} // namespace corvalind
