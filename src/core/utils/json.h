#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>

namespace corvalind {

// Every JSON that is stored, sent or compared keeps the insertion order of its keys:
// stored documents are matched as text (the embedded fault text), so a sorted map would break them.
using Json = nlohmann::ordered_json;

// Compact text, UTF-8 kept raw (not \u-escaped), keys in insertion order.
QByteArray dumpJson(const Json &value);
QString dumpJsonString(const Json &value);

// Throws std::invalid_argument with a readable text when the input is not JSON.
Json parseJson(QByteArrayView text);
inline Json parseJson(const QByteArray &text) { return parseJson(QByteArrayView(text)); }
Json parseJson(const QString &text);
// std::nullopt when the input is not JSON.
std::optional<Json> tryParseJson(QByteArrayView text);
inline std::optional<Json> tryParseJson(const QByteArray &text) { return tryParseJson(QByteArrayView(text)); }

inline Json toJson(const QString &text) { return Json(text.toStdString()); }
inline QString toQString(const std::string &text) { return QString::fromStdString(text); }
Json toJson(const QStringList &list);

// Lenient readers for document fields: a missing key or null gives the fallback.
QString jsonString(const Json &object, std::string_view key, const QString &fallback = {});
std::optional<QString> jsonOptionalString(const Json &object, std::string_view key);
qint64 jsonInt(const Json &object, std::string_view key, qint64 fallback = 0);
double jsonDouble(const Json &object, std::string_view key, double fallback = 0.0);
bool jsonBool(const Json &object, std::string_view key, bool fallback = false);
QStringList jsonStringList(const Json &object, std::string_view key);

} // namespace corvalind
