#pragma once

#include "core/utils/json.h"

#include <map>
#include <string>
#include <string_view>

namespace corvalind::server {

// The highest record numbers a restore brings, per number counter of the store document ("jobNumber",
// "invoiceNumber", "customerNumber", "deliveryNumber" for suppliers). The counters hold the last number given:
// raising them to the restored ones keeps the next new job, invoice or customer from taking a number the shop
// already holds.
class RestoredNumbers
{
public:
    // Notes the numbers of a family's records before they are written; other families hold none.
    void see(std::string_view family, const Json &records);
    // Takes in the numbers another saw (of records read apart from these).
    void add(const RestoredNumbers &other);
    // The counters to set on the store document: only those the restored numbers pass, never one lowered (a
    // counter the store lacks counts from where a new shop starts).
    Json raisedCounters(const Json &store) const;

private:
    void note(const char *counter, const Json &number);

    std::map<std::string, qint64> m_highest;
};

} // namespace corvalind::server
