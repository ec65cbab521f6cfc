/*
 * Turns the settings member of a package into the fields to write on the store document.
 * restoredStoreSettings() refuses anything but a list of one object, copies the fields named in
 * kSettingsKeys and then adjusts the PIN and the mail server. A field the package lacks is absent
 * from the result rather than null.
 */
#include "server/functions/record_packages/settings_restore.h"

#include "server/functions/back_office/action_support.h"
#include "server/services/store_mail_servers.h"

#include <array>

namespace corvalind::server {

namespace {

// This list decides what a package may change: a key missing here is dropped without an error, so
// a new shop setting has to be added before a restore brings it back. A counter such as jobNumber
// must stay out, or a package could set it directly.
constexpr std::array kSettingsKeys = {"storeName",
                                      "street",
                                      "plz",
                                      "city",
                                      "telephoneNumber",
                                      "email",
                                      "storeNotices",
                                      "customSMTP",
                                      "appColor",
                                      "secondaryColor",
                                      "addCustomerPin",
                                      "jobEmail",
                                      "kvaEmail",
                                      "invoiceEmail",
                                      "invoiceText",
                                      "kvaFooter",
                                      "checklist",
                                      "showRepeatTime",
                                      "enableExternalKiosk",
                                      "showPrices",
                                      "kvaCost",
                                      "coffeeMode",
                                      "showIMEI",
                                      "reducedColor",
                                      "etikettStyle",
                                      "kvaStyle",
                                      "url",
                                      "taxNumber",
                                      "forcePin",
                                      "jobOffset",
                                      "useStoragePlaces",
                                      "email_signature",
                                      "lastActiveVersion",
                                      "customNames",
                                      "advancedKva",
                                      "enableNoCode",
                                      "extraField"};

// A backup may hold the settings' object itself; the store keeps its text. A backup carries no password: the store's
// write keeps the one the server holds for that server and user (see StoreMailServers::seal).
Json restoredSmtp(const Json &fromFile)
{
    // When no mail server settings can be read from the value, the null returned here reaches the
    // result under customSMTP.
    const std::optional<Json> smtp = mailServerSettings(fromFile);
    return smtp ? Json(dumpJsonString(*smtp).toStdString()) : Json(nullptr);
}

} // namespace

Json restoredStoreSettings(const Json &records)
{
    // The size is checked before front(), which is undefined on an empty array. [{"storeName":
    // "A"}] passes, while [] or the bare object is refused.
    if (!records.is_array() || records.size() != 1 || !records.front().is_object())
        throw back_office::Refusal("Die Einstellungen im Datenpaket sind kein einzelnes Objekt.");
    const Json &settings = records.front();
    Json data = Json::object();
    for (const char *key : kSettingsKeys) {
        if (settings.contains(key))
            data[key] = settings.at(key);
    }
    // An empty PIN is taken out of the result, since writing it would replace the one the store
    // holds.
    if (data.contains("addCustomerPin") && jsonString(data, "addCustomerPin").isEmpty())
        data.erase("addCustomerPin");
    if (data.contains("customSMTP"))
        data["customSMTP"] = restoredSmtp(data.at("customSMTP"));
    return data;
}

} // namespace corvalind::server
