/*
 * Translates the store document into a Store and back. fromJson reads key by key: a missing
 * required key raises DocumentError, an optional one takes a default or stays unset. Record lists,
 * the mail server and the own names lie in the document as JSON text inside JSON, so small helpers
 * decode them on reading and encode them on writing. toJson writes the keys a backup may carry
 * first and returns there for the backup form; the full form goes on with ids, counters and file
 * ids.
 */
#include "repositories/store_repository/entities/store_entity.h"

#include "core/utils/colors.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {

// Turns parseColor's std::invalid_argument into DocumentError, so that a bad colour reaches the
// caller of fromJson as the same type as other unreadable fields.
QColor colorAt(const Json &json, std::string_view key)
{
    try {
        return parseColor(doc::requireString(json, key));
    } catch (const std::invalid_argument &error) {
        throw DocumentError(error.what());
    }
}

// Each array element is a text holding one record, so it is decoded before Item::fromJson sees it.
// A missing key gives no list, an empty array an empty one; a single bad element fails the whole
// list.
template <typename Item>
std::optional<QList<Item>> nestedList(const Json &json, std::string_view key)
{
    if (doc::isMissing(json, key))
        return std::nullopt;
    QList<Item> items;
    for (const Json &element : doc::requireArray(json, key)) {
        if (!element.is_string())
            throw DocumentError("Dokumentfeld \"" + std::string(key) + "\": Element ist kein Text");
        items.append(Item::fromJson(doc::decodeNested(doc::textForm(element), key)));
    }
    return items;
}

template <typename Item>
Json nestedTexts(const QList<Item> &items)
{
    Json list = Json::array();
    for (const Item &item : items)
        list.push_back(dumpJson(item.toJson()).toStdString());
    return list;
}

// No list is written as null and not as an empty array, which keeps it apart from a list the shop
// has emptied.
template <typename Item>
Json nestedTexts(const std::optional<QList<Item>> &items)
{
    return items ? nestedTexts(*items) : Json(nullptr);
}

// A missing key, an empty text and the text "null" all mean that the shop has no mail server of
// its own; only other texts reach the decoder.
std::optional<CustomSMTP> customSmtpAt(const Json &json)
{
    const auto text = doc::optionalString(json, "customSMTP");
    if (!text || text->isEmpty() || *text == QStringLiteral("null"))
        return std::nullopt;
    return CustomSMTP::fromJson(doc::decodeNested(*text, "customSMTP"));
}

// The names are one text holding an object whose values are texts. An empty object gives an empty
// list, not none.
std::optional<CustomNames> customNamesAt(const Json &json)
{
    const auto text = doc::optionalString(json, "customNames");
    if (!text)
        return std::nullopt;
    const Json map = doc::decodeNested(*text, "customNames");
    // The writer stores the text "null" for a shop without own names; it must read back as none.
    if (map.is_null())
        return std::nullopt;
    if (!map.is_object())
        throw DocumentError("Dokumentfeld \"customNames\": kein Objekt");
    CustomNames names;
    for (const auto &[key, value] : map.items()) {
        if (!value.is_string())
            throw DocumentError("Dokumentfeld \"customNames\": Wert ist kein Text");
        names.append({QString::fromStdString(key), QString::fromStdString(value.get<std::string>())});
    }
    return names;
}

// The object holds a key only once: of the pairs (a, x) and (a, y) just the later one is written,
// as {"a":"y"}.
Json customNamesText(const std::optional<CustomNames> &names)
{
    if (!names)
        return "null";
    Json map = Json::object();
    for (const auto &[key, value] : *names)
        map[key.toStdString()] = toJson(value);
    return dumpJson(map).toStdString();
}

// stringOr supplies an empty text for a missing key, so missing and empty both end in the
// fallback. A shop that clears a mail text gets the default again at the next load.
QString mailTextAt(const Json &json, std::string_view key, const QString &fallback)
{
    const QString text = doc::stringOr(json, key, QString());
    return text.isEmpty() ? fallback : text;
}

// Takes name, address, phone and mail from the Store, so these must be read first. With the name
// "Muster" the second line is "Ihr Muster Team", followed by a blank line and "Muster" again.
QString composedSignature(const Store &s)
{
    return QStringLiteral("Mit freundlichen Grüßen\nIhr ") + s.storeName + QStringLiteral(" Team\n\n") + s.storeName +
        QStringLiteral("\nAdresse: ") + s.street + u' ' + s.plz + u' ' + s.city + QStringLiteral("\nTelefon: ") +
        s.telephoneNumber + QStringLiteral("\nE-Mail: ") + s.email;
}

} // namespace

// The words in braces are placeholders that stay in the text here. Once fromJson has put this
// default into the Store, toJson writes it out like a typed text.
QString StoreEntity::defaultJobEmail()
{
    return QStringLiteral("Guten Tag {anrede} {nachname},\n\nwir freuen uns über die Erteilung des Auftrags "
                          "{auftragsnummer} und bedanken uns für Ihr Vertrauen in uns.\n\nAnbei senden wir Ihnen "
                          "eine Kopie Ihres Auftrags.");
}

QString StoreEntity::defaultKvaEmail()
{
    return QStringLiteral("Guten Tag {anrede} {nachname},\n\nwir haben im Zuge der Reparatur {auftragsnummer} "
                          "einen Kostenvoranschlag erstellt und benötigen nun Ihre Rückmeldung.");
}

QString StoreEntity::defaultInvoiceEmail()
{
    return QStringLiteral("Guten Tag {anrede} {nachname},\n\nwir möchten Sie hiermit über die Erstellung einer "
                          "Rechnung informieren.");
}

// Reads this one key alone, so a document that lacks the keys fromJson requires can be passed too.
std::optional<QList<StoreNotice>> StoreEntity::noticesOf(const Json &json)
{
    return nestedList<StoreNotice>(json, "storeNotices");
}

// An exception ends the reading, so the caller never gets a half-filled Store. The order matters
// for the signature, which is composed from the address and contact fields read above it.
Store StoreEntity::fromJson(const Json &json)
{
    Store s;
    s.storeName = doc::requireString(json, "storeName");
    s.pdfLetter = doc::optionalString(json, "pdfLetter");
    s.street = doc::requireString(json, "street");
    s.plz = doc::requireString(json, "plz");
    s.city = doc::requireString(json, "city");
    s.telephoneNumber = doc::requireString(json, "telephoneNumber");
    s.email = doc::requireString(json, "email");
    s.storeNotices = noticesOf(json);
    s.customSMTP = customSmtpAt(json);
    s.appColor = colorAt(json, "appColor");
    s.secondaryColor = colorAt(json, "secondaryColor");
    // Unlike the other two colours this one may be absent; the Store then keeps its initial value.
    if (!doc::isMissing(json, "repeatColor"))
        s.repeatColor = colorAt(json, "repeatColor");
    s.logo = doc::optionalString(json, "logo");
    s.teamID = doc::requireString(json, "teamID");
    s.storeSpecificDatabase = doc::requireString(json, "storeSpecificDatabase");
    s.storeNumber = doc::requireInt(json, "storeNumber");
    s.addCustomerPin = doc::requireString(json, "addCustomerPin");
    s.jobEmail = mailTextAt(json, "jobEmail", defaultJobEmail());
    s.kvaEmail = mailTextAt(json, "kvaEmail", defaultKvaEmail());
    s.invoiceEmail = mailTextAt(json, "invoiceEmail", defaultInvoiceEmail());
    s.invoiceText = doc::optionalString(json, "invoiceText");
    s.kvaFooter = doc::optionalString(json, "kvaFooter");
    s.checklist = nestedList<ChecklistItem>(json, "checklist");
    s.userProfilePics = doc::requireTextList(json, "userProfilePics");
    // A default given here applies only while the key is missing. The next full toJson writes it
    // out as a stored value, so changing a default later does not reach documents saved that way.
    s.showRepeatTime = doc::boolOr(json, "showRepeatTime", true);
    s.enableExternalKiosk = doc::boolOr(json, "enableExternalKiosk", false);
    s.showPrices = doc::boolOr(json, "showPrices", false);
    s.kvaCost = doc::optionalNumber(json, "kvaCost");
    // The key differs from the field's name, as "2Ready" does for dataMigrated. toJson uses the
    // same keys, so renaming one on a single side would lose the stored value at the next load.
    s.enableMaintenance = doc::boolOr(json, "coffeeMode", false);
    s.firstTime = doc::boolOr(json, "FirstTime", true);
    s.showIMEI = doc::boolOr(json, "showIMEI", true);
    s.reducedColor = doc::boolOr(json, "reducedColor", false);
    s.etikettStyle = doc::intOr(json, "etikettStyle", 1);
    s.kvaStyle = doc::intOr(json, "kvaStyle", 1);
    s.url = doc::optionalString(json, "url");
    s.taxNumber = doc::optionalString(json, "taxNumber").value_or(QString());
    s.lexOrganizationId = doc::optionalString(json, "lexOrganizationId");
    s.forcePin = doc::boolOr(json, "forcePin", false);
    s.dataMigrated = doc::boolOr(json, "2Ready", false);
    s.jobOffset = doc::intOr(json, "jobOffset", 0);
    s.useStoragePlaces = doc::boolOr(json, "useStoragePlaces", true);
    // Only a missing signature gets the composed one: an empty text is the shop's choice.
    s.emailSignature = doc::stringOr(json, "email_signature", composedSignature(s));
    s.lastActiveVersion = doc::optionalString(json, "lastActiveVersion");
    s.customerCount = doc::intOr(json, "customerCount", 0);
    s.supplierCount = doc::intOr(json, "supplierCount", 0);
    s.vatFree = doc::boolOr(json, "vatFree", false);
    s.bccEmail = doc::optionalString(json, "bccEmail");
    s.customNames = customNamesAt(json);
    s.advancedKva = doc::boolOr(json, "advancedKva", false);
    s.enableNoCode = doc::boolOr(json, "enableNoCode", true);
    s.customEmailEnable = doc::intOr(json, "customEmailEnable", 0);
    s.extraField = nestedList<ExtraField>(json, "extraField").value_or(QList<ExtraField>{});
    doc::readSystemKeys(json, s);
    return s;
}

// The using declarations are needed because this member's name hides the free toJson overloads for
// texts and lists.
Json StoreEntity::toJson(const Store &s, bool obfuscate)
{
    using corvalind::toJson;
    using doc::optionalToJson;
    Json json = Json::object();
    json["storeName"] = toJson(s.storeName);
    json["street"] = toJson(s.street);
    json["plz"] = toJson(s.plz);
    json["city"] = toJson(s.city);
    json["telephoneNumber"] = toJson(s.telephoneNumber);
    json["email"] = toJson(s.email);
    json["storeNotices"] = nestedTexts(s.storeNotices);
    if (s.customSMTP) {
        // CustomSMTP::toJson omits an empty password, so the full form has no such key unless a
        // password is present. The backup form sets the key to an empty text in either case.
        Json smtp = s.customSMTP->toJson();
        if (obfuscate)
            smtp["password"] = "";
        json["customSMTP"] = obfuscate ? smtp : Json(dumpJson(smtp).toStdString());
    } else {
        json["customSMTP"] = nullptr;
    }
    json["appColor"] = toJson(colorToString(s.appColor));
    json["secondaryColor"] = toJson(colorToString(s.secondaryColor));
    // The exit PIN is a secret like the mail password: a backup file carries it empty. Restoring a backup
    // must keep the shop's stored PIN and mail password instead of writing these empty texts back.
    json["addCustomerPin"] = obfuscate ? Json("") : toJson(s.addCustomerPin);
    json["jobEmail"] = toJson(s.jobEmail);
    json["kvaEmail"] = toJson(s.kvaEmail);
    json["invoiceEmail"] = toJson(s.invoiceEmail);
    json["invoiceText"] = optionalToJson(s.invoiceText);
    json["kvaFooter"] = optionalToJson(s.kvaFooter);
    json["checklist"] = nestedTexts(s.checklist);
    json["showRepeatTime"] = s.showRepeatTime;
    json["enableExternalKiosk"] = s.enableExternalKiosk;
    json["showPrices"] = s.showPrices;
    json["kvaCost"] = s.kvaCost ? Json(*s.kvaCost) : Json(nullptr);
    json["coffeeMode"] = s.enableMaintenance;
    json["showIMEI"] = s.showIMEI;
    json["reducedColor"] = s.reducedColor;
    json["etikettStyle"] = s.etikettStyle;
    json["kvaStyle"] = s.kvaStyle;
    json["url"] = optionalToJson(s.url);
    json["taxNumber"] = toJson(s.taxNumber);
    json["forcePin"] = s.forcePin;
    json["jobOffset"] = s.jobOffset;
    json["useStoragePlaces"] = s.useStoragePlaces;
    json["email_signature"] = toJson(s.emailSignature);
    json["lastActiveVersion"] = optionalToJson(s.lastActiveVersion);
    json["customNames"] = customNamesText(s.customNames);
    json["advancedKva"] = s.advancedKva;
    json["enableNoCode"] = s.enableNoCode;
    json["extraField"] = nestedTexts(s.extraField);
    // Whatever stands above this return goes into a backup. A new key that belongs to this one
    // shop, such as an id or a counter, must go below it, or a backup would carry it into another
    // shop.
    if (obfuscate)
        return json;
    json["customerCount"] = s.customerCount;
    json["supplierCount"] = s.supplierCount;
    json["2Ready"] = s.dataMigrated;
    json["lexOrganizationId"] = optionalToJson(s.lexOrganizationId);
    json["FirstTime"] = s.firstTime;
    json["logo"] = optionalToJson(s.logo);
    json["pdfLetter"] = optionalToJson(s.pdfLetter);
    json["teamID"] = toJson(s.teamID);
    json["storeSpecificDatabase"] = toJson(s.storeSpecificDatabase);
    json["storeNumber"] = s.storeNumber;
    json["userProfilePics"] = toJson(s.userProfilePics);
    json["vatFree"] = s.vatFree;
    json["bccEmail"] = optionalToJson(s.bccEmail);
    json["customEmailEnable"] = s.customEmailEnable;
    return json;
}

} // namespace corvalind
