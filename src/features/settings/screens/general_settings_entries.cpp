#include "features/settings/screens/general_settings_entries.h"

#include "features/settings/screens/shop_data/shop_data_screen.h"
#include "features/settings/screens/smtp/smtp_screen.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QList<GeneralSettingsEntry> generalSettingsEntries()
{
    return {
        {u"Shop-Daten"_s, SettingsIcon::Store, 1,
         [](const SettingsPageInputs &in) { return new ShopDataScreen(makeShopDataBloc(in.stores, in.store)); }},
        {u"SMTP Client"_s, SettingsIcon::Mail, 1,
         [](const SettingsPageInputs &in) {
             return new SmtpScreen(std::make_shared<SmtpBloc>(in.store.customSMTP, in.stores, in.smtpTestMail),
                                   in.store.storeName, in.store.email);
         }},
    };
}

} // namespace corvalind
