#include "server/functions/back_office/customer_actions.h"

#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/project_functions.h"
#include "server/services/documents_service.h"

#include <array>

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

} // namespace

void registerCustomerActions(FunctionRegistry &registry, DocumentsService &documents)
{
    registry.addAction(QLatin1String(functions::backOfficeId), QStringLiteral("matchCustomer"),
                       back_office::answering([&documents](const FunctionRequest &request, const Json &body) {
                           const std::string database = back_office::databaseOf(
                               back_office::callersStore(request, documents, body));
                           return Json{{"customer", matchingCustomer(request, documents, database, body)}};
                       }));
}

} // namespace corvalind::server
