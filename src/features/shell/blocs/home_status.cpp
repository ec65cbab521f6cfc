/*
 * Maps home pages to positions and German titles and back, with plain functions that keep no
 * state.
 */
#include "features/shell/blocs/home_status.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

HomeStatus homeStatusAt(int index)
{
    // With 21 entries `last` is 20, so an index of -1 gives dashboard and 25 gives support.
    const int last = int(kAllHomeStatuses.size()) - 1;
    return kAllHomeStatuses[std::clamp(index, 0, last)];
}

// This matches homeStatusAt only while kAllHomeStatuses lists the pages in the order of the
// enumeration, so a new page has to go to the same place in both.
int homeStatusIndex(HomeStatus status) { return static_cast<int>(status); }

QString homeStatusTitle(HomeStatus status)
{
    switch (status) {
    case HomeStatus::dashboard:
        return u"Dashboard"_s;
    case HomeStatus::customers:
        return u"Kunden"_s;
    case HomeStatus::jobs:
        return u"Aufträge"_s;
    case HomeStatus::invoices:
        return u"Rechnungen"_s;
    case HomeStatus::inventory:
        return u"Warenwirtschaft"_s;
    case HomeStatus::maintenance:
        return u"Wartungen"_s;
    case HomeStatus::settings:
        return u"Einstellungen"_s;
    case HomeStatus::general:
        return u"Allgemeine Einstellungen"_s;
    case HomeStatus::branches:
        return u"Filialen"_s;
    case HomeStatus::workers:
        return u"Mitarbeiter"_s;
    case HomeStatus::localSettings:
        return u"Geräteeinstellungen"_s;
    case HomeStatus::backups:
        return u"Backups"_s;
    case HomeStatus::devices:
        return u"Geräte"_s;
    case HomeStatus::status:
        return u"Status"_s;
    case HomeStatus::storagePlaces:
        return u"Lagerplätze"_s;
    case HomeStatus::processes:
        return u"Abwicklungen"_s;
    case HomeStatus::conditions:
        return u"Zustände"_s;
    case HomeStatus::errors:
        return u"Fehlerbilder"_s;
    case HomeStatus::loaners:
        return u"Leihgeräte"_s;
    case HomeStatus::offers:
        return u"Angebote"_s;
    case HomeStatus::support:
        return u"Support"_s;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers
    // that warn about unhandled enumerators can point out a page without a title.
    return {};
}

} // namespace corvalind
