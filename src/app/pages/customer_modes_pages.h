#pragma once

#include "features/shell/blocs/home_page_context.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// The signature pad of this device (its pad number from the device settings) as a full page above the home screen;
// completes when a member of staff has left it with the shop's exit PIN.
QCoro::Task<> openSignaturePad(QWidget *context, HomePageContext home);
// The television mode as a full page above the home screen; completes when it is left.
QCoro::Task<> openTelevision(QWidget *context, HomePageContext home);
// The job kiosk on this device as a full page above the home screen; completes when a member of staff has left it
// with the shop's exit PIN.
QCoro::Task<> openKiosk(QWidget *context, HomePageContext home);
// The offers page of the home screen (HomeStatus::offers).
QWidget *createOffersPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
