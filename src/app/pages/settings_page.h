#pragma once

#include "features/shell/blocs/home_page_context.h"

#include <QWidget>

namespace corvalind {

// The settings page while its own screen is not part of the application: the tiles that lead to the
// catalogue pages which are.
QWidget *createSettingsPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
