/*
 * Hands out numbers from a store's counters and takes them back. Each action runs inside one
 * storage transaction that takes the shop's turn first, then finds the caller's store, turns the
 * requested counter name into a key of the store document, and reads or writes that key. The
 * writes go out under an admin caller built from the store's team, not under the calling member.
 * takeNextNumber reads and writes in two separate calls, so it relies on the transaction around it
 * to keep them together.
 */
#include "server/functions/back_office/number_actions.h"

#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/booking_support.h"
#include "server/functions/back_office/kiosk_door.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/services/store_keys.h"

namespace corvalind::server {

namespace {

using back_office::Refusal;

// The shop's administrators' rights, with no user behind them: the server's own writes of their keys.
Caller storeKeeper(const Json &store)
{
    // The admin role replaces the staff role on the first membership, so the keeper acts for this
    // store's team alone.
    Caller keeper = back_office::staffOfTeam(QStringLiteral("numbers"), jsonString(store, "teamID"));
    keeper.memberships.front().roles = {QStringLiteral("admin")};
    return keeper;
}

store_keys::Counter namedCounter(const Json &body)
{
    // A name that is no known counter is refused here, so a request cannot steer the later write
    // to some other key of the store.
    const std::optional<store_keys::Counter> counter = store_keys::counterNamed(function_input::text(body, "counter"));
    if (!counter)
        throw Refusal("Unbekannter Nummernkreis.");
    return *counter;
}

qint64 lastNumber(const Json &store, const store_keys::Counter &counter)
{
    // A store without the key counts as having given out lastWhenMissing: were that 0, its first
    // number would be 1.
    return jsonInt(store, counter.key, counter.lastWhenMissing);
}

void storeCounter(DocumentsService &documents, const Json &store, const char *counter, qint64 last)
{
    documents.update(storeKeeper(store), ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                     jsonString(store, "$id"), Json{{"data", Json{{counter, last}}}}, std::nullopt);
}

Json reserveNumber(const FunctionRequest &request, DocumentsService &documents, const Json &body)
{
    const Json store = back_office::callersStore(request, documents, body);
    const store_keys::Counter counter = namedCounter(body);
    return Json{{"number", back_office::takeNextNumber(documents, store, counter.key)}};
}

Json releaseNumber(const FunctionRequest &request, DocumentsService &documents, const Json &body)
{
    const Json store = back_office::callersStore(request, documents, body);
    const store_keys::Counter counter = namedCounter(body);
    if (!body.contains("number") || !body.at("number").is_number_integer())
        throw Refusal("Die freizugebende Nummer fehlt.");
    // Only a JSON integer gets this far; 57.0 or "57" has been refused.
    const qint64 number = body.at("number").get<qint64>();
    // With the counter at 57, releasing 57 sets it to 56 and the next reservation gets 57 again.
    // Had 58 been taken meanwhile, stepping back would hand 58 out twice, so nothing is written.
    const bool released = lastNumber(store, counter) == number;
    if (released)
        storeCounter(documents, store, counter.key, number - 1);
    return Json{{"released", released}};
}

} // namespace

namespace back_office {

qint64 takeNextNumber(DocumentsService &documents, const Json &store, const char *counter)
{
    // The lookup supplies lastWhenMissing for the key; the counter has to be one that counterNamed
    // knows.
    const std::optional<store_keys::Counter> known = store_keys::counterNamed(QLatin1String(counter));
    // Read again: the caller's copy may be older than a number taken since.
    const Json current = documents.get(storeKeeper(store), ProjectSchema::mainDatabaseId,
                                       ProjectSchema::storesCollectionId, jsonString(store, "$id"), {});
    const qint64 next = lastNumber(current, *known) + 1;
    storeCounter(documents, current, counter, next);
    return next;
}

} // namespace back_office

void registerNumberActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents)
{
    const QString backOffice = QLatin1String(functions::kBackOfficeId);
    using Action = Json (*)(const FunctionRequest &, DocumentsService &, const Json &);
    const std::pair<const char *, Action> actions[] = {{"reserveNumber", reserveNumber},
                                                       {"releaseNumber", releaseNumber}};
    for (const auto &entry : actions) {
        // Copied out of the local array because the lambda outlives it.
        const Action action = entry.second;
        registry.addAction(
            backOffice, QLatin1String(entry.first),
            back_office::answering([&store, &documents, action](const FunctionRequest &request, const Json &body) {
                // The store is looked up twice: here to learn whose turn to take, and again in the
                // action once the turn is held, so the action's counter is read under it.
                return store.transaction([&] {
                    back_office::shopTurn(store,
                                          back_office::databaseOf(back_office::callersStore(request, documents, body)));
                    return action(request, documents, body);
                });
            }));
    }
}

} // namespace corvalind::server
