#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// Reads the ISO-8601 forms met in stored documents: "2024-10-17T08:00:00.000Z", "…+02:00", "…+0200",
// "2024-10-17T08:00:00" (no zone: the clock's local zone), 0 to 9 fractional digits (kept to the
// microsecond as far as QDateTime allows, i.e. milliseconds), "T" or a blank between date and time,
// and a date alone ("2024-10-17", local midnight). std::nullopt for anything else.
std::optional<QDateTime> parseIsoDate(const QString &text);

// Writes a UTC instant as "yyyy-MM-ddTHH:mm:ss.zzzZ" and a local one without zone, both with
// milliseconds: the shape of the dates the application stores.
QString toIsoString(const QDateTime &value);
QString toIsoStringUtc(const QDateTime &value); // always "…Z"
QString toIsoStringLocal(const QDateTime &value); // always without zone, in the clock's local zone

// The backend's own timestamps: "2024-10-17T08:00:00.000+00:00".
QString toBackendTimestamp(const QDateTime &value);

} // namespace corvalind
