/*
 * Holds the fixed table of settings tiles and filters it for one view of the hub. settingsTiles
 * walks the rows in table order and keeps a tile if its Shown rule fits the view and its page is
 * reported as built. Nothing is stored between calls, so the caller has to ask again when the view
 * changes. The partner tile is the exception: it is recognised by HomeStatus::settings and gets
 * the caller's function to open its page.
 */
#include "features/settings/screens/settings_hub/settings_tiles.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Who sees a tile beyond its page being built.
enum class Shown { always, admins, withStoragePlaces, wideWindow };

// Pairs a tile with its visibility rule, so that the rule stays in this file and callers receive
// plain tiles.
struct TileRow
{
    SettingsTile tile;
    Shown shown = Shown::always;
};

// Begins with a comma, so a description it is appended to must end without punctuation.
const QString kCatalogueTail = u", welche bei der Auftragsgenerierung ausgewählt werden können."_s;

// The hub's settings tiles in their order; a tile joins with one row.
QList<TileRow> tileRows()
{
    // The inner braces fill the SettingsTile and an optional second value sets the rule; a row
    // without one is shown to everyone. Give each new row its own homeStatus: left out, it
    // defaults to HomeStatus::settings and the row would be handled as the partner tile.
    return {
        {{u"Allgemeine Einstellungen"_s, u"Hier können Ladenspezifische Einstellungen vorgenommen werden."_s,
          SettingsIcon::Settings, HomeStatus::general}},
        {{u"Filialen"_s,
          u"Hier können Filialen erstellt und verwaltet werden. Filialen teilen Sich unter Anderem die Auftrags- bzw. "
          u"Kundennummern."_s,
          SettingsIcon::Location, HomeStatus::branches}},
        {{u"Mitarbeiter"_s, u"Hier können Mitarbeiter angelegt und verwalten werden."_s, SettingsIcon::Person,
          HomeStatus::workers},
         Shown::admins},
        {{u"Lokale Einstellungen"_s,
          u"Hier kann eingestellt werden, welches Gerät das aktuelle Gerät als Unterschriftenpad nutzt und zwischen "
          u"Dark- und Lightmode gewechselt werden."_s,
          SettingsIcon::Phone, HomeStatus::localSettings}},
        {{u"Backups"_s,
          u"Hier können Backups erstellt werden und auch Backups wieder geladen werden. Wählen Sie aus welche Daten "
          u"gesichert werden sollen."_s,
          SettingsIcon::Backup, HomeStatus::backups},
         Shown::admins},
        {{u"Gerätedatenbank"_s, u"Hier können Gerätemodelle angelegt und verwaltet werden"_s + kCatalogueTail,
          SettingsIcon::Devices, HomeStatus::devices}},
        {{u"Statusverwaltung"_s, u"Hier können Reparaturstatus angelegt und verwaltet werden"_s + kCatalogueTail,
          SettingsIcon::Rule, HomeStatus::status}},
        {{u"Lagerfachverwaltung"_s, u"Hier können Lagerfächer angelegt und verwaltet werden"_s + kCatalogueTail,
          SettingsIcon::Storage, HomeStatus::storagePlaces},
         Shown::withStoragePlaces},
        {{u"Auftragsabwicklung"_s,
          u"Hier können Auftragsabwicklungsarten angelegt und verwaltet werden"_s + kCatalogueTail, SettingsIcon::Inbox,
          HomeStatus::processes}},
        {{u"Zustandsdatenbank"_s, u"Hier können mögliche Zustände angelegt und verwaltet werden"_s + kCatalogueTail,
          SettingsIcon::BrokenImage, HomeStatus::conditions}},
        {{u"Fehlerdatenbank"_s, u"Hier können mögliche Fehler angelegt und verwaltet werden"_s + kCatalogueTail,
          SettingsIcon::Error, HomeStatus::errors}},
        {{u"Leihgeräte"_s, u"Hier können Leihgeräte angelegt und verwaltet werden"_s + kCatalogueTail,
          SettingsIcon::Smartphone, HomeStatus::loaners}},
        {{u"Angebote"_s,
          u"Hier können Angebote angelegt und verwaltet werden, welche auf dem Unterschriftenpad angezeigt werden "
          u"können."_s,
          SettingsIcon::Percent, HomeStatus::offers},
         Shown::wideWindow},
        {{u"Partneranbindungen"_s, u"Hier können Anbindungen zu Partnern wie Lexware Office verwaltet werden."_s,
          SettingsIcon::Connect, HomeStatus::settings},
         Shown::admins},
        {{u"Support"_s, u"Hier können Sie Fehler in der Software melden oder Funktionswünsche einsenden."_s,
          SettingsIcon::Support, HomeStatus::support}},
    };
}

// Looks only at the view; whether the page exists is checked separately by settingsTiles. The
// switch has no default, so a compiler that warns about unhandled enum values can point out a new
// rule missing here.
bool shownFor(Shown shown, const SettingsHubView &view)
{
    switch (shown) {
    case Shown::always:
        return true;
    case Shown::admins:
        return view.admin;
    case Shown::withStoragePlaces:
        return view.useStoragePlaces;
    case Shown::wideWindow:
        return !view.mobileMode;
    }
    // Reached only by a value outside the enum, which hides the tile.
    return false;
}

} // namespace

QList<SettingsTile> settingsTiles(const SettingsHubView &view, const std::function<bool(HomeStatus)> &pageBuilt,
                                  const std::function<void(QWidget *caller)> &openPartners)
{
    QList<SettingsTile> tiles;
    // Each row is a copy, so setting `open` below changes just the tile being returned.
    for (TileRow row : tileRows()) {
        // The one tile that pushes a page rather than switching the home page.
        const bool partners = row.tile.homeStatus == HomeStatus::settings;
        if (partners && !openPartners)
            continue;
        // An empty pageBuilt hides every tile. The partner tile has to pass this test too, so
        // pageBuilt must accept HomeStatus::settings for it to appear. With all pages built and
        // openPartners given, an admin in a wide window with storage places gets all 15 tiles, and
        // a user without admin rights gets 12.
        if (!shownFor(row.shown, view) || !pageBuilt || !pageBuilt(row.tile.homeStatus))
            continue;
        if (partners)
            row.tile.open = openPartners;
        tiles << row.tile;
    }
    return tiles;
}

} // namespace corvalind
