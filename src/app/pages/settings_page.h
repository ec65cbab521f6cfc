#pragma once

#include "features/settings/screens/general_settings_entries.h"
#include "features/shell/blocs/home_page_context.h"

#include <QWidget>

namespace corvalind {

// The settings hub, whose tiles lead to the pages the home screen has.
QWidget *createSettingsPage(const HomePageContext &context, QWidget *parent);
// The general settings: one entry per page of the shop's own settings.
// The home area's page of this installation's own settings.
QWidget *createLocalSettingsPage(const HomePageContext &context, QWidget *parent);

QWidget *createGeneralSettingsPage(const HomePageContext &context, QWidget *parent);
// What each page of the general settings opens with: the shop as `store` holds it now, its backend and this
// installation's addresses.
SettingsPageInputs generalSettingsPageInputs(const std::weak_ptr<StoreBloc> &store, const ScopePtr &scope);

} // namespace corvalind
