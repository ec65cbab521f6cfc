/*
 * Turns a stored maintenance document into a Maintenance and back. Reading takes the required keys
 * first and leaves a next or last date it cannot read invalid; withDerivedDates then fills such
 * dates, so it runs last, when the start and the interval are known. Writing nests each history
 * entry as JSON text in an array and adds the store's id, which reading does not take back.
 */
#include "repositories/maintenance_repository/entities/maintenance_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

#include <cmath>
#include <limits>

namespace corvalind {

namespace {

// Gives no date for a missing key, for a value that is not text and for text that cannot be
// parsed, so a damaged optional date does not make the whole document unreadable.
std::optional<QDateTime> readableDate(const Json &json, std::string_view key)
{
    if (doc::isMissing(json, key))
        return std::nullopt;
    const Json &value = json.at(std::string(key));
    if (!value.is_string())
        return std::nullopt;
    return parseIsoDate(QString::fromStdString(value.get<std::string>()));
}

int readInterval(const Json &json)
{
    const double days = doc::requireNumber(json, "repeatTime");
    // Converting a double beyond the range of int is undefined in C++, so such values, infinities
    // and NaN are refused first. The limits lie one beyond each end because the fraction is cut
    // off afterwards: 2147483647.5 passes and becomes 2147483647, 2147483648 is refused.
    if (!std::isfinite(days) || days >= double(std::numeric_limits<int>::max()) + 1.0 ||
        days <= double(std::numeric_limits<int>::min()) - 1.0)
        throw DocumentError("Wartungsintervall außerhalb des gültigen Bereichs");
    // Cuts toward zero: 30.7 becomes 30 and 0.9 becomes 0. A zero is not refused here;
    // withDerivedDates then uses the start for unset dates.
    return int(std::trunc(days));
}

} // namespace

Maintenance MaintenanceEntity::fromJson(const Json &json)
{
    Maintenance m;
    m.customerID = doc::requireString(json, "CustomerID");
    m.deviceID = doc::requireString(json, "deviceID");
    m.customerSummary = doc::stringOr(json, "customerSummary", {});
    m.deviceSummary = doc::stringOr(json, "deviceSummary", {});
    m.imei = doc::requireString(json, "imei");
    m.start = doc::requireDate(json, "start");
    m.repeatTime = readInterval(json);
    // An invalid QDateTime is the mark for "not set" that withDerivedDates looks for.
    m.nextMaintenance = readableDate(json, "nextMaintenanceDate").value_or(QDateTime());
    m.lastMaintenance = readableDate(json, "lastMaintenanceDate").value_or(QDateTime());
    m.notifyCustomer = doc::boolOr(json, "notifyCustomer", false);
    for (const QString &text : doc::requireTextList(json, "history"))
        m.history << MaintenanceHistory::fromJson(doc::decodeNested(text, "history"));
    m.id = doc::requireString(json, "$id");
    return m.withDerivedDates();
}

Json MaintenanceEntity::toJson(const Maintenance &m, const QString &storeId)
{
    Json history = Json::array();
    for (const MaintenanceHistory &entry : m.history)
        history.push_back(dumpJson(entry.toJson()).toStdString());

    Json json = Json::object();
    // The namespace is spelled out because the plain name would find this struct's own toJson,
    // which hides the free function.
    json["CustomerID"] = corvalind::toJson(m.customerID);
    json["deviceID"] = corvalind::toJson(m.deviceID);
    json["customerSummary"] = corvalind::toJson(m.customerSummary);
    json["deviceSummary"] = corvalind::toJson(m.deviceSummary);
    json["imei"] = corvalind::toJson(m.imei);
    json["start"] = corvalind::toJson(toIsoStringUtc(m.start));
    json["nextMaintenanceDate"] = corvalind::toJson(toIsoStringUtc(m.nextMaintenance));
    json["lastMaintenanceDate"] = corvalind::toJson(toIsoStringUtc(m.lastMaintenance));
    json["repeatTime"] = double(m.repeatTime);
    json["notifyCustomer"] = m.notifyCustomer;
    json["history"] = history;
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

} // namespace corvalind
