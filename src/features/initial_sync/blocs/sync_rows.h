#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/invoice_repository/models/invoice.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind::initial_sync {

// One row of the comparison: a record of the accounting service and the shop's record it was paired with.
template <typename T>
struct SyncRow
{
    T lexItem;
    std::optional<T> localItem;
    bool isEqual = false;
    bool selected = true;
    int index = 0;

    bool isNew() const { return !localItem.has_value(); }
    // Only these take part in a synchronisation.
    bool isSent() const { return selected && !isEqual; }
    SyncRow copyWithSelected(bool value) const
    {
        SyncRow copy = *this;
        copy.selected = value;
        return copy;
    }
    bool operator==(const SyncRow &) const = default;
};

using CustomerRow = SyncRow<Customer>;
using InvoiceRow = SyncRow<InvoiceOverview>;

// A record number as the pairing compares it: digits as the number they spell ("0042" and "42" are one
// number), anything else as its trimmed text.
QString numberKey(const QString &number);

// The fields the accounting service keeps of a customer, compared as the service sees them: a missing text
// is the empty one and numbers are compared as numbers. What only the shop keeps (business code, parents,
// worker, notes, title, firm, category) takes no part.
bool sameServiceCustomer(const Customer &service, const Customer &local);
bool sameServiceInvoice(const InvoiceOverview &service, const InvoiceOverview &local);

// Pairs every service record, in the service's order, with the shop's record of the same service id or, when
// none has it, of the same number; the first such shop record in the shop's order wins. The service's records
// move into the rows.
QList<CustomerRow> pairCustomers(QList<Customer> service, const QList<Customer> &local);
QList<InvoiceRow> pairInvoices(QList<InvoiceOverview> service, const QList<InvoiceOverview> &local);

// The pairing's lookup: shop records by service id and, for those the service does not know yet, by number key;
// the first of each key is kept. A shop record linked to one service record is never paired with another by
// its number.
template <typename T, typename ServiceId, typename Number>
class LocalIndex
{
public:
    LocalIndex(const QList<T> &local, ServiceId serviceId, Number number)
        : m_serviceId(serviceId)
        , m_number(number)
    {
        m_byServiceId.reserve(local.size());
        // Backwards, so the first record of a key is the one written last and kept.
        for (qsizetype i = local.size() - 1; i >= 0; --i) {
            const std::optional<QString> &id = m_serviceId(local.at(i));
            if (id && !id->isEmpty())
                m_byServiceId.insert(*id, i);
            else
                m_byNumber.insert(numberKey(m_number(local.at(i))), i);
        }
    }

    std::optional<qsizetype> find(const T &service) const
    {
        const std::optional<QString> &id = m_serviceId(service);
        if (id && !id->isEmpty()) {
            const auto byId = m_byServiceId.constFind(*id);
            if (byId != m_byServiceId.cend())
                return *byId;
        }
        if (m_byNumber.isEmpty())
            return std::nullopt;
        const auto byNumber = m_byNumber.constFind(numberKey(m_number(service)));
        if (byNumber != m_byNumber.cend())
            return *byNumber;
        return std::nullopt;
    }

private:
    ServiceId m_serviceId;
    Number m_number;
    QHash<QString, qsizetype> m_byServiceId;
    QHash<QString, qsizetype> m_byNumber;
};

} // namespace corvalind::initial_sync
