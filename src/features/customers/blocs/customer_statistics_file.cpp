/*
 * Turns a customer's evaluation, given as JSON, into CSV rows, file bytes and a file name. The row
 * builder reads the figures through small path helpers that replace missing or non-numeric values
 * with zero, so an incomplete evaluation still yields the full table. The bytes are made from the
 * finished rows, and the file name is derived separately from the customer number and the day.
 */
#include "features/customers/blocs/customer_statistics_file.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// A sum as a plain number with a decimal point: 0.0, 12.5, 149.99.
QString plainSum(double value)
{
    // Whole values go through qint64 to get exactly one decimal: 12 becomes "12.0", while 149.99
    // takes the line below. The finite check and the 1e15 bound keep the cast within qint64's
    // range.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value)) + u".0"_s;
    return QString::number(value, 'g', 15);
}

// Walks the keys one level at a time and returns a reference into the given JSON, valid only as
// long as that lives. A missing key or a non-object on the way gives the static null value, so
// callers need only check the type.
const Json &at(const Json &json, std::initializer_list<const char *> path)
{
    static const Json none;
    const Json *current = &json;
    for (const char *key : path) {
        // The key must be checked first, because the const operator[] cannot insert a missing one.
        if (!current->is_object() || !current->contains(key))
            return none;
        current = &(*current)[key];
    }
    return *current;
}

QVariant count(const Json &statistics, std::initializer_list<const char *> path)
{
    const Json &value = at(statistics, path);
    // A fractional number is cut to its whole part, so 3.7 counts as 3.
    return value.is_number() ? QVariant(value.get<qint64>()) : QVariant(qint64(0));
}

QVariant sum(const Json &statistics, std::initializer_list<const char *> path)
{
    const Json &value = at(statistics, path);
    return plainSum(value.is_number() ? value.get<double>() : 0.0);
}

QString jobNumber(const Json &value)
{
    // Strings are taken out directly because dump() would keep their JSON quotes.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return QString::fromStdString(value.dump());
}

} // namespace

CsvRows customerStatisticsRows(const Json &statistics, const QString &manufacturer)
{
    const QString m = manufacturer;
    const QString e;
    CsvRows rows;
    // Three heading rows stand above one row of figures, and a group's title sits in its first
    // column. Column 10, for example, reads "Umsatz (Reparatur)" from column 9, the manufacturer,
    // then "Netto", and holds income_repaired/manufacturer/net. The order of cells must match in
    // all four rows.
    rows << CsvRow{u"Freigaben"_s,
                   e,
                   u"Eingänge"_s,
                   e,
                   u"Auftragsart"_s,
                   e,
                   e,
                   e,
                   u"Umsatz (Reparatur)"_s,
                   e,
                   e,
                   e,
                   u"Umsatz (Austausch)"_s,
                   e,
                   e,
                   e};
    rows << CsvRow{m,           u"Andere"_s, m, u"Andere"_s, u"Repariert"_s, e, u"Ausgetauscht"_s, e, m, e,
                   u"Andere"_s, e,           m, e,           u"Andere"_s,    e};
    rows << CsvRow{e,           e,          e,           e,          m,           u"Andere"_s, m,           u"Andere"_s,
                   u"Brutto"_s, u"Netto"_s, u"Brutto"_s, u"Netto"_s, u"Brutto"_s, u"Netto"_s,  u"Brutto"_s, u"Netto"_s};
    rows << CsvRow{count(statistics, {"released", "manufacturer"}),
                   count(statistics, {"released", "others"}),
                   count(statistics, {"arrived", "manufacturer"}),
                   count(statistics, {"arrived", "others"}),
                   count(statistics, {"process", "repaired", "manufacturer"}),
                   count(statistics, {"process", "repaired", "others"}),
                   count(statistics, {"process", "exchanged", "manufacturer"}),
                   count(statistics, {"process", "exchanged", "others"}),
                   sum(statistics, {"income_repaired", "manufacturer", "gross"}),
                   sum(statistics, {"income_repaired", "manufacturer", "net"}),
                   sum(statistics, {"income_repaired", "others", "gross"}),
                   sum(statistics, {"income_repaired", "others", "net"}),
                   sum(statistics, {"income_exchanged", "manufacturer", "gross"}),
                   sum(statistics, {"income_exchanged", "manufacturer", "net"}),
                   sum(statistics, {"income_exchanged", "others", "gross"}),
                   sum(statistics, {"income_exchanged", "others", "net"})};

    // The empty row and the title are written before the list is checked, so a missing list still
    // leaves its titled block, just without numbers.
    const auto block = [&](const QString &title, std::initializer_list<const char *> path) {
        rows << CsvRow{};
        rows << CsvRow{title, e};
        const Json &numbers = at(statistics, path);
        if (!numbers.is_array())
            return;
        for (const Json &number : numbers)
            rows << CsvRow{jobNumber(number)};
    };
    block(u"Aufträge "_s + m + u" (Freigaben)"_s, {"job_numbers_released", "manufacturer"});
    block(u"Aufträge Andere (Freigaben)"_s, {"job_numbers_released", "others"});
    block(u"Aufträge "_s + m + u" (Eingänge)"_s, {"job_numbers_arrived", "manufacturer"});
    block(u"Aufträge Andere (Eingänge)"_s, {"job_numbers_arrived", "others"});
    return rows;
}

// The mark is put before the encoded bytes so that spreadsheet programs read the umlauts as UTF-8.
QByteArray customerStatisticsBytes(const CsvRows &rows) { return QByteArray("\xEF\xBB\xBF") + toCsv(rows).toUtf8(); }

QString customerStatisticsFileName(const QString &customerNumber, const QDate &today)
{
    // Dots and slashes are replaced too: "12/7" on 5 March 2024 gives
    // "12_7_statistics_05_03_2024.csv". Letters outside ASCII, such as umlauts, stay.
    QString number = customerNumber;
    // Only what a number may hold; anything else (a path, a separator) becomes "_".
    for (QChar &c : number)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_')
            c = u'_';
    if (number.isEmpty())
        number = u"Kunde"_s;
    return number + u"_statistics_"_s + today.toString(u"dd_MM_yyyy"_s) + u".csv"_s;
}

} // namespace corvalind
