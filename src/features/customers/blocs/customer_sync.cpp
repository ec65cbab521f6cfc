/*
 * Renders two customers side by side as labelled text lines, and carries one's contact data over
 * to the other. The sync dialog shows the lines first and calls the take-over when the user
 * accepts them.
 */
#include "features/customers/blocs/customer_sync.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

QString person(const Customer &customer)
{
    QString line = u"Person:"_s;
    // A missing and an empty salutation both drop out, so no double space appears; a non-empty
    // text also proves that the optional holds a value to dereference.
    if (!text(customer.anrede).isEmpty())
        line += u" "_s + *customer.anrede;
    return line + u" "_s + customer.firstName + u" "_s + customer.lastName;
}

} // namespace

QList<ComparisonLine> compareWithContact(const Customer &contact, const Customer &customer)
{
    const auto line = [](QString left, QString right, bool equal) {
        return ComparisonLine{std::move(left), std::move(right), equal};
    };
    // The flags come from the raw fields, not from the rendered lines: a missing e-mail against an
    // empty one prints "E-Mail: " twice, yet counts as different.
    return {
        line(u"Kundennummer: "_s + contact.number, u"Kundennummer: "_s + customer.number,
             contact.number == customer.number),
        line(person(contact), person(customer),
             contact.anrede == customer.anrede && contact.firstName == customer.firstName &&
                 contact.lastName == customer.lastName),
        line(u"Straße: "_s + contact.street, u"Straße: "_s + customer.street, contact.street == customer.street),
        line(u"Ort: "_s + contact.plz + u" "_s + contact.city, u"Ort: "_s + customer.plz + u" "_s + customer.city,
             contact.plz == customer.plz && contact.city == customer.city),
        line(u"E-Mail: "_s + text(contact.email), u"E-Mail: "_s + text(customer.email),
             contact.email == customer.email),
        line(u"Telefon: "_s + text(contact.telephone), u"Telefon: "_s + text(customer.telephone),
             contact.telephone == customer.telephone),
        line(u"Mobil: "_s + text(contact.mobile), u"Mobil: "_s + text(customer.mobile),
             contact.mobile == customer.mobile),
    };
}

Customer takeOverContact(const Customer &customer, const Customer &contact)
{
    // The shop's customer is the base, so swapping the arguments would keep the wrong side's
    // remaining fields.
    return customer.withContactFields(contact);
}

} // namespace corvalind
