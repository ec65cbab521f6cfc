#pragma once

#include "features/shell/blocs/home_page_context.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// Each customer mode keeps the window full screen while it is shown and holds it open until the exit PIN is given
// (customer_mode_lock.h).
// The signature pad of this device (its pad number from the device settings) as a full page above the home screen;
// completes when a member of staff has left it with the shop's exit PIN.
QCoro::Task<> openSignaturePad(QWidget *context, HomePageContext home);
// The television mode as a full page above the home screen; completes when a member of staff has left it with the
// shop's exit PIN.
QCoro::Task<> openTelevision(QWidget *context, HomePageContext home);
// The job kiosk on this device as a full page above the home screen; completes when a member of staff has left it
// with the shop's exit PIN.
QCoro::Task<> openKiosk(QWidget *context, HomePageContext home);
// The offers page of the home screen (HomeStatus::offers).
QWidget *createOffersPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
