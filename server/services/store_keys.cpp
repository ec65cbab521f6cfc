/*
 * Holds two fixed tables about the store document's keys, those reserved for administrators and
 * the number counters, with lookups by exact, case-sensitive name.
 */
#include "server/services/store_keys.h"

#include <algorithm>
#include <cstring>

namespace corvalind::server::store_keys {

namespace {

constexpr const char *kAdministratorsKeys[] = {
    "customSMTP",     "enableExternalKiosk", "addCustomerPin", "forcePin",          "showPrices",     "jobNumber",
    "customerNumber", "deliveryNumber",      "invoiceNumber",  "lexOrganizationId", "userProfilePics"};

// Used when the key is missing, not when it is stored: a missing jobNumber counts as 120001.
constexpr Counter kCounters[] = {
    {"jobNumber", 120001}, {"customerNumber", 23001}, {"deliveryNumber", 70000}, {"invoiceNumber", 1200001}};

} // namespace

std::span<const char *const> administratorsKeys() { return kAdministratorsKeys; }

bool isAdministratorsKey(const char *key)
{
    return std::any_of(std::begin(kAdministratorsKeys), std::end(kAdministratorsKeys),
                       [key](const char *known) { return std::strcmp(known, key) == 0; });
}

std::optional<Counter> counterNamed(const QString &key)
{
    for (const Counter &counter : kCounters) {
        if (key == QLatin1String(counter.key))
            return counter;
    }
    // Keys that are not counters give no value, so callers must check before using the result.
    return std::nullopt;
}

} // namespace corvalind::server::store_keys
