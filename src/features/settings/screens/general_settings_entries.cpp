#include "features/settings/screens/general_settings_entries.h"

#include "features/settings/screens/shop_data/shop_data_screen.h"
#include "features/settings/screens/style/style_screen.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QList<GeneralSettingsEntry> generalSettingsEntries()
{
    return {
        {u"Shop-Daten"_s, SettingsIcon::Store, 1,
         [](const SettingsPageInputs &in) { return new ShopDataScreen(makeShopDataBloc(in.stores, in.store)); }},
        {u"Anzeige / Styles"_s, SettingsIcon::Palette, 1,
         [](const SettingsPageInputs &in) {
             return new GeneralSettingsStyleScreen(makeStyleBloc(in.stores, in.store));
         }},
    };
}

} // namespace corvalind
