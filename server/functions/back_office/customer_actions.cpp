#include "server/functions/back_office/customer_actions.h"

#include "core/utils/access_password_hash.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/kiosk_actions.h"
#include "server/functions/back_office/kiosk_door.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/services/documents_service.h"

#include <array>
#include <memory>

namespace corvalind::server {

namespace {

using back_office::query;

constexpr const char *kCustomersCollection = backend_ids::collection::kCustomersAndSuppliers;
constexpr std::array<const char *, 5> kMatchedKeys = {"firstName", "lastName", "street", "plz", "city"};

// Typed at a kiosk: "müller ", "Müller" and "MÜLLER" are the same name.
QString comparable(const QString &text) { return text.simplified().toCaseFolded(); }

// The body's fields to match, each within its bound.
std::array<QString, kMatchedKeys.size()> wantedFields(const Json &body)
{
    std::array<QString, kMatchedKeys.size()> wanted;
    for (std::size_t i = 0; i < kMatchedKeys.size(); ++i)
        wanted[i] = comparable(function_input::text(body, kMatchedKeys[i]));
    return wanted;
}

bool agrees(const Json &customer, const std::array<QString, kMatchedKeys.size()> &wanted)
{
    for (std::size_t i = 0; i < kMatchedKeys.size(); ++i) {
        if (comparable(jsonString(customer, kMatchedKeys[i])) != wanted[i])
            return false;
    }
    return true;
}

// The candidates share the last name (the server compares texts without case); the other fields are
// compared here, where surplus blanks can be ignored too. Newest change first.
Json matchingCustomer(const FunctionRequest &request, const DocumentsService &documents, const std::string &database,
                      const Json &body)
{
    const auto wanted = wantedFields(body);
    const QString lastName = function_input::text(body, "lastName").simplified();
    if (lastName.isEmpty())
        return nullptr;
    const QStringList queries = {query("equal", Json::array({lastName.toStdString()}), "lastName"),
                                 back_office::customersOnly(), query("orderDesc", Json(), "$updatedAt")};
    Json match = nullptr;
    documents.forEachDocument(request.caller, database, kCustomersCollection, queries, [&](Json &customer) {
        if (!agrees(customer, wanted))
            return true;
        match = std::move(customer);
        return false;
    });
    return match;
}

// The business customer with this address and password; the answer never carries the password.
Json businessCustomer(const FunctionRequest &request, const DocumentsService &documents, const std::string &database,
                      const Json &body, back_office::TryLimit &tries, const QString &visitor)
{
    const QString email = function_input::text(body, "email", function_input::kMaxEmailLength).trimmed();
    // The kiosk's link and dialog call the business customer's password its "code".
    QString password = function_input::text(body, "password", function_input::kMaxPasswordLength);
    if (password.isEmpty())
        password = function_input::text(body, "code", function_input::kMaxPasswordLength);
    if (email.isEmpty() || password.isEmpty())
        return nullptr;
    const QString address = QString::fromStdString(database) + u'\n' + email.toCaseFolded();
    if (tries.locked(visitor, address))
        throw back_office::Refusal("Zu viele Anmeldeversuche. Bitte versuchen Sie es später erneut.");
    // Read by cursor: a family or a firm may share one address over many customers, and the one with this
    // password may come after any first page.
    const QStringList queries = {query("equal", Json::array({email.toStdString()}), "email"),
                                 back_office::customersOnly()};
    Json answer = nullptr;
    documents.forEachDocument(request.caller, database, kCustomersCollection, queries, [&](Json &customer) {
        if (!customer.contains("code") || !customer.at("code").is_string() ||
            !verifyAccessPassword(password, jsonString(customer, "code")))
            return true;
        customer.erase("code");
        answer = std::move(customer);
        return false;
    });
    if (!answer.is_null()) {
        tries.succeeded(address);
        return answer;
    }
    tries.failed(visitor, address);
    return nullptr;
}

} // namespace

void registerCustomerActions(FunctionRegistry &registry, DocumentsService &documents, back_office::KioskDoor &door,
                             back_office::TryLimit &businessTries)
{
    registry.addAction(
        QLatin1String(functions::kBackOfficeId), QStringLiteral("matchCustomer"),
        back_office::answering([&documents, &door](const FunctionRequest &request, const Json &body) {
            const back_office::KioskCall call = door.open(request, documents, body);
            const Json found = matchingCustomer(call.actingRequest(request), documents, call.database, body);
            return Json{
                {"customer", call.anonymous ? back_office::kioskCustomerAnswer(call, door, found, false) : found}};
        }));
    registry.addAction(
        QLatin1String(functions::kBackOfficeId), QStringLiteral("matchB2BCustomer"),
        back_office::answering([&documents, &door, &businessTries](const FunctionRequest &request, const Json &body) {
            const back_office::KioskCall call = door.open(request, documents, body);
            const Json found = businessCustomer(call.actingRequest(request), documents, call.database, body,
                                                businessTries, call.visitor(request, body));
            return Json{
                {"customer", call.anonymous ? back_office::kioskCustomerAnswer(call, door, found, true) : found}};
        }));
}

} // namespace corvalind::server
