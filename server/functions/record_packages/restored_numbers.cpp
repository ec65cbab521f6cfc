/*
 * Works out how far a store's number counters must move after records are restored. see() picks
 * the counter for a family's records and hands each number to note(), which keeps the highest per
 * counter; add() merges the maxima of another instance. raisedCounters() compares those maxima
 * with the store document, so it belongs after the last see() or add().
 */
#include "server/functions/record_packages/restored_numbers.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace corvalind::server {

namespace {

// Where a new shop's counters start (the last number given), as provisioning writes them.
constexpr std::array<std::pair<const char *, qint64>, 4> kCounterStarts = {{
    {"jobNumber", 120000},
    {"invoiceNumber", 1200000},
    {"customerNumber", 23000},
    {"deliveryNumber", 69999},
}};

// A number as the records keep it: digits in a text (or a whole number); anything else counts for nothing.
std::optional<qint64> recordNumber(const Json &number)
{
    if (number.is_number_integer())
        return number.get<qint64>();
    // A fraction such as 120000.5 ends here, being neither a whole number nor a text.
    if (!number.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(number.get<std::string>()).trimmed();
    // Eighteen digits always fit; a longer "number" is no counter's.
    if (text.isEmpty() || text.size() > 18 || !std::ranges::all_of(text, [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return text.toLongLong();
}

bool isSupplierRecord(const Json &customer)
{
    const QString category = jsonString(customer, "category").trimmed().toLower();
    return category == u"lieferant" || category == u"vendor";
}

} // namespace

void RestoredNumbers::note(const char *counter, const Json &number)
{
    const std::optional<qint64> value = recordNumber(number);
    if (!value)
        return;
    qint64 &highest = m_highest[counter];
    highest = std::max(highest, *value);
}

void RestoredNumbers::see(std::string_view family, const Json &records)
{
    const char *counter = family == "jobs" ? "jobNumber" : family == "invoices" ? "invoiceNumber" : nullptr;
    const bool customers = family == "customers";
    if ((!counter && !customers) || !records.is_array())
        return;
    for (const Json &record : records) {
        if (!record.is_object() || !record.contains("number"))
            continue;
        // Suppliers arrive within the customers family, so the counter is chosen per record: a
        // category of " Vendor " is trimmed and lowered to "vendor" and counts for deliveryNumber,
        // any other category for customerNumber.
        const char *own = customers ? (isSupplierRecord(record) ? "deliveryNumber" : "customerNumber") : counter;
        note(own, record.at("number"));
    }
}

void RestoredNumbers::add(const RestoredNumbers &other)
{
    for (const auto &[counter, highest] : other.m_highest) {
        qint64 &own = m_highest[counter];
        own = std::max(own, highest);
    }
}

Json RestoredNumbers::raisedCounters(const Json &store) const
{
    Json raised = Json::object();
    for (const auto &[counter, start] : kCounterStarts) {
        // With 120734 as the highest restored job number, a store at 120500 gets jobNumber 120734;
        // a store at 120734 or above gets no entry, and one lacking the counter is measured
        // against 120000.
        const auto highest = m_highest.find(counter);
        if (highest != m_highest.end() && highest->second > jsonInt(store, counter, start))
            raised[counter] = highest->second;
    }
    return raised;
}

} // namespace corvalind::server
