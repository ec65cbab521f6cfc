#pragma once

#include "core/utils/json.h"
#include "features/initial_sync/blocs/sync_rows.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvalind::initial_sync {

// The document id a record taken over from the service gets: the same for the same service record in every
// run, so a run that is repeated after its package was written replaces what it wrote instead of writing
// it twice.
QString stableDocumentId(const QString &family, const QString &serviceId);

// The shop's customer with what the service keeps of it taken from the service's contact; what only the
// shop keeps (business code, parents, worker, notes, title, firm, category) stays as the shop has it.
Customer withServiceFields(const Customer &local, const Customer &service);

// The entries of the {"customers": [...]} package: new rows first, then differing ones, each only when
// selected. A differing row updates the shop's customer in place.
Json customerPackageEntries(const QList<CustomerRow> &rows, const QString &storeId);

struct InvoicePackage
{
    Json entries = Json::array();
    // Voucher numbers of selected rows the service gave no details for: they are left out.
    QStringList withoutDetails;
    // Voucher numbers of new invoices whose contact no customer of the shop is linked to: they are taken over
    // without a customer rather than with a wrong one.
    QStringList withoutCustomer;
};

// The shop's customers by the service contact they are linked to; of several, the first in the shop's order.
QHash<QString, QString> customerIdsByContact(const QList<Customer> &shopCustomers);

// The entries of the {"invoices": [...]} package from the service's details. A new invoice is linked to the
// shop's customer of its contact (customersByContact, from customerIdsByContact). A differing row updates the
// shop's invoice only in the keys the service keeps: the shop's customer link, tax id and job links stay.
InvoicePackage invoicePackageEntries(const QList<InvoiceRow> &rows, const QList<Invoice> &details,
                                     const QHash<QString, QString> &customersByContact, const QString &storeId);

// The service ids whose details a synchronisation of these rows needs, in row order.
QStringList detailIdsToLoad(const QList<InvoiceRow> &rows);

} // namespace corvalind::initial_sync
