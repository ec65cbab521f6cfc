#include "repositories/customer_repository/models/customer.h"

#include "core/utils/clock.h"

namespace corvalind {

namespace {

template<typename T>
void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
template<typename T>
void take(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

void appendFilled(QStringList &parts, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        parts.append(*value);
}

QStringList shortParts(const Customer &c)
{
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
    customer.updatedAt = Clock::now();
    customer.createdAt = customer.updatedAt;
    return customer;
}

Customer Customer::copyWith(const Changes &c) const
{
    Customer copy = *this;
    take(copy.number, c.number);
    take(copy.anrede, c.anrede);
    take(copy.firstName, c.firstName);
    take(copy.lastName, c.lastName);
    take(copy.street, c.street);
    take(copy.plz, c.plz);
    take(copy.city, c.city);
    take(copy.email, c.email);
    take(copy.mobile, c.mobile);
    take(copy.telephone, c.telephone);
    take(copy.lexContactId, c.lexContactId);
    take(copy.version, c.version);
    take(copy.code, c.code);
    take(copy.id, c.id);
    return copy;
}

QString Customer::toString() const
{
    QStringList parts = shortParts(*this);
    parts << street << plz << city;
    return parts.join(u' ');
}

QString Customer::toShortString() const { return shortParts(*this).join(u' '); }

bool Customer::equals(const std::optional<Customer> &other) const
{
    if (!other)
        return false;
    const Customer &o = *other;
    return number == o.number && anrede == o.anrede && firstName == o.firstName && lastName == o.lastName
           && street == o.street && plz == o.plz && city == o.city && email == o.email && telephone == o.telephone
           && mobile == o.mobile && lexContactId == o.lexContactId && version == o.version && code == o.code;
}

bool Customer::operator==(const Customer &o) const
{
    return number == o.number && anrede == o.anrede && titel == o.titel && firstName == o.firstName
           && lastName == o.lastName && firm == o.firm && street == o.street && plz == o.plz && city == o.city
           && email == o.email && mobile == o.mobile && telephone == o.telephone && worker == o.worker
           && category == o.category && lexContactId == o.lexContactId && version == o.version && notice == o.notice
           && code == o.code && id == o.id && updatedAt == o.updatedAt && createdAt == o.createdAt;
}

CsvRows Customer::toCsvRows(const QList<Customer> &customers)
{
    CsvRows rows;
    rows.append(CsvRow{QStringLiteral("kunde-Nummer"), QStringLiteral("kunde-Anrede"), QStringLiteral("kunde-Titel"),
                       QStringLiteral("kunde-Vorname"), QStringLiteral("kunde-Nachname"),
                       QStringLiteral("kunde-Firma"), QStringLiteral("kunde-Strasse"), QStringLiteral("kunde-Plz"),
                       QStringLiteral("kunde-Ort"), QStringLiteral("kunde-Email"), QStringLiteral("kunde-Mobil"),
                       QStringLiteral("kunde-Telefon"), QStringLiteral("kunde-Mitarbeiter"),
                       QStringLiteral("kunde-Kategorie"), QStringLiteral("kunde-Hinweise"),
                       QStringLiteral("kunde-lexofficeId"), QStringLiteral("kunde-Ueberkunden"),
                       QStringLiteral("kunde-ID")});
    for (const Customer &c : customers) {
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
    const auto column = [](const char *label, const char *key, bool required, T type) {
        return CsvImportAttribute{QString::fromUtf8(label), std::nullopt, QString::fromUtf8(key), required, type,
                                  std::nullopt, std::nullopt, type == T::customerSummary};
    };
    return withPresetColumns({
        column("Kundennummer", "number", true, T::generic),
        column("Anrede", "anrede", true, T::generic),
        column("Titel", "titel", false, T::generic),
        column("Vorname", "firstName", true, T::generic),
        column("Nachname", "lastName", true, T::generic),
        column("Firma", "firm", true, T::generic),
        column("Straße", "street", true, T::generic),
        column("PLZ", "plz", true, T::generic),
        column("Stadt", "city", true, T::generic),
        column("Email", "email", false, T::generic),
        column("Mobil", "mobile", false, T::generic),
        column("Telefon", "telephone", false, T::generic),
        column("Mitarbeiter", "worker", false, T::generic),
        column("Kategorie", "category", false, T::generic),
        column("Hinweise", "notice", false, T::genericOptional),
        column("Lexware Office ID", "lecContactId", false, T::genericOptional),
        column("Überkunden", "parentCustomers", false, T::kommaList),
        column("ID", "$id", false, T::generic),
        column("Zusammenfassung", "summary", false, T::customerSummary),
    });
}

} // namespace corvalind
