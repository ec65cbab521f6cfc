/*
 * Reads and writes the customers and suppliers of one shop, which share a collection and are told
 * apart by their category. Lists and searches become backend queries that the inherited paging
 * runs. A create or update may go through the accounting contacts first, and the customer that
 * comes back from there is the one stored. Statistics, the cache and the copies inside jobs follow
 * only after the document has been written. The writes await each step in turn, so an exception
 * skips the steps behind it.
 */
#include "repositories/customer_repository/appwrite_customer_repository.h"

#include "core/cache.h"
#include "core/utils/clock.h"
#include "core/utils/search_filters.h"
#include "repositories/common/back_office.h"
#include "repositories/common/document_reader.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/number_counters.h"

#include <QDebug>
#include <QElapsedTimer>

namespace corvalind {

using appwrite::Query;

namespace {

// Has to match the spelling CustomerEntity::normalizedCategory returns, because isSupplier
// compares case-sensitively. A document that says "vendor" already reads as "Lieferant" when it
// gets here.
const QString kSupplierCategory = QStringLiteral("Lieferant");

const QStringList &customerSearchKeys()
{
    static const QStringList keys = {
        QStringLiteral("number"), QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("firm"),
        QStringLiteral("street"), QStringLiteral("plz"),       QStringLiteral("city"),     QStringLiteral("email"),
        QStringLiteral("mobile"), QStringLiteral("telephone")};
    return keys;
}

bool isSupplier(const Customer &customer) { return customer.category == kSupplierCategory; }

StatisticsCategory countOf(const Customer &customer)
{
    return isSupplier(customer) ? StatisticsCategory::supplierCount : StatisticsCategory::customerCount;
}

} // namespace

QStringList customerSearchQueries(const QString &text, const CustomerQueryOptions &options)
{
    QStringList queries = {Query::limit(kPageSize), Query::offset(options.start.offset),
                           Query::orderDesc(QStringLiteral("number"))};
    // Tests for presence, not for true: unset adds no condition and finds both kinds, while false
    // is a choice of its own and limits the search to customers.
    if (options.showSupplier)
        queries << supplierCondition(*options.showSupplier);
    // The summary is the text CustomerEntity::toJson writes from number, names, firm, email and
    // address. Phone numbers are not passed into it, so only the search over single fields looks
    // at them.
    const QStringList keys = options.searchBySummary ? QStringList{QStringLiteral("summary")} : customerSearchKeys();
    appendSearchTerms(queries, withoutEmptyTerms(generateFilters(keys, text)));
    return queries;
}

QCoro::Task<AppwriteCustomerRepository::Page> AppwriteCustomerRepository::listCustomers(PageStart start,
                                                                                        bool suppliersOnly)
{
    const QStringList conditions = {supplierCondition(suppliersOnly)};
    co_return co_await pageOf(std::move(start), conditions);
}

QCoro::Task<AppwriteCustomerRepository::Page> AppwriteCustomerRepository::queryCustomers(QString text,
                                                                                         CustomerQueryOptions options)
{
    // Built before options.start is moved away in the next statement, because the queries read its
    // offset.
    const QStringList offsetPage = customerSearchQueries(text, options);
    co_return co_await listPage(std::move(options.start), offsetPage);
}

QCoro::Task<qint64> AppwriteCustomerRepository::countCustomers(bool supplier)
{
    appwrite::Databases databases(client());
    const QStringList queries(supplierCondition(supplier));
    co_return co_await databases.countDocuments(databaseId(), collection(), queries);
}

QCoro::Task<QList<Customer>> AppwriteCustomerRepository::listAllCustomers() { co_return co_await wholeCollection(); }

QCoro::Task<CsvRows> AppwriteCustomerRepository::generateCsvRows()
{
    co_return Customer::toCsvRows(co_await listAllCustomers());
}

QCoro::Task<QList<Customer>> AppwriteCustomerRepository::getParentCustomers(Customer customer)
{
    QList<Customer> parents;
    for (const QString &id : customer.parentCustomers) {
        QString failure;
        try {
            parents << co_await getRecord(id);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // A null string means the read succeeded. fromUtf8 returns a non-null string even for an
        // empty message, so a caught failure is logged either way.
        if (!failure.isNull())
            qDebug().noquote() << QStringLiteral("Überkunde ") + id + QStringLiteral(" übersprungen: ") + failure;
    }
    co_return parents;
}

QCoro::Task<std::optional<Customer>> AppwriteCustomerRepository::matchCustomer(QString firstName, QString lastName,
                                                                               QString street, QString plz,
                                                                               QString city)
{
    Json body = Json::object();
    body["storeID"] = toJson(storeId());
    body["action"] = "matchCustomer";
    body["firstName"] = toJson(firstName);
    body["lastName"] = toJson(lastName);
    body["street"] = toJson(street);
    body["plz"] = toJson(plz);
    body["city"] = toJson(city);
    QElapsedTimer timer;
    timer.start();
    const Json answer = co_await runBackOffice(scope(), std::move(body));
    qDebug().noquote() << QStringLiteral("matchCustomer took %1 ms").arg(timer.elapsed());
    // An answer without a customer is the ordinary "not known" result; an exception from the call
    // itself passes through to the caller.
    if (doc::isMissing(answer, "customer"))
        co_return std::nullopt;
    co_return CustomerEntity::fromJson(answer.at("customer"));
}

QCoro::Task<Customer> AppwriteCustomerRepository::numbered(Customer customer)
{
    // With contacts, suppliers and customers alike get their number from the service, and the
    // shop's counters are not touched.
    if (m_contacts)
        co_return co_await m_contacts->createContact(std::move(customer));
    // The number is taken before the document is written, so two stations never hand out the same one.
    const NumberCounter counter = isSupplier(customer) ? NumberCounter::supplier : NumberCounter::customer;
    const qint64 number = co_await reserveNextNumber(scope(), counter);
    co_return customer.copyWith({.number = QString::number(number)});
}

QCoro::Task<Customer> AppwriteCustomerRepository::createCustomer(Customer customer)
{
    // Stored before it is counted, so a failed write leaves the statistics alone. A new supplier
    // then raises newCustomers and supplierCount, a new customer newCustomers and customerCount.
    const Customer stored = co_await createRecord(co_await numbered(std::move(customer)));

    AppwriteStatisticsRepository statistics(scope());
    co_await statistics.incrementStatisticsValue(StatisticsCategory::newCustomers);
    co_await statistics.incrementStatisticsValue(countOf(stored));
    cache().put(cache_keys::createdCustomer, stored);
    co_return stored;
}

QCoro::Task<void> AppwriteCustomerRepository::deleteCustomer(Customer customer)
{
    co_await deleteRecord(customer.id);
    AppwriteStatisticsRepository statistics(scope());
    // The count is taken back from the local day of creation, not from today. Where local time is
    // an hour ahead, a record created at 23:30 UTC belongs to the following day.
    const QDate created = Clock::toLocal(customer.createdAt).date();
    co_await statistics.decrementStatisticsValue(StatisticsCategory::newCustomers, created);
    co_await statistics.decrementStatisticsValue(countOf(customer));
}

QCoro::Task<Customer> AppwriteCustomerRepository::changedContact(Customer customer)
{
    const std::optional<qint64> held = customer.version;
    const auto earlier = m_unstoredContacts.find(customer.id);
    // Example: the editor holds version 4, the service answers 5, and storing the document fails,
    // which leaves {held 4, made 5}. The editor saves again, still holding 4, so 5 is sent. If the
    // service answers 6, the entry becomes {4, 6} and a third try works as well. An editor that
    // holds another version does not match the entry and sends its own.
    if (earlier != m_unstoredContacts.end() && earlier->second.held == held)
        customer.version = earlier->second.made;
    Customer changed = co_await m_contacts->updateContact(std::move(customer));
    m_unstoredContacts.insert_or_assign(changed.id, ContactVersions{held, changed.version});
    co_return changed;
}

QCoro::Task<Customer> AppwriteCustomerRepository::updateCustomer(Customer customer)
{
    if (m_contacts && customer.lexContactId)
        customer = co_await changedContact(std::move(customer));
    const Customer stored = co_await updateRecord(std::move(customer));
    // The document now carries the contact's version, so the remembered pair has done its work. It
    // goes before the jobs are updated, so trouble there does not keep it alive.
    m_unstoredContacts.erase(stored.id);

    AppwriteJobRepository jobs(scope());
    // Jobs get the record that updateRecord returned, not the caller's argument.
    for (const QString &jobId : co_await jobs.jobIdsOfCustomer(stored.id))
        co_await jobs.updateJobCustomer(jobId, stored);
    co_return stored;
}

CustomerContacts &AppwriteCustomerRepository::contacts() const
{
    if (!m_contacts)
        throw UserMessage(QStringLiteral("Verbindung zu Lexware Office nicht eingerichtet"));
    return *m_contacts;
}

QCoro::Task<Customer> AppwriteCustomerRepository::getLexofficeCustomer(QString contactId)
{
    // A refusal by contacts() is raised inside the coroutine and reaches the caller at co_await;
    // openCustomerInLexoffice is a plain function and throws at the call.
    co_return co_await contacts().getContact(std::move(contactId));
}

QCoro::Task<QList<Customer>> AppwriteCustomerRepository::listAllLexofficeCustomers()
{
    co_return co_await contacts().listAllContacts();
}

void AppwriteCustomerRepository::openCustomerInLexoffice(const QString &contactId)
{
    contacts().openContact(contactId);
}

} // namespace corvalind
