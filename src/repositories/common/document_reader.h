#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace corvalind {

// A stored document that cannot be read as its record: a required key is missing or null, a value has
// another type, or a nested JSON text is no JSON. Callers decide whether that fails an operation or
// only drops one realtime message.
class DocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Strict readers for stored documents. "Missing" means absent or null; a present value of another
// type always fails, so a corrupted document is never read as something it is not.
namespace doc {

const Json &require(const Json &object, std::string_view key);
bool isMissing(const Json &object, std::string_view key);
const Json &requireArray(const Json &object, std::string_view key);

QString requireString(const Json &object, std::string_view key);
std::optional<QString> optionalString(const Json &object, std::string_view key);
QString stringOr(const Json &object, std::string_view key, const QString &fallback);

qint64 requireInt(const Json &object, std::string_view key);
std::optional<qint64> optionalInt(const Json &object, std::string_view key);
qint64 intOr(const Json &object, std::string_view key, qint64 fallback);

// Any JSON number, taken as a real.
double requireNumber(const Json &object, std::string_view key);
std::optional<double> optionalNumber(const Json &object, std::string_view key);
double numberOr(const Json &object, std::string_view key, double fallback);

bool requireBool(const Json &object, std::string_view key);
std::optional<bool> optionalBool(const Json &object, std::string_view key);
bool boolOr(const Json &object, std::string_view key, bool fallback);

// Required list; each element turned into its text form.
QStringList requireTextList(const Json &object, std::string_view key);
// Absent or null gives an empty list.
QStringList textListOr(const Json &object, std::string_view key);

QDateTime requireDate(const Json &object, std::string_view key);
QDateTime dateOr(const Json &object, std::string_view key, const QDateTime &fallback);

// The plain text form of a value: a text as it is, null as "null", anything else as compact JSON
// (12, 12.5, true).
QString textForm(const Json &value);

// A JSON text nested inside a document, decoded; fails with DocumentError when it is no JSON.
Json decodeNested(const QString &text, std::string_view what);
// An element that is either a nested JSON text or an already decoded map.
Json decodeNestedOrMap(const Json &element, std::string_view what);

// The time that documents without their own times read as.
QDateTime legacyDocumentTime();

Json optionalToJson(const std::optional<QString> &value);
Json optionalToJson(const std::optional<qint64> &value);
Json optionalToJson(const std::optional<double> &value);
Json optionalToJson(const std::optional<bool> &value);

// The keys the server adds to every stored document, read into a record with `id`, `updatedAt`, `createdAt`.
template <typename Record>
void readSystemKeys(const Json &object, Record &record)
{
    record.id = requireString(object, "$id");
    record.updatedAt = requireDate(object, "$updatedAt");
    record.createdAt = requireDate(object, "$createdAt");
}

} // namespace doc
} // namespace corvalind
