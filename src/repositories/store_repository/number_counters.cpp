/*
 * Asks the back office to reserve a record number or take it back, and names the counters
 * involved. Both calls send the shop id, an action and the counter's key, then wait for the
 * answer; the counter itself is not written here. Reserve first, then save the record, and release
 * only if that save failed.
 */
#include "repositories/store_repository/number_counters.h"

#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"

namespace corvalind {

QString numberCounterKey(NumberCounter counter)
{
    // No default label, so the compiler can warn when a new counter lacks a case.
    switch (counter) {
    case NumberCounter::customer:
        return QStringLiteral("customerNumber");
    case NumberCounter::supplier:
        return QStringLiteral("deliveryNumber");
    case NumberCounter::job:
        return QStringLiteral("jobNumber");
    case NumberCounter::invoice:
        return QStringLiteral("invoiceNumber");
    }
    return {};
}

// These numbers count as used already: after 23001 the next customer number is 23002.
qint64 numberCounterDefault(NumberCounter counter)
{
    switch (counter) {
    case NumberCounter::customer:
        return 23001;
    case NumberCounter::supplier:
        return 70000;
    case NumberCounter::job:
        return 120001;
    case NumberCounter::invoice:
        return 1200001;
    }
    return 0;
}

namespace {

Json counterBody(const ScopePtr &scope, const char *action, NumberCounter counter)
{
    Json body = Json::object();
    body["storeID"] = toJson(scope->storeId());
    body["action"] = action;
    body["counter"] = toJson(numberCounterKey(counter));
    return body;
}

} // namespace

QCoro::Task<qint64> reserveNextNumber(ScopePtr scope, NumberCounter counter)
{
    const Json answer = co_await runBackOffice(scope, counterBody(scope, "reserveNumber", counter));
    const Json &number = requireAnswerKey(answer, "number");
    // A text such as "23002" or a fraction is refused here, so no converted or cut-off number
    // reaches a record.
    if (!number.is_number_integer())
        throw UserMessage(QStringLiteral("Die vom Server vergebene Nummer ist keine ganze Zahl."));
    co_return number.get<qint64>();
}

QCoro::Task<bool> releaseReservedNumber(ScopePtr scope, NumberCounter counter, qint64 number)
{
    Json body = counterBody(scope, "releaseNumber", counter);
    body["number"] = number;
    const Json answer = co_await runBackOffice(scope, std::move(body));
    co_return jsonBool(answer, "released");
}

} // namespace corvalind
