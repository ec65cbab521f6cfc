/*
 * Translates between the application's customer and the accounting service's contact JSON, in both
 * directions. On the way out, contactJson builds the whole object and writes null for parts the
 * customer lacks. On the way in, customerFromContact first repairs the text, then checks for roles
 * and for a person or company, and then reads the fields through lookups that answer a missing
 * part with nullptr or an empty text. No request is sent here and nothing is kept between calls;
 * the version read from a contact is what a later write sends back.
 */
#include "repositories/lexoffice/contact_json.h"

#include "core/utils/iso_date.h"
#include "core/utils/text_utils.h"
#include "repositories/common/document_reader.h"

#include <QTimeZone>

namespace corvalind::lexoffice {

namespace {

// Used in both directions: a customer of this category is sent with the vendor role, and a contact
// with the vendor role is read back into this category. Changing the text breaks that round trip
// for customers already stored with it.
const QString kSupplierCategory = QStringLiteral("Lieferant");

// An absent text and an empty one count as the same, so neither is sent as an empty string.
bool isBlank(const std::optional<QString> &text) { return !text || text->isEmpty(); }

Json textOrNull(const std::optional<QString> &text) { return isBlank(text) ? Json(nullptr) : toJson(*text); }

// The service keeps phone numbers as lists per kind; a single number becomes a list of one, a
// blank one becomes null instead of an empty list.
Json listOrNull(const std::optional<QString> &text)
{
    return isBlank(text) ? Json(nullptr) : Json::array({text->toStdString()});
}

// A list with one entry, because the service holds several addresses per kind. The country is
// fixed to "DE", whatever the customer's address is.
Json address(const Customer &customer)
{
    Json one = Json::object();
    one["street"] = customer.street.toStdString();
    one["zip"] = customer.plz.toStdString();
    one["city"] = customer.city.toStdString();
    one["countryCode"] = "DE";
    return Json::array({one});
}

// The firm's name plus, if there is a last name, one contact person built from the customer's own
// name, email and mobile number.
Json companyOf(const Customer &customer)
{
    Json company = Json::object();
    company["name"] = customer.firm.value_or(QString()).toStdString();
    company["allowTaxFreeInvoices"] = true;
    // The last name decides whether there is a contact person at all: with only a first name the
    // list is null and the first name is not sent. Email and mobile number still reach the contact
    // through the top-level lists in contactJson.
    if (customer.lastName.isEmpty()) {
        company["contactPersons"] = nullptr;
        return company;
    }
    Json person = Json::object();
    person["salutation"] = textOrNull(customer.anrede);
    person["firstName"] = customer.firstName.toStdString();
    person["lastName"] = customer.lastName.toStdString();
    person["emailAddress"] = textOrNull(customer.email);
    person["phoneNumber"] = textOrNull(customer.mobile);
    person["primary"] = true;
    company["contactPersons"] = Json::array({person});
    return company;
}

// Returns a pointer into the given JSON, not a copy, so the JSON must outlive it. A missing key, a
// null or a value of another type gives nullptr.
const Json *objectAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// Like objectAt, but for the first entry of a list; an empty list gives nullptr too. The entry's
// own type is not checked.
const Json *firstOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_array() && !found->empty() ? &found->front() : nullptr;
}

QString textOf(const Json *value) { return value ? doc::textForm(*value) : QString(); }

// Accepts nullptr, so a failed lookup can be passed straight on and ends as an empty text without
// a test at each step.
QString stringAt(const Json *object, const char *key)
{
    if (!object || !object->contains(key) || (*object)[key].is_null())
        return {};
    return doc::textForm((*object)[key]);
}

// Takes the first address of the first kind that has one. contactJson writes the kind "business"
// alone, but contacts entered elsewhere may use others.
QString firstEmail(const Json &contact)
{
    const Json *emails = objectAt(contact, "emailAddresses");
    if (!emails)
        return {};
    for (const auto &[key, list] : emails->items()) {
        if (list.is_array() && !list.empty())
            return doc::textForm(list.front());
    }
    return {};
}

// The mobile list is skipped because it has its own field; the first filled list of another kind
// supplies the number. An empty list does not end the search.
QString landline(const Json &phones)
{
    for (const auto &[key, list] : phones.items()) {
        if (key != "mobile" && list.is_array() && !list.empty())
            return doc::textForm(list.front());
    }
    return {};
}

} // namespace

// Of person and company, and of the two roles, one is an object and its counterpart an explicit
// null.
Json contactJson(const Customer &customer, bool company)
{
    Json json = Json::object();
    Json addresses = Json::object();
    addresses["billing"] = address(customer);
    addresses["shipping"] = address(customer);
    json["addresses"] = addresses;

    // An empty object is enough to give the contact the role; the number inside it comes from the
    // service and is read back from there.
    const bool supplier = customer.category == kSupplierCategory;
    Json roles = Json::object();
    roles["vendor"] = supplier ? Json::object() : Json(nullptr);
    roles["customer"] = supplier ? Json(nullptr) : Json::object();
    json["roles"] = roles;

    json["company"] = company ? companyOf(customer) : Json(nullptr);
    if (company) {
        json["person"] = nullptr;
    } else {
        Json person = Json::object();
        person["salutation"] = textOrNull(customer.anrede);
        person["firstName"] = customer.firstName.toStdString();
        person["lastName"] = customer.lastName.toStdString();
        json["person"] = person;
    }

    if (isBlank(customer.email)) {
        json["emailAddresses"] = nullptr;
    } else {
        Json emails = Json::object();
        emails["business"] = Json::array({customer.email->toStdString()});
        json["emailAddresses"] = emails;
    }

    // With both numbers blank the whole object is null. With a mobile number alone, "mobile" is a
    // list of one and "private" is null.
    if (isBlank(customer.mobile) && isBlank(customer.telephone)) {
        json["phoneNumbers"] = nullptr;
    } else {
        Json phones = Json::object();
        phones["mobile"] = listOrNull(customer.mobile);
        phones["private"] = listOrNull(customer.telephone);
        json["phoneNumbers"] = phones;
    }
    // A customer that has never been at the service has no version and is sent with 0. For an
    // update this must be the version the service holds, otherwise it reports a conflict.
    json["version"] = customer.version.value_or(0);
    return json;
}

Customer customerFromContact(const Json &raw)
{
    // Contacts entered elsewhere may carry umlauts decoded as single bytes; repair them on the whole text.
    const Json contact = parseJson(cleanUtf(dumpJsonString(raw)));
    // These pointers, and the ones found through them below, point into the local contact, so it
    // has to stay alive and unchanged until the customer is filled.
    const Json *roles = objectAt(contact, "roles");
    const Json *person = objectAt(contact, "person");
    const Json *company = objectAt(contact, "company");
    if (!roles)
        throw DocumentError("contact without roles");
    if (!person && !company)
        throw DocumentError("contact without person or company");
    const Json *vendor = objectAt(*roles, "vendor");
    const Json *customerRole = objectAt(*roles, "customer");

    Customer customer = Customer::empty();
    // The vendor role wins when a contact has both roles. With neither, the number stays empty and
    // no error is raised.
    customer.number = stringAt(vendor ? vendor : customerRole, "number");
    customer.anrede = stringAt(person, "salutation");
    customer.titel = QString();
    // A company's names come from its first contact person; without one, first and last name are
    // empty.
    if (company) {
        const Json *contactPerson = firstOf(*company, "contactPersons");
        customer.firstName = stringAt(contactPerson, "firstName");
        customer.lastName = stringAt(contactPerson, "lastName");
    } else {
        customer.firstName = stringAt(person, "firstName");
        customer.lastName = stringAt(person, "lastName");
    }
    customer.firm = stringAt(company, "name");
    const Json *addresses = objectAt(contact, "addresses");
    const Json *billing = addresses ? firstOf(*addresses, "billing") : nullptr;
    customer.street = stringAt(billing, "street");
    customer.plz = stringAt(billing, "zip");
    customer.city = stringAt(billing, "city");
    customer.email = firstEmail(contact);
    const Json *phones = objectAt(contact, "phoneNumbers");
    customer.mobile = textOf(phones ? firstOf(*phones, "mobile") : nullptr);
    customer.telephone = phones ? landline(*phones) : QString();
    customer.worker = stringAt(&contact, "worker");
    // The vendor role is tested first, so a supplier keeps that category whether it is a person or
    // a company.
    customer.category = vendor ? kSupplierCategory : (person ? QStringLiteral("Person") : QStringLiteral("Company"));
    customer.lexContactId = stringAt(&contact, "id");
    customer.version = doc::optionalInt(contact, "version");
    customer.notice = doc::optionalString(contact, "notice");
    customer.code = doc::optionalString(contact, "code");
    // A contact carries no document id. The empty id is also the sign by which the invoice handler
    // keeps the invoice's existing customer link.
    customer.parentCustomers.clear();
    customer.id.clear();
    // A fixed instant instead of the current time, so reading the same undated contact twice gives
    // the same dates.
    const QDateTime fallback = QDateTime(QDate(2023, 7, 16), QTime(10, 30), QTimeZone::utc());
    customer.updatedAt = doc::dateOr(contact, "$updatedAt", fallback);
    customer.createdAt = doc::dateOr(contact, "$createdAt", fallback);
    return customer;
}

} // namespace corvalind::lexoffice
