/*
 * Holds what a customer can do without the backend: make changed copies, compare itself, and turn
 * into display text, a letter salutation or CSV. Nothing here alters an existing customer; the
 * methods that change fields return a copy. Optional texts count as empty wherever text is built,
 * but the comparisons keep unset and empty apart. The summary text is also stored with the
 * document, so a change to it reaches the customer search.
 */
#include "repositories/customer_repository/models/customer.h"

#include "core/utils/clock.h"
#include "core/utils/customer_summary.h"
#include "repositories/common/copy_with.h"

namespace corvalind {

namespace {

void appendFilled(QStringList &parts, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        parts.append(*value);
}

QStringList shortParts(const Customer &c)
{
    // Number and names go in as they are, while firm and email are added only when filled.
    // Customer 17, Anna Meier, with neither gives "17 Anna Meier".
    QStringList parts{c.number, c.firstName, c.lastName};
    appendFilled(parts, c.firm);
    appendFilled(parts, c.email);
    return parts;
}

QString orEmpty(const std::optional<QString> &value) { return value.value_or(QString()); }

} // namespace

Customer Customer::empty()
{
    Customer customer;
    // The clock is read once, so both times of a new customer are equal.
    customer.updatedAt = Clock::now();
    customer.createdAt = customer.updatedAt;
    return customer;
}

Customer Customer::copyWith(const Changes &c) const
{
    // Starts from a full copy, so fields without a line below, such as category and notice, keep
    // their value. AppwriteCustomerRepository::numbered uses this to set the number alone.
    Customer copy = *this;
    takeChange(copy.number, c.number);
    takeChange(copy.anrede, c.anrede);
    takeChange(copy.firstName, c.firstName);
    takeChange(copy.lastName, c.lastName);
    takeChange(copy.street, c.street);
    takeChange(copy.plz, c.plz);
    takeChange(copy.city, c.city);
    takeChange(copy.email, c.email);
    takeChange(copy.mobile, c.mobile);
    takeChange(copy.telephone, c.telephone);
    takeChange(copy.lexContactId, c.lexContactId);
    takeChange(copy.version, c.version);
    takeChange(copy.code, c.code);
    takeChange(copy.id, c.id);
    return copy;
}

QString Customer::toString() const
{
    // CustomerEntity::toJson stores this text as "summary". Documents already stored keep their
    // old text until they are written again.
    return customerSummary({number, firstName, lastName, orEmpty(firm), orEmpty(email), street, plz, city});
}

QString Customer::toShortString() const { return shortParts(*this).join(u' '); }

QString customerKindName(bool business)
{
    return business ? QStringLiteral("Geschäftskunde") : QStringLiteral("Privatkunde");
}

QString chosenCustomerNote(bool business)
{
    // A private customer is called plain "Kunde" here, not "Privatkunde" as in customerKindName.
    return QStringLiteral("Es ist ein\n") + (business ? customerKindName(true) : QStringLiteral("Kunde")) +
        QStringLiteral(" ausgewählt");
}

QString Customer::letterSalutation() const
{
    // Typed by hand at the counter, so "herr", "Herr " and "Herrn" all count.
    const QString given = anrede.value_or(QString()).trimmed().toLower();
    const QString name = lastName.trimmed();
    QString opening;
    if (given == QLatin1String("herr") || given == QLatin1String("herrn"))
        opening = QStringLiteral("Sehr geehrter Herr");
    else if (given == QLatin1String("frau"))
        opening = QStringLiteral("Sehr geehrte Frau");
    // The personal form needs both a known salutation and a last name. "Firma" as salutation, or
    // "Frau" with a blank name, gets the general greeting.
    if (opening.isEmpty() || name.isEmpty())
        return QStringLiteral("Sehr geehrte Damen und Herren,");
    const QString title = titel.value_or(QString()).trimmed();
    // The title brings its own leading space, so no double space appears without one: "Herrn",
    // "Dr." and "Meier" give "Sehr geehrter Herr Dr. Meier,", and without the title "Sehr geehrter
    // Herr Meier,".
    return opening + (title.isEmpty() ? QString() : QLatin1Char(' ') + title) + QLatin1Char(' ') + name +
        QLatin1Char(',');
}

Customer Customer::withContactFields(const Customer &contact) const
{
    // The contact wins for each field listed, even where its value is empty; id, category and
    // notice stay those of this customer.
    Customer taken = *this;
    taken.number = contact.number;
    taken.anrede = contact.anrede;
    taken.firstName = contact.firstName;
    taken.lastName = contact.lastName;
    taken.street = contact.street;
    taken.plz = contact.plz;
    taken.city = contact.city;
    taken.email = contact.email;
    taken.telephone = contact.telephone;
    taken.mobile = contact.mobile;
    taken.lexContactId = contact.lexContactId;
    return taken;
}

bool Customer::equals(const std::optional<Customer> &other) const
{
    // An absent customer is never equal, not even to an empty one.
    if (!other)
        return false;
    const Customer &o = *other;
    // Compares content, not identity: id, category, notice and the two times are left out, so a
    // record written again without other changes still counts as equal. The contact version is
    // included, so a new version alone makes the two differ.
    return number == o.number && anrede == o.anrede && firstName == o.firstName && lastName == o.lastName &&
        street == o.street && plz == o.plz && city == o.city && email == o.email && telephone == o.telephone &&
        mobile == o.mobile && lexContactId == o.lexContactId && version == o.version && code == o.code;
}

bool Customer::operator==(const Customer &o) const
{
    // Stricter than equals: id and times count too, so a customer read before and after a write
    // differs through updatedAt. An unset optional and one holding empty text are unequal, which
    // matters when a customer built in code is compared with one read by CustomerEntity::fromJson.
    return number == o.number && anrede == o.anrede && titel == o.titel && firstName == o.firstName &&
        lastName == o.lastName && firm == o.firm && street == o.street && plz == o.plz && city == o.city &&
        email == o.email && mobile == o.mobile && telephone == o.telephone && worker == o.worker &&
        category == o.category && lexContactId == o.lexContactId && version == o.version && notice == o.notice &&
        code == o.code && id == o.id && updatedAt == o.updatedAt && createdAt == o.createdAt;
}

CsvRows Customer::toCsvRows(const QList<Customer> &customers)
{
    CsvRows rows;
    // Cells are matched to these titles by position alone, so a new column has to go into the same
    // place here and in the loop. An empty list still gives this header row.
    rows.append(CsvRow{QStringLiteral("kunde-Nummer"), QStringLiteral("kunde-Anrede"), QStringLiteral("kunde-Titel"),
                       QStringLiteral("kunde-Vorname"), QStringLiteral("kunde-Nachname"), QStringLiteral("kunde-Firma"),
                       QStringLiteral("kunde-Strasse"), QStringLiteral("kunde-Plz"), QStringLiteral("kunde-Ort"),
                       QStringLiteral("kunde-Email"), QStringLiteral("kunde-Mobil"), QStringLiteral("kunde-Telefon"),
                       QStringLiteral("kunde-Mitarbeiter"), QStringLiteral("kunde-Kategorie"),
                       QStringLiteral("kunde-Hinweise"), QStringLiteral("kunde-lexofficeId"),
                       QStringLiteral("kunde-Ueberkunden"), QStringLiteral("kunde-ID")});
    for (const Customer &c : customers) {
        // Parent ids share one cell, joined by commas: "a1" and "b2" become "a1,b2". The import
        // reads that column as kommaList.
        rows.append(CsvRow{c.number, orEmpty(c.anrede), orEmpty(c.titel), c.firstName, c.lastName, orEmpty(c.firm),
                           c.street, c.plz, c.city, orEmpty(c.email), orEmpty(c.mobile), orEmpty(c.telephone),
                           orEmpty(c.worker), c.category, orEmpty(c.notice), orEmpty(c.lexContactId),
                           c.parentCustomers.join(u','), c.id});
    }
    return rows;
}

QList<CsvImportAttribute> Customer::csvFields()
{
    using T = CsvImportAttributeType;
    // The second argument is the document key as CustomerEntity spells it, not the name of the
    // model's field. The German labels differ from the export titles, "Kundennummer" here against
    // "kunde-Nummer" there.
    return withPresetColumns({
        csvColumn("Kundennummer", "number", true, T::generic),
        csvColumn("Anrede", "anrede", true, T::generic),
        csvColumn("Titel", "titel", false, T::generic),
        csvColumn("Vorname", "firstName", true, T::generic),
        csvColumn("Nachname", "lastName", true, T::generic),
        csvColumn("Firma", "firm", true, T::generic),
        csvColumn("Straße", "street", true, T::generic),
        csvColumn("PLZ", "plz", true, T::generic),
        csvColumn("Stadt", "city", true, T::generic),
        csvColumn("Email", "email", false, T::generic),
        csvColumn("Mobil", "mobile", false, T::generic),
        csvColumn("Telefon", "telephone", false, T::generic),
        csvColumn("Mitarbeiter", "worker", false, T::generic),
        csvColumn("Kategorie", "category", false, T::generic),
        csvColumn("Hinweise", "notice", false, T::genericOptional),
        csvColumn("Lexware Office ID", "lecContactId", false, T::genericOptional),
        csvColumn("Überkunden", "parentCustomers", false, T::kommaList),
        csvColumn("ID", "$id", false, T::generic),
        csvColumn("Zusammenfassung", "summary", false, T::customerSummary),
    });
}

} // namespace corvalind
