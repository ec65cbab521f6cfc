#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/csv_import_attribute.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A customer or a supplier (category "Kunde" or "Lieferant").
struct Customer
{
    QString number;
    std::optional<QString> anrede;
    std::optional<QString> titel;
    QString firstName;
    QString lastName;
    std::optional<QString> firm;
    QString street;
    QString plz;
    QString city;
    std::optional<QString> email;
    std::optional<QString> mobile;
    std::optional<QString> telephone;
    std::optional<QString> worker;
    QString category;
    std::optional<QString> lexContactId;
    std::optional<qint64> version;
    std::optional<QString> notice;
    std::optional<QString> code; // business-customer code; a secret toward other customers
    QStringList parentCustomers;
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    static Customer empty();

    // Nothing can be cleared: a none keeps the old value.
    struct Changes
    {
        std::optional<QString> number{};
        std::optional<QString> anrede{};
        std::optional<QString> firstName{};
        std::optional<QString> lastName{};
        std::optional<QString> street{};
        std::optional<QString> plz{};
        std::optional<QString> city{};
        std::optional<QString> email{};
        std::optional<QString> mobile{};
        std::optional<QString> telephone{};
        std::optional<QString> lexContactId{};
        std::optional<qint64> version{};
        std::optional<QString> code{};
        std::optional<QString> id{};
    };
    Customer copyWith(const Changes &changes) const;

    // The summary that searches run over: number, names, firm, e-mail, address.
    QString toString() const;
    // The one-line label where another record names its customer: the summary without the address.
    QString toShortString() const;
    // The opening line of a letter to the customer: "Sehr geehrter Herr Dr. Weißmüller," or "Sehr geehrte Frau
    // Brandt,"; "Sehr geehrte Damen und Herren," when the salutation is neither or the last name is missing.
    QString letterSalutation() const;

    // This customer with what the accounting service keeps of it taken from its contact: number, salutation,
    // names, address, e-mail, telephones and the contact's id. What only the shop keeps stays as it is.
    Customer withContactFields(const Customer &contact) const;

    // Comparison with an accounting-service contact: only the fields the contact carries.
    bool equals(const std::optional<Customer> &other) const;

    static CsvRows toCsvRows(const QList<Customer> &customers);
    static QList<CsvImportAttribute> csvFields();

    // Parent customers take no part in the comparison.
    bool operator==(const Customer &other) const;
};

// What the screens call a customer of either price list: "Geschäftskunde" (net prices) or "Privatkunde".
QString customerKindName(bool business);
// The tooltip of the mark beside a form's customer field once a customer is chosen.
QString chosenCustomerNote(bool business);

} // namespace corvalind
