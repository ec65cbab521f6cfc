/*
 * Translates customers between backend documents and the model, for the collection itself and for
 * the copies kept inside other records. Reading settles the category on one spelling and fills
 * gaps in optional texts. Writing derives the summary from the customer, and two flags decide
 * whether the note and the system keys are included.
 */
#include "repositories/customer_repository/entities/customer_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

QString CustomerEntity::normalizedCategory(const std::optional<QString> &stored)
{
    // A missing category counts as "Person" and so ends as "Kunde". Lower-casing first makes
    // "Vendor" and "VENDOR" both end as "Lieferant".
    const QString category = stored.value_or(QStringLiteral("Person")).toLower();
    if (category == u"kunde" || category == u"person" || category == u"company" || category == u"firma")
        return QStringLiteral("Kunde");
    if (category == u"lieferant" || category == u"vendor")
        return QStringLiteral("Lieferant");
    return category;
}

Customer CustomerEntity::fromJson(const Json &json)
{
    // Yields a filled optional even when the key is missing, so these fields read as empty text,
    // not as unset. The contact id, version, notice and code below keep the difference;
    // updateCustomer relies on it to see whether there is a contact.
    const auto textOrEmpty = [&json](std::string_view key) { return std::optional(doc::stringOr(json, key, {})); };
    Customer c;
    c.number = doc::isMissing(json, "number") ? QString() : doc::textForm(json.at("number"));
    c.anrede = textOrEmpty("anrede");
    c.titel = textOrEmpty("titel");
    c.firstName = doc::requireString(json, "firstName");
    c.lastName = doc::requireString(json, "lastName");
    c.firm = textOrEmpty("firm");
    c.street = doc::requireString(json, "street");
    c.plz = doc::requireString(json, "plz");
    c.city = doc::requireString(json, "city");
    c.email = textOrEmpty("email");
    c.mobile = textOrEmpty("mobile");
    c.telephone = textOrEmpty("telephone");
    c.worker = textOrEmpty("worker");
    c.category = normalizedCategory(doc::optionalString(json, "category"));
    // The key is spelled "lecContactId" here, in toJson and in Customer::csvFields; changing it in
    // one place would lose the link to the contact.
    c.lexContactId = doc::optionalString(json, "lecContactId");
    c.version = doc::optionalInt(json, "version");
    c.notice = doc::optionalString(json, "notice");
    c.code = doc::optionalString(json, "code");
    c.parentCustomers = doc::textListOr(json, "parentCustomers");
    c.id = doc::stringOr(json, "$id", QString());
    c.updatedAt = doc::dateOr(json, "$updatedAt", doc::legacyDocumentTime());
    // Copies written with uploadJson false carry no "$createdAt", so their creation time reads
    // back as this fallback.
    c.createdAt = doc::dateOr(json, "$createdAt", doc::legacyDocumentTime());
    return c;
}

Customer CustomerEntity::fromEmbeddedJson(const Json &json)
{
    constexpr const char *kTexts[] = {"number", "firstName", "lastName", "street", "plz", "city", "category"};
    // Works on a copy, so the caller's JSON stays as it was. A job's customer without "city" gains
    // an empty one, and fromJson then finds its required texts.
    Json complete = json;
    for (const char *key : kTexts)
        if (doc::isMissing(complete, key))
            complete[key] = "";
    return fromJson(complete);
}

Json CustomerEntity::toJson(const Customer &c, const QString &storeId, bool updateNotice, bool uploadJson)
{
    using corvalind::toJson;
    using doc::optionalToJson;
    Json json = Json::object();
    json["number"] = toJson(c.number);
    json["anrede"] = optionalToJson(c.anrede);
    json["titel"] = optionalToJson(c.titel);
    json["firstName"] = toJson(c.firstName);
    json["lastName"] = toJson(c.lastName);
    json["firm"] = optionalToJson(c.firm);
    json["street"] = toJson(c.street);
    json["plz"] = toJson(c.plz);
    json["city"] = toJson(c.city);
    json["email"] = optionalToJson(c.email);
    json["mobile"] = optionalToJson(c.mobile);
    json["telephone"] = optionalToJson(c.telephone);
    json["worker"] = optionalToJson(c.worker);
    json["category"] = toJson(c.category);
    json["storeID"] = corvalind::toJson(storeId);
    json["lecContactId"] = optionalToJson(c.lexContactId);
    json["version"] = optionalToJson(c.version);
    json["summary"] = toJson(c.toString());
    // Blank codes are stored as null, so "  " becomes null, but a filled code is written
    // untrimmed.
    json["code"] = c.code && !c.code->trimmed().isEmpty() ? toJson(*c.code) : Json(nullptr);
    json["parentCustomers"] = toJson(c.parentCustomers);
    // Leaving the key out and writing null differ: with updateNotice true, an empty note clears
    // the stored one.
    if (updateNotice)
        json["notice"] = c.notice && !c.notice->isEmpty() ? toJson(*c.notice) : Json(nullptr);
    if (!uploadJson) {
        json["$id"] = toJson(c.id);
        json["$updatedAt"] = toJson(toIsoString(c.updatedAt));
    }
    return json;
}

} // namespace corvalind
