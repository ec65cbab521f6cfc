/*
 * Builds the upload packages out of the compared rows. Both builders walk the rows twice, new
 * records first and differing ones second, and pass over rows that are equal or deselected. A new
 * record gets an id derived from its service id, while a differing one keeps the shop's id.
 * Invoices need two lookups prepared beforehand: the details fetched for detailIdsToLoad() and the
 * map from customerIdsByContact().
 */
#include "features/initial_sync/blocs/sync_packages.h"

#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/lexoffice/invoice_json.h"

#include <QCryptographicHash>

namespace corvalind::initial_sync {

namespace {

// Keys of an invoice document that the shop keeps for itself; the service's detail has none of them.
constexpr const char *kShopInvoiceKeys[] = {"customerID", "taxID", "jobIds"};

// Folds a missing id into the empty text, so callers have a single case to test.
QString serviceIdOf(const std::optional<QString> &id) { return id.value_or(QString()); }

} // namespace

QString stableDocumentId(const QString &family, const QString &serviceId)
{
    // The family goes into the hash so that a customer and an invoice with the same service id get
    // different documents. Changing this input or the cut below would give records already written
    // a new id on the next run.
    const QByteArray digest =
        QCryptographicHash::hash((family + u':' + serviceId).toUtf8(), QCryptographicHash::Sha256).toHex();
    // The prefix and 30 of the 64 hex digits make an id of 32 characters.
    return QStringLiteral("lx") + QString::fromLatin1(digest.left(30));
}

Customer withServiceFields(const Customer &local, const Customer &service)
{
    Customer merged = local.withContactFields(service);
    // The version goes along: the next change of the customer at the service names the version it holds.
    merged.version = service.version;
    return merged;
}

Json customerPackageEntries(const QList<CustomerRow> &rows, const QString &storeId)
{
    Json entries = Json::array();
    for (const CustomerRow &row : rows) {
        if (!row.isSent() || !row.isNew())
            continue;
        Json entry = CustomerEntity::toJson(row.lexItem, storeId, true, false);
        const QString serviceId = serviceIdOf(row.lexItem.lexContactId);
        // Without a service id there is nothing to derive from: hashing the empty text would give
        // all such customers one and the same document id.
        entry["$id"] = serviceId.isEmpty() ? std::string()
                                           : stableDocumentId(QStringLiteral("customer"), serviceId).toStdString();
        entries.push_back(std::move(entry));
    }
    for (const CustomerRow &row : rows) {
        if (!row.isSent() || row.isNew())
            continue;
        // Reading localItem is allowed here because rows without one were skipped as new.
        entries.push_back(
            CustomerEntity::toJson(withServiceFields(*row.localItem, row.lexItem), storeId, false, false));
    }
    return entries;
}

QStringList detailIdsToLoad(const QList<InvoiceRow> &rows)
{
    QStringList ids;
    for (const InvoiceRow &row : rows) {
        const QString id = serviceIdOf(row.lexItem.id);
        if (row.isSent() && !id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QHash<QString, QString> customerIdsByContact(const QList<Customer> &shopCustomers)
{
    QHash<QString, QString> ids;
    ids.reserve(shopCustomers.size());
    for (const Customer &customer : shopCustomers) {
        const QString contact = serviceIdOf(customer.lexContactId);
        // The contains() check keeps the first customer of a contact; a plain insert would let a
        // later one replace it.
        if (!contact.isEmpty() && !customer.id.isEmpty() && !ids.contains(contact))
            ids.insert(contact, customer.id);
    }
    return ids;
}

InvoicePackage invoicePackageEntries(const QList<InvoiceRow> &rows, const QList<Invoice> &details,
                                     const QHash<QString, QString> &customersByContact, const QString &storeId)
{
    // Holds pointers into details, which must stay unchanged while this map is in use. If two
    // details share a service id, the later one wins.
    QHash<QString, const Invoice *> byServiceId;
    for (const Invoice &detail : details)
        byServiceId.insert(serviceIdOf(detail.lexInvoiceId), &detail);
    const InvoiceWriteOptions form{.uploadJson = false, .updateFromLexoffice = true};
    InvoicePackage package;
    auto add = [&](const InvoiceRow &row) {
        const Invoice *detail = byServiceId.value(serviceIdOf(row.lexItem.id), nullptr);
        // The second test matters when a detail came without a service id: it sits under the empty
        // key and would otherwise be taken for any row that has no id either.
        if (!detail || serviceIdOf(row.lexItem.id).isEmpty()) {
            package.withoutDetails.append(row.lexItem.voucherNumber);
            return;
        }
        Invoice invoice = *detail;
        if (row.isNew()) {
            invoice.id = stableDocumentId(QStringLiteral("invoice"), serviceIdOf(row.lexItem.id));
            // The contact read from the service has no document of the shop; its invoice takes the customer
            // the shop links to that contact.
            invoice.customer.id = customersByContact.value(lexoffice::serviceContactId(invoice));
            // An unknown contact yields an empty id from the map. The invoice is still added
            // below; its number is merely noted for the closing message.
            if (invoice.customer.id.isEmpty())
                package.withoutCustomer.append(row.lexItem.voucherNumber);
            package.entries.push_back(InvoiceEntity::toJson(invoice, storeId, form));
            return;
        }
        invoice.id = serviceIdOf(row.localItem->localId);
        Json entry = InvoiceEntity::toJson(invoice, storeId, form);
        // The keys are removed rather than sent blank, as the detail has no values for them and
        // the update must not touch the shop's own.
        for (const char *key : kShopInvoiceKeys)
            entry.erase(key);
        package.entries.push_back(std::move(entry));
    };
    // The same order applies to the reported voucher numbers: those of new rows come before those
    // of differing ones.
    for (const InvoiceRow &row : rows) {
        if (row.isSent() && row.isNew())
            add(row);
    }
    for (const InvoiceRow &row : rows) {
        if (row.isSent() && !row.isNew())
            add(row);
    }
    return package;
}

} // namespace corvalind::initial_sync
