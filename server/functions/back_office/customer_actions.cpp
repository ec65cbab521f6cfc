#include "server/functions/back_office/customer_actions.h"

#include "core/utils/access_password_hash.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/project_functions.h"
#include "server/services/documents_service.h"

#include <QDateTime>

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace corvalind::server {

namespace {

using back_office::query;

constexpr const char *kCustomersCollection = backend_ids::collection::kCustomersAndSuppliers;
constexpr int kPageSize = 100;
constexpr std::array<const char *, 5> kMatchedKeys = {"firstName", "lastName", "street", "plz", "city"};

// Typed at a kiosk: "müller ", "Müller" and "MÜLLER" are the same name.
QString comparable(const QString &text) { return text.simplified().toCaseFolded(); }

bool agrees(const Json &customer, const Json &body)
{
    for (const char *key : kMatchedKeys) {
        if (comparable(jsonString(customer, key)) != comparable(jsonString(body, key)))
            return false;
    }
    return true;
}

// The candidates share the last name (the server compares texts without case); the other fields are
// compared here, where surplus blanks can be ignored too. Newest change first.
Json matchingCustomer(const FunctionRequest &request, const DocumentsService &documents, const std::string &database,
                      const Json &body)
{
    const QString lastName = jsonString(body, "lastName").simplified();
    if (lastName.isEmpty())
        return nullptr;
    for (qint64 offset = 0;;) {
        const QStringList queries = {query("equal", Json::array({lastName.toStdString()}), "lastName"),
                                     query("notEqual", Json::array({"Lieferant"}), "category"),
                                     query("orderDesc", Json(), "$updatedAt"), query("limit", Json::array({kPageSize})),
                                     query("offset", Json::array({offset}))};
        const Json page = documents.list(request.caller, database, kCustomersCollection, queries);
        const Json &found = page.at("documents");
        for (const Json &customer : found) {
            if (agrees(customer, body))
                return customer;
        }
        offset += qint64(found.size());
        if (found.empty() || offset >= page.at("total").get<qint64>())
            return nullptr;
    }
}

// Failed password checks per store and address. Five within a quarter of an hour lock the address until the
// oldest of them is a quarter of an hour old, so guessing a business password is too slow to succeed.
class AccessAttempts
{
public:
    static constexpr std::size_t kAllowedFailures = 5;
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;

    bool locked(const std::string &key, qint64 now)
    {
        const std::lock_guard lock(m_mutex);
        std::deque<qint64> &failures = m_failures[key];
        while (!failures.empty() && now - failures.front() >= kWindowMs)
            failures.pop_front();
        return failures.size() >= kAllowedFailures;
    }
    void failed(const std::string &key, qint64 now)
    {
        const std::lock_guard lock(m_mutex);
        m_failures[key].push_back(now);
    }
    void succeeded(const std::string &key)
    {
        const std::lock_guard lock(m_mutex);
        m_failures.erase(key);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::deque<qint64>> m_failures;
};

// The business customer with this address and password; the answer never carries the password.
Json businessCustomer(const FunctionRequest &request, const DocumentsService &documents, const std::string &database,
                      const Json &body, AccessAttempts &attempts)
{
    const QString email = jsonString(body, "email").trimmed();
    const QString password = jsonString(body, "password");
    if (email.isEmpty() || password.isEmpty())
        return nullptr;
    const std::string key = database + '\n' + email.toCaseFolded().toStdString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (attempts.locked(key, now))
        throw back_office::Refusal("Zu viele Anmeldeversuche. Bitte versuchen Sie es später erneut.");
    const QStringList queries = {query("equal", Json::array({email.toStdString()}), "email"),
                                 query("notEqual", Json::array({"Lieferant"}), "category"),
                                 query("limit", Json::array({kPageSize}))};
    const Json page = documents.list(request.caller, database, kCustomersCollection, queries);
    for (const Json &customer : page.at("documents")) {
        if (customer.contains("code") && customer.at("code").is_string() &&
            verifyAccessPassword(password, jsonString(customer, "code"))) {
            attempts.succeeded(key);
            Json answer = customer;
            answer.erase("code");
            return answer;
        }
    }
    attempts.failed(key, now);
    return nullptr;
}

} // namespace

void registerCustomerActions(FunctionRegistry &registry, DocumentsService &documents)
{
    registry.addAction(QLatin1String(functions::backOfficeId), QStringLiteral("matchCustomer"),
                       back_office::answering([&documents](const FunctionRequest &request, const Json &body) {
                           const std::string database = back_office::databaseOf(
                               back_office::callersStore(request, documents, body));
                           return Json{{"customer", matchingCustomer(request, documents, database, body)}};
                       }));
    auto attempts = std::make_shared<AccessAttempts>();
    registry.addAction(QLatin1String(functions::backOfficeId), QStringLiteral("matchB2BCustomer"),
                       back_office::answering([&documents, attempts](const FunctionRequest &request, const Json &body) {
                           const std::string database = back_office::databaseOf(
                               back_office::callersStore(request, documents, body));
                           return Json{{"customer", businessCustomer(request, documents, database, body, *attempts)}};
                       }));
}

} // namespace corvalind::server
