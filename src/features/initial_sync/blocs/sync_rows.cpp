#include "features/initial_sync/blocs/sync_rows.h"

#include <algorithm>
#include <cmath>

namespace corvalind::initial_sync {

namespace {

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

template <typename T>
QList<SyncRow<T>> pair(const QList<T> &service, const QList<T> &local, const LocalIndex<T> &index,
                       bool (*same)(const T &, const T &))
{
    QList<SyncRow<T>> rows;
    rows.reserve(service.size());
    for (const T &item : service) {
        SyncRow<T> row{item, std::nullopt, false, true, int(rows.size())};
        if (const std::optional<qsizetype> found = index.find(item)) {
            row.localItem = local.at(*found);
            row.isEqual = same(item, *row.localItem);
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

QString numberKey(const QString &number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty() ||
        !std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return trimmed;
    qsizetype first = 0;
    while (first < trimmed.size() - 1 && trimmed.at(first) == u'0')
        ++first;
    return trimmed.mid(first);
}

bool sameServiceCustomer(const Customer &service, const Customer &local)
{
    return numberKey(service.number) == numberKey(local.number) && text(service.anrede) == text(local.anrede) &&
        service.firstName == local.firstName && service.lastName == local.lastName && service.street == local.street &&
        service.plz == local.plz && service.city == local.city && text(service.email) == text(local.email) &&
        text(service.telephone) == text(local.telephone) && text(service.mobile) == text(local.mobile) &&
        text(service.lexContactId) == text(local.lexContactId) && service.version == local.version;
}

bool sameServiceInvoice(const InvoiceOverview &service, const InvoiceOverview &local)
{
    // The service's lists name a contact in their own form, the shop as "last name, first name": where both
    // sides know the contact's id, the id says whether it is the same contact.
    const bool sameContact = service.contactId && local.contactId ? *service.contactId == *local.contactId
                                                                  : service.contactName == local.contactName;
    return numberKey(service.voucherNumber) == numberKey(local.voucherNumber) &&
        std::llround(service.sumBrutto * 100) == std::llround(local.sumBrutto * 100) && sameContact &&
        text(service.id) == text(local.id);
}

QList<CustomerRow> pairCustomers(const QList<Customer> &service, const QList<Customer> &local)
{
    const LocalIndex<Customer> index(
        local, [](const Customer &c) { return text(c.lexContactId); }, [](const Customer &c) { return c.number; });
    return pair<Customer>(service, local, index, &sameServiceCustomer);
}

QList<InvoiceRow> pairInvoices(const QList<InvoiceOverview> &service, const QList<InvoiceOverview> &local)
{
    const LocalIndex<InvoiceOverview> index(
        local, [](const InvoiceOverview &i) { return text(i.id); },
        [](const InvoiceOverview &i) { return i.voucherNumber; });
    return pair<InvoiceOverview>(service, local, index, &sameServiceInvoice);
}

} // namespace corvalind::initial_sync
