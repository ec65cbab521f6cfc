#include "repositories/store_repository/number_counters.h"

#include "repositories/common/conditional_update.h"
#include "repositories/store_repository/store_ids.h"

namespace corvalind {

QString numberCounterKey(NumberCounter counter)
{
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

QCoro::Task<qint64> reserveNextNumber(ScopePtr scope, NumberCounter counter)
{
    const std::string key = numberCounterKey(counter).toStdString();
    const qint64 fallback = numberCounterDefault(counter);
    qint64 reserved = 0;
    const DocumentChange take = [&](const Json &store) {
        reserved = jsonInt(store, key, fallback) + 1;
        Json data = Json::object();
        data[key] = reserved;
        return data;
    };
    co_await updateDocumentConditionally(scope, store_ids::mainDatabase(), store_ids::storesCollection(),
                                         scope->storeId(), take);
    co_return reserved;
}

QCoro::Task<bool> releaseReservedNumber(ScopePtr scope, NumberCounter counter, qint64 number)
{
    const std::string key = numberCounterKey(counter).toStdString();
    const qint64 fallback = numberCounterDefault(counter);
    bool givenBack = false;
    const DocumentChange giveBack = [&](const Json &store) {
        Json data = Json::object();
        givenBack = jsonInt(store, key, fallback) == number;
        if (givenBack)
            data[key] = number - 1;
        return data;
    };
    co_await updateDocumentConditionally(scope, store_ids::mainDatabase(), store_ids::storesCollection(),
                                         scope->storeId(), giveBack);
    co_return givenBack;
}

} // namespace corvalind
