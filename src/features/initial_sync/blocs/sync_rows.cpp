/*
 * Pairs the service's records with the shop's and decides which pairs are equal. Customers and
 * invoices share one template; they differ in the accessors given to the lookup and in the
 * comparison function. The result has one row per service record, so a shop record without a
 * counterpart appears in none.
 */
#include "features/initial_sync/blocs/sync_rows.h"

#include <algorithm>
#include <cmath>

namespace corvalind::initial_sync {

namespace {

// A missing text counts as the empty one.
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // Two present texts are compared as they are. Otherwise both sides must be missing or empty: a
    // missing text equals "", but not "a".
    if (a && b)
        return *a == *b;
    return (a ? a->isEmpty() : true) && (b ? b->isEmpty() : true);
}

// The index returns positions, so it must have been built from the very list passed as local.
template <typename T, typename Index>
QList<SyncRow<T>> pair(QList<T> service, const QList<T> &local, const Index &index, bool (*same)(const T &, const T &))
{
    QList<SyncRow<T>> rows;
    rows.reserve(service.size());
    for (T &item : service) {
        // The size is read before the row is appended, which numbers the rows 0, 1, 2 and so on.
        // The item is moved away here, so the lookup below has to use row.lexItem.
        rows.append(SyncRow<T>{std::move(item), std::nullopt, false, true, int(rows.size())});
        SyncRow<T> &row = rows.last();
        if (const std::optional<qsizetype> found = index.find(row.lexItem)) {
            row.localItem = local.at(*found);
            row.isEqual = same(row.lexItem, *row.localItem);
        }
    }
    return rows;
}

} // namespace

QString numberKey(const QString &number)
{
    // Most numbers are already in their plain form: no blank around them and no leading zero.
    if (!number.isEmpty() && number.front() != u'0' && !number.front().isSpace() && !number.back().isSpace() &&
        std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return number;
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty() ||
        !std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return trimmed;
    // Stops before the last digit, so "000" becomes "0" and not an empty key; " 0042 " becomes
    // "42". Staying with text means a long number cannot overflow.
    qsizetype first = 0;
    while (first < trimmed.size() - 1 && trimmed.at(first) == u'0')
        ++first;
    return trimmed.mid(first);
}

// One differing field is enough to have the row sent, even the version alone. A customer paired by
// number whose shop record has no contact id yet also differs if the service names one.
bool sameServiceCustomer(const Customer &service, const Customer &local)
{
    return service.version == local.version && sameText(service.lexContactId, local.lexContactId) &&
        service.lastName == local.lastName && service.firstName == local.firstName && service.street == local.street &&
        service.plz == local.plz && service.city == local.city && sameText(service.anrede, local.anrede) &&
        sameText(service.email, local.email) && sameText(service.telephone, local.telephone) &&
        sameText(service.mobile, local.mobile) &&
        (service.number == local.number || numberKey(service.number) == numberKey(local.number));
}

bool sameServiceInvoice(const InvoiceOverview &service, const InvoiceOverview &local)
{
    // The service's lists name a contact in their own form, the shop as "last name, first name": where both
    // sides know the contact's id, the id says whether it is the same contact.
    const bool sameContact = service.contactId && local.contactId ? *service.contactId == *local.contactId
                                                                  : service.contactName == local.contactName;
    // Sums are compared as rounded hundredths, so floating-point noise does not count as a change:
    // 19.989999 and 19.99 both give 1999.
    return numberKey(service.voucherNumber) == numberKey(local.voucherNumber) &&
        std::llround(service.sumBrutto * 100) == std::llround(local.sumBrutto * 100) && sameContact &&
        sameText(service.id, local.id);
}

QList<CustomerRow> pairCustomers(QList<Customer> service, const QList<Customer> &local)
{
    // The explicit return types make both accessors hand out references, so no text is copied per
    // lookup.
    const auto serviceId = [](const Customer &c) -> const std::optional<QString> & { return c.lexContactId; };
    const auto number = [](const Customer &c) -> const QString & { return c.number; };
    const LocalIndex<Customer, decltype(serviceId), decltype(number)> index(local, serviceId, number);
    return pair<Customer>(std::move(service), local, index, &sameServiceCustomer);
}

// Example: service invoice "0042" with an id meets a shop invoice "42" without one. The id lookup
// finds nothing, the number key "42" matches, and the differing ids leave the row unequal, so it
// is sent as an update.
QList<InvoiceRow> pairInvoices(QList<InvoiceOverview> service, const QList<InvoiceOverview> &local)
{
    const auto serviceId = [](const InvoiceOverview &i) -> const std::optional<QString> & { return i.id; };
    const auto number = [](const InvoiceOverview &i) -> const QString & { return i.voucherNumber; };
    const LocalIndex<InvoiceOverview, decltype(serviceId), decltype(number)> index(local, serviceId, number);
    return pair<InvoiceOverview>(std::move(service), local, index, &sameServiceInvoice);
}

} // namespace corvalind::initial_sync
