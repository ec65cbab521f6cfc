/*
 * Builds customers and invoices in memory and stores them in the test's own shop through the
 * Appwrite repositories or straight through the database client. createInvoice chains
 * customerNamed and invoiceOf, then hands the result to the repository. statistics reads the
 * figures back afterwards.
 */
#include "invoice_fixture.h"

#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

namespace corvalind::testing {

Customer InvoiceTest::customerNamed(const QString &first, const QString &last, const QString &city)
{
    Customer customer = Customer::empty();
    customer.number = QStringLiteral("23001");
    customer.firstName = first;
    customer.lastName = last;
    customer.street = QStringLiteral("Hauptstraße 1");
    customer.plz = QStringLiteral("10115");
    customer.city = city;
    customer.category = QStringLiteral("Kunde");
    return customer;
}

Invoice InvoiceTest::invoiceOf(const Customer &customer, double gross, const QDateTime &date)
{
    InvoicePosition line;
    line.name = QStringLiteral("Reparatur");
    line.number = 10;
    line.count = 1;
    line.b2c = gross;
    // The net price is taken back out of the gross at 19 %, so 119 gross gives 100 net.
    line.b2b = gross / 1.19;
    line.tax = 19;
    Invoice invoice;
    invoice.date = date;
    invoice.customer = customer;
    invoice.positions = {line};
    // Both sums are worked out from the positions, so the line must be in place first.
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    invoice.sumNetto = invoice.calculatedSumNetto();
    return invoice;
}

QDateTime InvoiceTest::berlin(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kBerlin);
}

Invoice InvoiceTest::createInvoice(double gross, const QDateTime &date)
{
    AppwriteInvoiceRepository invoices(scope());
    // Without a date the invoice takes the clock's time, so a ScopedClock set by the test decides
    // its month.
    const QDateTime when = date.isValid() ? date : Clock::now();
    return await(invoices.createInvoice(
        invoiceOf(customerNamed(QStringLiteral("Erika"), QStringLiteral("Mustermann")), gross, when), false, false));
}

StatisticDocument InvoiceTest::statistics()
{
    return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument());
}

QString InvoiceTest::addDocument(const QString &collection, const Json &data, const QString &id)
{
    // No repository takes part in this write.
    const Json made = await(appwrite::Databases(client()).createDocument(shop().databaseId, collection, id, data));
    return jsonString(made, "$id");
}

qint64 InvoiceTest::countDocuments(const QString &collection, const QStringList &queries)
{
    // The reply's total is used because the returned page may hold fewer documents than match.
    return await(appwrite::Databases(client()).listDocuments(shop().databaseId, collection, queries)).total;
}

} // namespace corvalind::testing
