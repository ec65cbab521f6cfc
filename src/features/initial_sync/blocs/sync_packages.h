#pragma once

#include "core/utils/json.h"
#include "features/initial_sync/blocs/sync_rows.h"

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
};

// The entries of the {"invoices": [...]} package from the service's details. A differing row updates the
// shop's invoice only in the keys the service keeps: the shop's customer link, tax id and job links stay.
InvoicePackage invoicePackageEntries(const QList<InvoiceRow> &rows, const QList<Invoice> &details,
                                     const QString &storeId);

// The service ids whose details a synchronisation of these rows needs, in row order.
QStringList detailIdsToLoad(const QList<InvoiceRow> &rows);

} // namespace corvalind::initial_sync
