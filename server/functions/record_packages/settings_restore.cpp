#include "server/functions/record_packages/settings_restore.h"

#include "server/functions/back_office/action_support.h"

#include <array>

namespace corvalind::server {

namespace {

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

// The store keeps the SMTP settings as the JSON text of an object; a backup may hold the object itself.
std::optional<Json> smtpObject(const Json &value)
{
    if (value.is_object())
        return value;
    if (!value.is_string())
        return std::nullopt;
    std::optional<Json> parsed = tryParseJson(QByteArray::fromStdString(value.get<std::string>()));
    if (parsed && parsed->is_object())
        return parsed;
    return std::nullopt;
}

Json restoredSmtp(const Json &fromFile, const Json &store)
{
    std::optional<Json> smtp = smtpObject(fromFile);
    if (!smtp)
        return nullptr;
    const std::optional<Json> stored = store.contains("customSMTP") ? smtpObject(store.at("customSMTP")) : std::nullopt;
    if (jsonString(*smtp, "password").isEmpty())
        (*smtp)["password"] = stored ? stored->value("password", Json("")) : Json("");
    return Json(dumpJsonString(*smtp).toStdString());
}

} // namespace

Json restoredStoreSettings(const Json &records, const Json &store)
{
    if (!records.is_array() || records.size() != 1 || !records.front().is_object())
        throw back_office::Refusal("Die Einstellungen im Datenpaket sind kein einzelnes Objekt.");
    const Json &settings = records.front();
    Json data = Json::object();
    for (const char *key : kSettingsKeys) {
        if (settings.contains(key))
            data[key] = settings.at(key);
    }
    if (data.contains("addCustomerPin") && jsonString(data, "addCustomerPin").isEmpty())
        data.erase("addCustomerPin");
    if (data.contains("customSMTP"))
        data["customSMTP"] = restoredSmtp(data.at("customSMTP"), store);
    return data;
}

} // namespace corvalind::server
