#pragma once

#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/statistics_repository/models/statistic_document.h"
#include "store_fixture.h"

#include <QTimeZone>

namespace corvalind::testing {

inline const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

// A shop of its own per test, with helpers to make invoices and read the figures they change.
class InvoiceTest : public StoreTest
{
protected:
    static Customer customerNamed(const QString &first, const QString &last,
                                  const QString &city = QStringLiteral("Berlin"));
    // A local invoice of one line at the gross price, not yet stored.
    static Invoice invoiceOf(const Customer &customer, double gross, const QDateTime &date);
    static QDateTime berlin(int year, int month, int day, int hour = 12, int minute = 0);

    Invoice createInvoice(double gross, const QDateTime &date = {});
    StatisticDocument statistics();
    // A document straight in one of the shop's collections, as another device or an older version left it.
    QString addDocument(const QString &collection, const Json &data, const QString &id = QStringLiteral("unique()"));
    qint64 countDocuments(const QString &collection, const QStringList &queries = {});
};

} // namespace corvalind::testing
