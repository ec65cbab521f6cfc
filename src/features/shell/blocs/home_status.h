#pragma once

#include <QString>

#include <array>

namespace corvalind {

// The pages of the home screen, in this order: the bottom bar maps its tabs 0 to 3 onto the first four.
enum class HomeStatus {
    dashboard,
    customers,
    jobs,
    invoices,
    inventory,
    maintenance,
    settings,
    general,
    branches,
    workers,
    localSettings,
    backups,
    devices,
    status,
    storagePlaces,
    processes,
    conditions,
    errors,
    loaners,
    offers,
    support,
};

inline constexpr std::array kAllHomeStatuses = {
    HomeStatus::dashboard,  HomeStatus::customers,   HomeStatus::jobs,          HomeStatus::invoices,
    HomeStatus::inventory,  HomeStatus::maintenance, HomeStatus::settings,      HomeStatus::general,
    HomeStatus::branches,   HomeStatus::workers,     HomeStatus::localSettings, HomeStatus::backups,
    HomeStatus::devices,    HomeStatus::status,      HomeStatus::storagePlaces, HomeStatus::processes,
    HomeStatus::conditions, HomeStatus::errors,      HomeStatus::loaners,       HomeStatus::offers,
    HomeStatus::support,
};

// The member at position `index` (tabs of the bottom bar), clamped to the table.
HomeStatus homeStatusAt(int index);
int homeStatusIndex(HomeStatus status);
// The German title of a page, as the navigation and the placeholders show it.
QString homeStatusTitle(HomeStatus status);

} // namespace corvalind
