/*
 * Creates, reads, updates and lists the accounting service's contacts. Customers go out through
 * contactJson and answers come back through customerFromContact. Reading one contact by id is the
 * shared step: a new contact is read back after it was created, and a version conflict reads the
 * current one before the change is sent again. The requests of one call run one after another, and
 * no state is kept between calls.
 */
#include "repositories/lexoffice/lex_customer_handler.h"

#include "core/logger.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/lexoffice/accounting_api.h"
#include "repositories/lexoffice/contact_json.h"

namespace corvalind::lexoffice {

namespace {

// Ends in a slash so that an id can be appended directly; creating a contact uses it as it stands.
const QString kContactsPath = QStringLiteral("/v1/contacts/");

// Decides between a company and a person for both writes, so creating and updating the same
// customer give the same kind of contact.
bool isCompany(const Customer &customer) { return customer.firm && !customer.firm->isEmpty(); }

void logFailure(const char *what, const ServiceAnswer &answer)
{
    Logger::instance().error(QStringLiteral("Error %1 a lexoffice customer ").arg(QLatin1String(what)) +
                             answer.detail());
}

// Status 406 also covers other refusals, so the body has to name the version as the source.
// Searching the raw bytes works without parsing; a refusal that does not match takes the ordinary
// failure path.
bool isVersionConflict(const ServiceAnswer &answer)
{
    return answer.status == 406 && answer.body.contains(R"("source":"version")");
}

} // namespace

QCoro::Task<Customer> LexCustomerHandler::createLexofficeCustomer(PartnerConnection connection, Customer customer)
{
    ServiceRequest request;
    request.method = "POST";
    request.path = kContactsPath;
    request.body = contactJson(customer, isCompany(customer));
    const ServiceAnswer answer = co_await send(connection, request);
    if (answer.status != 200) {
        logFailure("creating", answer);
        failWithStatus(answer, false);
    }
    // The number is taken from the contact as the service now holds it, so a second request reads
    // it by the new id. The other fields stay those of the customer passed in.
    const Customer contact = co_await getLexofficeCustomer(connection, jsonString(answer.json(), "id"));
    co_return customer.copyWith(
        {.number = contact.number, .lexContactId = contact.lexContactId, .version = contact.version});
}

QCoro::Task<Customer> LexCustomerHandler::getLexofficeCustomer(PartnerConnection connection, QString contactId)
{
    ServiceRequest request;
    // The id is checked before the request is built, so an empty or malformed one fails without
    // reaching the service.
    request.path = kContactsPath + pathSegment(checkedContactId(contactId));
    const ServiceAnswer answer = co_await send(connection, request);
    // A contact that does not exist gets its own message and no log entry; other statuses are
    // logged and reported with their number.
    if (answer.status == 404)
        throw UserMessage(QStringLiteral("Kontakt konnte nicht gefunden werden"));
    if (answer.status != 200) {
        Logger::instance().error(QStringLiteral("Error getting a lexoffice customer ") + answer.detail());
        failWithStatus(answer);
    }
    const Json contact = answer.json();
    qCDebug(lcConsole).noquote() << "lexoffice contact" << dumpJsonString(contact);
    co_return customerFromContact(contact);
}

QCoro::Task<Customer> LexCustomerHandler::updateLexofficeCustomer(PartnerConnection connection, Customer customer,
                                                                  int nested)
{
    ServiceRequest request;
    request.method = "PUT";
    // A customer without a link gives an empty id, which checkedContactId refuses. From here on
    // lexContactId is known to hold a value, which the retry below relies on.
    request.path = kContactsPath + pathSegment(checkedContactId(customer.lexContactId.value_or(QString())));
    request.body = contactJson(customer, isCompany(customer));
    const ServiceAnswer answer = co_await send(connection, request);
    if (answer.status == 200) {
        const Json json = answer.json();
        // The answer already carries the new version, so no second read is needed. The caller must
        // keep it, or its next update starts with a conflict.
        co_return customer.copyWith(
            {.lexContactId = jsonString(json, "id"), .version = doc::optionalInt(json, "version")});
    }
    // nested counts the retries: with a limit of 3, calls 0, 1 and 2 may send again, so one update
    // makes at most four attempts before the conflict is reported.
    if (isVersionConflict(answer) && nested < kMaxVersionRetries) {
        // Someone changed the contact meanwhile: send ours again over the version the service holds now,
        // instead of guessing that it is one more than the one we knew.
        qCDebug(lcConsole) << "retry customer update";
        const Customer current = co_await getLexofficeCustomer(connection, *customer.lexContactId);
        // The known version plus one is used only if the contact read back names none: 4 becomes
        // 5, and no version becomes 1.
        customer.version = current.version.value_or(customer.version.value_or(0) + 1);
        co_return co_await updateLexofficeCustomer(connection, customer, nested + 1);
    }
    logFailure("updating", answer);
    failWithStatus(answer, false);
}

QCoro::Task<QList<Customer>> LexCustomerHandler::listLexofficeCustomers(PartnerConnection connection)
{
    QUrlQuery query;
    // Asks for contacts with the customer role and without the vendor role, 250 to a page.
    query.addQueryItem(QStringLiteral("vendor"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("customer"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("size"), QStringLiteral("250"));
    const QList<Json> contacts = co_await readAllPages(
        connection, QStringLiteral("/v1/contacts"), query, [](const ServiceAnswer &answer) {
            if (answer.status == 404)
                throw UserMessage(QStringLiteral("Kontaktliste konnte nicht gefunden werden"));
            Logger::instance().error(QStringLiteral("Error listing lexoffice customers ") + answer.detail());
        });
    QList<Customer> customers;
    customers.reserve(contacts.size());
    // A contact that cannot be read throws out of the loop, so the caller gets no shortened list.
    for (const Json &contact : contacts)
        customers.append(customerFromContact(contact));
    co_return customers;
}

} // namespace corvalind::lexoffice
