#pragma once

#include "features/settings/screens/settings_icons.h"
#include "features/shell/blocs/home_status.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace corvalind {

// What decides which tiles the hub shows: the user's rights, the store's switches and the window's form.
struct SettingsHubView
{
    bool admin = false;
    bool mobileMode = false;
    bool useStoragePlaces = true;
};

// One tile of the hub: it switches the home page to `homeStatus`, or, when `open` is given, opens a page above
// the home screen (the customer-facing modes).
struct SettingsTile
{
    QString title;
    QString description;
    SettingsIcon icon;
    HomeStatus homeStatus = HomeStatus::settings;
    std::function<void(QWidget *caller)> open{};
};

// The settings tiles for this view, in the hub's order, leaving out those the user may not use, those the store
// switched off, and those whose page `pageBuilt` does not know.
// `openPartners` pushes the accounting-service connections; without it that tile is not shown.
QList<SettingsTile> settingsTiles(const SettingsHubView &view, const std::function<bool(HomeStatus)> &pageBuilt,
                                  const std::function<void(QWidget *caller)> &openPartners = {});

} // namespace corvalind
