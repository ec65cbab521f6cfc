#pragma once

#include "features/shell/blocs/home_page_context.h"

#include <QWidget>

namespace corvalind {

// The settings hub, whose tiles lead to the pages the home screen has.
QWidget *createSettingsPage(const HomePageContext &context, QWidget *parent);
// The general settings: one entry per page of the shop's own settings.
// The home area's page of this installation's own settings.
QWidget *createLocalSettingsPage(const HomePageContext &context, QWidget *parent);

QWidget *createGeneralSettingsPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
