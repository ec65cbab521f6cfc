#pragma once

#include "features/devices/screens/devices_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The device catalogue's page of the home screen, loading its first page and following changes.
DevicesScreen *createDevicesPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
