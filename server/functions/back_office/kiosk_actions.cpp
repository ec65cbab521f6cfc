#include "server/functions/back_office/kiosk_actions.h"

#include "core/utils/clock.h"
#include "core/utils/customer_summary.h"
#include "core/utils/iso_date.h"
#include "core/utils/number_format.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/booking_support.h"
#include "server/functions/back_office/catalogue_actions.h"
#include "server/functions/back_office/kiosk_door.h"
#include "server/functions/back_office/number_actions.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/services/files_service.h"
#include "server/storage/document_store.h"

#include <QCryptographicHash>

#include <memory>
#include <optional>

namespace corvalind::server {

namespace {

using back_office::KioskCall;
using back_office::query;
using back_office::Refusal;

constexpr const char *kJobs = backend_ids::collection::kJobs;
constexpr const char *kCustomers = backend_ids::collection::kCustomersAndSuppliers;
constexpr const char *kBranches = backend_ids::collection::kBranches;
constexpr const char *kSignatureBucket = backend_ids::bucket::kSignatures;
constexpr const char kPngMagic[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kMaxNotesLength = 5000;
constexpr qsizetype kMaxFaultLength = 8 * 1024;
constexpr std::size_t kMaxFaults = 50;
// The web kiosk's retry secret: long enough that nobody guesses it, short enough to bound.
constexpr qsizetype kMinRetryKeyLength = 32;
constexpr qsizetype kMaxRetryKeyLength = 128;
constexpr const char *kTooManyIntakes =
    "Von diesem Anschluss wurden in der letzten Stunde schon zu viele Aufträge angelegt. Bitte versuchen Sie es "
    "später erneut oder wenden Sie sich direkt an den Laden.";
constexpr const char *kTooManyMatches = "Zu viele Versuche. Bitte versuchen Sie es später erneut.";

// What a job carries of its customer, as the application embeds it: never the business customer's password hash.
constexpr const char *kEmbeddedCustomerFields[] = {
    "$id",    "$createdAt", "$updatedAt", "number",          "anrede",    "titel",
    "firm",   "email",      "telephone",  "mobile",          "firstName", "lastName",
    "street", "plz",        "city",       "parentCustomers", "summary",   "category"};
// What the web kiosk is told of a customer it found by name and address: only what the visitor typed.
constexpr const char *kAddressFields[] = {"firstName", "lastName", "street", "plz", "city"};
// What the web kiosk is told of the customer of the job it just took in: the address it shows, and the number
// the customer gives to follow the repair.
constexpr const char *kIntakeFields[] = {"number", "firstName", "lastName", "street", "plz", "city"};
// What the web kiosk is told of the job it just took in: what its confirmation shows (the number and the day to
// give when asking about the repair, the device and faults the visitor chose), nothing the shop adds or keeps to
// itself.
constexpr const char *kConfirmationFields[] = {"$createdAt", "number", "group", "manufacturer", "modell", "error"};
// A business customer proved its password; the kiosk shows its contact data.
constexpr const char *kBusinessFields[] = {"firm", "anrede", "firstName", "lastName", "street",
                                           "plz",  "city",   "email",     "telephone"};
// A regular customer proved only a name and a serial number: the greeting, no address.
constexpr const char *kGreetingFields[] = {"anrede", "firstName", "lastName"};

// The job's typed and chosen texts the intake takes from the caller, each with its bound.
struct TakenText
{
    const char *key;
    qsizetype maxLength;
};
constexpr TakenText kTakenJobTexts[] = {{"group", function_input::kMaxTextLength},
                                        {"manufacturer", function_input::kMaxTextLength},
                                        {"modell", function_input::kMaxTextLength},
                                        {"deviceID", function_input::kMaxIdLength},
                                        {"imei", function_input::kMaxTextLength},
                                        {"additions", kMaxNotesLength},
                                        {"code", function_input::kMaxTextLength},
                                        {"errorNotes", kMaxNotesLength},
                                        {"repairCost", function_input::kMaxTextLength},
                                        {"reference", function_input::kMaxTextLength},
                                        {"notes", kMaxNotesLength}};
constexpr const char *kNewCustomerTexts[] = {"anrede", "firstName", "lastName", "street",
                                             "plz",    "city",      "email",    "telephone"};

template <std::size_t N>
Json picked(const Json &document, const char *const (&keys)[N])
{
    Json part = Json::object();
    for (const char *key : keys)
        if (document.contains(key))
            part[key] = document.at(key);
    return part;
}

QString summaryOf(const Json &customer)
{
    return customerSummary({jsonString(customer, "number"), jsonString(customer, "firstName"),
                            jsonString(customer, "lastName"), jsonString(customer, "firm"),
                            jsonString(customer, "email"), jsonString(customer, "street"), jsonString(customer, "plz"),
                            jsonString(customer, "city")});
}

// The customer as the job keeps it; one stored before customers carried their summary gets it made.
Json embeddedCustomer(const Json &customer)
{
    Json embedded = picked(customer, kEmbeddedCustomerFields);
    if (jsonString(embedded, "summary").isEmpty())
        embedded["summary"] = summaryOf(customer).toStdString();
    return embedded;
}

Json sentObject(const Json &body, const char *key)
{
    const std::optional<Json> sent = tryParseJson(
        function_input::text(body, key, function_input::kMaxBodyBytes).toUtf8());
    return sent && sent->is_object() ? *sent : Json::object();
}

std::optional<Json> documentOrNone(const DocumentsService &documents, const KioskCall &call, const char *collection,
                                   const QString &id)
{
    if (!DocumentStore::isValidId(id))
        return std::nullopt;
    try {
        return documents.get(call.acting, call.database, collection, id, {});
    } catch (const ApiError &) {
        return std::nullopt;
    }
}

// What the caller is told of a customer: all but the password to the shop's own staff; to the web kiosk only
// the given fields, under a match token.
template <std::size_t N>
Json answeredCustomer(const KioskCall &call, back_office::KioskDoor &door, const Json &customer,
                      const char *const (&anonymousFields)[N])
{
    if (!call.anonymous)
        return embeddedCustomer(customer);
    Json shown = picked(customer, anonymousFields);
    shown["$id"] = door.issueToken(call.database, jsonString(customer, "$id")).toStdString();
    return shown;
}

Json faultsOf(const Json &sentJob)
{
    Json faults = Json::array();
    if (!sentJob.contains("error") || !sentJob.at("error").is_array())
        return faults;
    for (const Json &fault : sentJob.at("error")) {
        if (!fault.is_string() || qsizetype(fault.get_ref<const std::string &>().size()) > kMaxFaultLength ||
            faults.size() >= kMaxFaults)
            throw function_input::OutOfBounds();
        faults.push_back(fault);
    }
    return faults;
}

class KioskIntake
{
public:
    KioskIntake(const FunctionRequest &request, DocumentsService &documents, FilesService &files,
                back_office::KioskDoor &door, back_office::VisitorLimits &limits, const Json &body)
        : m_request(request)
        , m_documents(documents)
        , m_files(files)
        , m_door(door)
        , m_limits(limits)
        , m_call(door.open(request, documents, body))
        , m_visitor(m_call.visitor(request, body))
        , m_body(body)
        , m_sentJob(sentObject(body, "job"))
        , m_sentCustomer(sentObject(body, "customer"))
    { }

    // The shop's database the intake writes into.
    const std::string &database() const { return m_call.database; }

    Json run()
    {
        const QString jobId = jobIdOf();
        if (const std::optional<Json> stored = documentOrNone(m_documents, m_call, kJobs, jobId)) {
            const Json customer = sentObject(Json{{"c", stored->value("customer", "")}}, "c");
            return answer(*stored, customer);
        }
        if (!m_visitor.isEmpty() && !m_limits.mayTakeIn(m_visitor))
            throw Refusal(kTooManyIntakes);
        const Json customer = resolvedCustomer();
        const QString signature = signatureOf(jobId, customer);
        const Json status = back_office::kioskStatus(m_call.actingRequest(m_request), m_documents, m_call.database);
        Json data = Json::object();
        for (const TakenText &taken : kTakenJobTexts)
            data[taken.key] = function_input::text(m_sentJob, taken.key, taken.maxLength).toStdString();
        // Stored as the counter stores it ("150.00"), whatever form the customer typed it in.
        data["repairCost"] = storedAmount(jsonString(data, "repairCost")).toStdString();
        data["error"] = faultsOf(m_sentJob);
        data["number"] =
            QString::number(back_office::takeNextNumber(m_documents, m_call.store, "jobNumber")).toStdString();
        data["customer"] = dumpJsonString(embeddedCustomer(customer)).toStdString();
        data["customerID"] = customer.at("$id");
        data["status"] = jsonString(status, "name").toStdString();
        data["statusID"] = jsonString(status, "$id").toStdString();
        data["historie"] = Json::array(
            {dumpJsonString(back_office::statusHistoryEntry(jsonString(status, "name"), QStringLiteral("Kunde"), false))
                 .toStdString()});
        data["signatureIDCreated"] = signature.toStdString();
        data["signedCreated"] = true;
        data["signedFinished"] = false;
        data["kva"] = false;
        data["archived"] = false;
        data["externalAccess"] = false;
        data["storeID"] = jsonString(m_call.store, "$id").toStdString();
        data["branchID"] = branchId();
        const Json job = m_documents.create(m_call.acting, m_call.database, kJobs,
                                            Json{{"documentId", jobId.toStdString()}, {"data", std::move(data)}});
        if (!m_visitor.isEmpty())
            m_limits.tookIn(m_visitor);
        return answer(job, customer);
    }

private:
    // The shop's staff name the job's id themselves, as every editor of theirs does. The web kiosk instead sends
    // a secret of its own making ("retryKey") with every attempt of one intake, and the job's id is made from it:
    // its retry after a lost answer finds the job, while a job's id alone (printed on sheets and labels) leads to
    // no secret, so nobody reads a job through this path that they did not take in themselves.
    QString jobIdOf() const
    {
        if (!m_call.anonymous) {
            const QString sentId = function_input::id(m_sentJob, "$id");
            return DocumentStore::isValidId(sentId) ? sentId : DocumentStore::uniqueId();
        }
        const QString secret = function_input::text(m_body, "retryKey", kMaxRetryKeyLength);
        if (secret.size() < kMinRetryKeyLength)
            return DocumentStore::uniqueId();
        const QByteArray salted = jsonString(m_call.store, "$id").toUtf8() + '\n' + secret.toUtf8();
        return QString::fromLatin1(
            QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex().left(kMinRetryKeyLength));
    }

    Json answer(const Json &job, const Json &customer)
    {
        Json shownJob = job;
        if (m_call.anonymous) {
            shownJob = picked(job, kConfirmationFields);
            shownJob["customer"] = "";
        }
        return Json{{"newJob", dumpJsonString(shownJob).toStdString()},
                    {"customer", answeredCustomer(m_call, m_door, customer, kIntakeFields)}};
    }

    // The matched customer when the shop's staff name an existing one or the web kiosk brings back a match
    // token; otherwise a new customer with the typed data, written in the job's transaction so that a failed
    // call leaves no customer behind for its retry to trip over.
    Json resolvedCustomer()
    {
        const QString sentId = function_input::id(m_sentCustomer, "$id");
        if (jsonBool(m_body, "customerExists")) {
            const std::optional<QString> id = m_call.anonymous ? m_door.redeem(m_call.database, sentId) : sentId;
            if (id) {
                if (const std::optional<Json> found = documentOrNone(m_documents, m_call, kCustomers, *id))
                    return *found;
            }
        }
        // The web kiosk's ids are the server's own: a sent one could name a stored record.
        const bool ownId = !m_call.anonymous && !jsonBool(m_body, "customerExists") && DocumentStore::isValidId(sentId);
        return newCustomer(ownId ? sentId : DocumentStore::uniqueId());
    }

    Json newCustomer(const QString &id)
    {
        Json data = Json::object();
        for (const char *key : kNewCustomerTexts)
            data[key] = function_input::text(m_sentCustomer, key).trimmed().toStdString();
        if (jsonString(data, "firstName").isEmpty() || jsonString(data, "lastName").isEmpty())
            throw Refusal("Bitte geben Sie Vor- und Nachnamen an.");
        data["category"] = "Kunde";
        data["parentCustomers"] = Json::array();
        data["storeID"] = jsonString(m_call.store, "$id").toStdString();
        data["number"] =
            QString::number(back_office::takeNextNumber(m_documents, m_call.store, "customerNumber")).toStdString();
        data["summary"] = summaryOf(data).toStdString();
        return m_documents.create(m_call.acting, m_call.database, kCustomers,
                                  Json{{"documentId", id.toStdString()}, {"data", std::move(data)}});
    }

    // The shop's staff take in for one of their branches; the web kiosk belongs to the shop as a whole.
    Json branchId() const
    {
        const QString sent = function_input::id(m_sentJob, "branchID");
        if (m_call.anonymous || sent.isEmpty() || !documentOrNone(m_documents, m_call, kBranches, sent))
            return nullptr;
        return sent.toStdString();
    }

    // The signature comes with the call as PNG ("signature", base64) and is stored under the job's id, so a retry
    // finds it stored. The shop's own staff may instead name a file they uploaded themselves.
    QString signatureOf(const QString &jobId, const Json &customer)
    {
        const std::string bucket = kSignatureBucket;
        const QByteArray png = QByteArray::fromBase64(
            function_input::text(m_body, "signature", function_input::kMaxBodyBytes).toLatin1());
        if (png.startsWith(kPngMagic)) {
            try {
                m_files.get(m_call.acting, bucket, jobId);
            } catch (const ApiError &) {
                const QString name = jsonString(customer, "firstName") + u'_' + jsonString(customer, "lastName") +
                    u'-' + Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(".png");
                m_files.upload(m_call.acting, bucket, {jobId, name, png, std::nullopt});
            }
            return jobId;
        }
        const QString named = function_input::id(m_sentJob, "signatureIDCreated");
        if (!m_call.anonymous && DocumentStore::isValidId(named)) {
            try {
                m_files.get(m_call.acting, bucket, named);
                return named;
            } catch (const ApiError &) { }
        }
        throw Refusal("Bitte unterschreiben Sie den Auftrag.");
    }

    const FunctionRequest &m_request;
    DocumentsService &m_documents;
    FilesService &m_files;
    back_office::KioskDoor &m_door;
    back_office::VisitorLimits &m_limits;
    KioskCall m_call;
    QString m_visitor;
    const Json &m_body;
    Json m_sentJob;
    Json m_sentCustomer;
};

QString comparable(const QString &text) { return text.simplified().toCaseFolded(); }

bool isNamed(const Json &customer, const QString &numberName)
{
    const QString wanted = comparable(numberName);
    const QString fullName = jsonString(customer, "firstName") + u' ' + jsonString(customer, "lastName");
    return comparable(jsonString(customer, "number")) == wanted || comparable(fullName) == wanted ||
        comparable(jsonString(customer, "lastName")) == wanted;
}

// The customer of a job with this serial number whose number or name is the one given, and that job's device.
std::optional<std::pair<Json, Json>> regularCustomer(const DocumentsService &documents, const KioskCall &call,
                                                     const QString &numberName, const QString &serial)
{
    const Json page = documents.list(call.acting, call.database, kJobs,
                                     {query("equal", Json::array({serial.toStdString()}), "imei"),
                                      query("orderDesc", Json(), "$createdAt"), query("limit", Json::array({25}))});
    for (const Json &job : page.at("documents")) {
        QString customerId = jsonString(job, "customerID");
        if (customerId.isEmpty())
            customerId = jsonString(sentObject(Json{{"c", job.value("customer", "")}}, "c"), "$id");
        const std::optional<Json> customer = documentOrNone(documents, call, kCustomers, customerId);
        if (customer && isNamed(*customer, numberName)) {
            const QString deviceId = jsonString(job, "deviceID");
            return std::pair{*customer, deviceId.isEmpty() ? Json() : Json(deviceId.toStdString())};
        }
    }
    return std::nullopt;
}

Json matchRegular(const FunctionRequest &request, DocumentsService &documents, back_office::KioskDoor &door,
                  back_office::TryLimit &tries, const Json &body)
{
    const KioskCall call = door.open(request, documents, body);
    const QString numberName = function_input::text(body, "numberName").simplified();
    const QString serial = function_input::text(body, "imeiSN").trimmed();
    if (numberName.isEmpty() || serial.isEmpty())
        return Json{{"customer", nullptr}};
    const QString visitor = call.visitor(request, body);
    const QString guessed = QString::fromStdString(call.database) + u'\n' + comparable(numberName);
    if (tries.locked(visitor, guessed))
        throw Refusal(kTooManyMatches);
    const auto found = regularCustomer(documents, call, numberName, serial);
    if (!found) {
        tries.failed(visitor, guessed);
        return Json{{"customer", nullptr}};
    }
    tries.succeeded(guessed);
    return Json{{"customer", answeredCustomer(call, door, found->first, kGreetingFields)}, {"deviceId", found->second}};
}

} // namespace

namespace back_office {

Json kioskCustomerAnswer(const KioskCall &call, KioskDoor &door, const Json &customer, bool business)
{
    if (customer.is_null())
        return customer;
    return business ? answeredCustomer(call, door, customer, kBusinessFields)
                    : answeredCustomer(call, door, customer, kAddressFields);
}

} // namespace back_office

void registerKioskActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents,
                          FilesService &files, back_office::KioskDoor &door, back_office::VisitorLimits &limits)
{
    const QString backOffice = QLatin1String(functions::kBackOfficeId);
    registry.addAction(backOffice, QLatin1String(functions::kIntakeAction),
                       back_office::answering([&store, &documents, &files, &door,
                                               &limits](const FunctionRequest &request, const Json &body) {
                           return store.transaction([&] {
                               KioskIntake intake(request, documents, files, door, limits, body);
                               back_office::shopTurn(store, intake.database());
                               return intake.run();
                           });
                       }));
    registry.addAction(
        backOffice, QStringLiteral("matchRegularCustomer"),
        back_office::answering([&documents, &door, &limits](const FunctionRequest &request, const Json &body) {
            return matchRegular(request, documents, door, limits.regularCustomers, body);
        }));
}

} // namespace corvalind::server
