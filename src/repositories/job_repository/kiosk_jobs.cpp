/*
 * Builds the request bodies for kiosk intakes and customer look-ups, sends them through
 * runBackOffice and turns the answers into model objects. Each request starts from storeBody,
 * which sets the store and, when known, the visitor; the methods then add their own keys. An
 * intake runs from KioskIntake through intakeBody, where customer and job become JSON texts inside
 * the body, and comes back as a customer and job read from the answer. The two look-ups treat a
 * missing match differently: one throws, the other returns none.
 */
#include "repositories/job_repository/kiosk_jobs.h"

#include "repositories/common/back_office.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/job_repository/entities/job_entity.h"

namespace corvalind {

namespace {

Customer newCustomerOf(const KioskTexts &texts)
{
    Customer customer;
    customer.anrede = texts.anrede;
    customer.firstName = texts.firstName;
    customer.lastName = texts.lastName;
    customer.street = texts.street;
    customer.plz = texts.plz;
    customer.city = texts.city;
    customer.email = texts.email;
    customer.telephone = texts.telephone;
    customer.category = QStringLiteral("Kunde");
    return customer;
}

// Carries only what the kiosk knows; number, status and history keep the defaults of Job. The
// customer is not set here either, since intakeBody hands it to JobEntity::toJson separately.
Job jobOf(const KioskIntake &intake)
{
    Job job;
    job.id = intake.jobId;
    job.group = intake.device.group;
    job.manufacturer = intake.device.manufacturer;
    job.modell = intake.device.modell;
    job.deviceID = intake.device.id;
    job.imei = intake.texts.imei;
    job.additions = intake.texts.additions;
    job.code = intake.texts.code;
    job.error = intake.faults;
    job.errorNotes = intake.texts.errorNotes;
    job.repairCost = intake.texts.repairCost;
    job.reference = intake.texts.reference;
    job.notes = intake.texts.notes;
    job.branchID = intake.branchId.value_or(QString());
    // createExternalJob refuses an intake without a signature image, so a job sent from there has
    // been signed.
    job.signedCreated = true;
    return job;
}

} // namespace

Json KioskJobs::storeBody() const
{
    Json body = Json::object();
    body["storeID"] = m_scope->storeId().toStdString();
    // An empty visitor leaves the key out altogether, so the body never carries a blank address.
    if (!m_visitor.isEmpty())
        body["clientAddress"] = m_visitor.toStdString();
    return body;
}

Json KioskJobs::intakeBody(const KioskIntake &intake) const
{
    const QString storeId = m_scope->storeId();
    // A matched customer wins as a whole: the typed texts are not merged into it.
    const Customer customer = intake.customer.value_or(newCustomerOf(intake.texts));
    Json job = JobEntity::toJson(jobOf(intake), storeId, customer);
    job["$id"] = intake.jobId.toStdString();
    Json body = storeBody();
    body["uploadJob"] = true;
    body["retryKey"] = intake.retryKey.toStdString();
    body["customerExists"] = intake.customer.has_value();
    // Customer and job go in as JSON texts, not as nested objects; createExternalJob parses newJob
    // from text likewise.
    body["customer"] = dumpJsonString(CustomerEntity::toJson(customer, storeId, true, false)).toStdString();
    body["job"] = dumpJsonString(job).toStdString();
    // JSON strings cannot hold raw image bytes, hence Base64.
    body["signature"] = intake.signaturePng.toBase64().toStdString();
    return body;
}

QCoro::Task<std::pair<Customer, Job>> KioskJobs::createExternalJob(KioskIntake intake)
{
    // Checked before the request, so an unsigned intake sends nothing.
    if (intake.signaturePng.isEmpty())
        throw UserMessage(QStringLiteral("Bitte unterschreiben Sie den Auftrag."));
    const Json answer = co_await runBackOffice(m_scope, intakeBody(intake));
    const Json job = parseJson(doc::textForm(requireAnswerKey(answer, "newJob")).toUtf8());
    co_return std::pair{CustomerEntity::fromEmbeddedJson(requireAnswerKey(answer, "customer")),
                        JobEntity::fromJson(job)};
}

QCoro::Task<Customer> KioskJobs::matchB2BCustomerJob(QString email, QString code)
{
    Json body = storeBody();
    body["action"] = "matchB2BCustomer";
    body["email"] = email.toStdString();
    body["code"] = code.toStdString();
    const Json answer = co_await runBackOffice(m_scope, std::move(body));
    // One text covers both inputs, so the visitor does not learn which of them was wrong.
    if (doc::isMissing(answer, "customer"))
        throw UserMessage(QStringLiteral("E-Mail-Adresse oder Code stimmen nicht."));
    co_return CustomerEntity::fromEmbeddedJson(answer.at("customer"));
}

QCoro::Task<std::optional<RegularCustomerMatch>> KioskJobs::matchRegularCustomerJob(QString numberName, QString imeiSN)
{
    Json body = storeBody();
    body["action"] = "matchRegularCustomer";
    body["numberName"] = numberName.toStdString();
    body["imeiSN"] = imeiSN.toStdString();
    const Json answer = co_await runBackOffice(m_scope, std::move(body));
    // No match is an ordinary result here, unlike in matchB2BCustomerJob.
    if (doc::isMissing(answer, "customer"))
        co_return std::nullopt;
    std::optional<QString> deviceId;
    // A customer can be found without a device; deviceId then stays none.
    if (!doc::isMissing(answer, "deviceId"))
        deviceId = doc::textForm(answer.at("deviceId"));
    co_return RegularCustomerMatch{CustomerEntity::fromEmbeddedJson(answer.at("customer")), deviceId};
}

} // namespace corvalind
