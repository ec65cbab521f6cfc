/*
 * Turns stored JSON documents into typed values and throws DocumentError, naming the key, when a
 * value does not fit. Lookups by key pass through present, which folds an absent key and a null
 * into one case; the require, optional and fallback readers differ in what they make of that case.
 * The type checks sit in one converter per type, so the readers of a type accept the same values.
 * No state is kept between calls, so they need no order.
 */
#include "repositories/common/document_reader.h"

#include "core/utils/iso_date.h"

namespace corvalind::doc {

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString keyName(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

[[noreturn]] void fail(std::string_view key, const char *problem)
{
    throw DocumentError(
        QStringLiteral("Dokumentfeld \"%1\": %2").arg(keyName(key), QString::fromUtf8(problem)).toStdString());
}

// Gives a pointer into the caller's object, valid as long as that object lives unchanged. Anything
// but an object throws, so even the optional readers fail on a list or a plain text.
const Json *present(const Json &object, std::string_view key)
{
    if (!object.is_object())
        throw DocumentError("Dokument ist kein JSON-Objekt");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString stringOf(const Json &value, std::string_view key)
{
    if (!value.is_string())
        fail(key, "kein Text");
    return QString::fromStdString(value.get<std::string>());
}

// A number written with a fraction is refused even when it is whole: 12 passes, 12.0 does not.
qint64 intOf(const Json &value, std::string_view key)
{
    if (!value.is_number_integer())
        fail(key, "keine ganze Zahl");
    return value.get<qint64>();
}

// Integers count as numbers here, so 12 reads as 12.0.
double numberOf(const Json &value, std::string_view key)
{
    if (!value.is_number())
        fail(key, "keine Zahl");
    return value.get<double>();
}

bool boolOf(const Json &value, std::string_view key)
{
    if (!value.is_boolean())
        fail(key, "kein Wahrheitswert");
    return value.get<bool>();
}

// Only the list itself is checked, so its elements may be of mixed kinds: [1, "a", null] gives
// "1", "a" and "null".
QStringList textListOf(const Json &value, std::string_view key)
{
    if (!value.is_array())
        fail(key, "keine Liste");
    QStringList list;
    for (const Json &element : value)
        list.append(textForm(element));
    return list;
}

QDateTime dateOf(const Json &value, std::string_view key)
{
    const auto parsed = parseIsoDate(stringOf(value, key));
    if (!parsed)
        fail(key, "kein ISO-8601-Datum");
    return *parsed;
}

} // namespace

// The reference points into the given object, so it must not outlive that object; a temporary will
// not do when the result is kept.
const Json &require(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    if (!value)
        fail(key, "fehlt");
    return *value;
}

bool isMissing(const Json &object, std::string_view key) { return present(object, key) == nullptr; }

const Json &requireArray(const Json &object, std::string_view key)
{
    const Json &value = require(object, key);
    if (!value.is_array())
        fail(key, "keine Liste");
    return value;
}

QString requireString(const Json &object, std::string_view key) { return stringOf(require(object, key), key); }

std::optional<QString> optionalString(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    return value ? std::optional(stringOf(*value, key)) : std::nullopt;
}

// The fallback stands in for a missing value alone: a present empty text stays empty, and a value
// of another type still throws.
QString stringOr(const Json &object, std::string_view key, const QString &fallback)
{
    return optionalString(object, key).value_or(fallback);
}

qint64 requireInt(const Json &object, std::string_view key) { return intOf(require(object, key), key); }

std::optional<qint64> optionalInt(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    return value ? std::optional(intOf(*value, key)) : std::nullopt;
}

qint64 intOr(const Json &object, std::string_view key, qint64 fallback)
{
    return optionalInt(object, key).value_or(fallback);
}

double requireNumber(const Json &object, std::string_view key) { return numberOf(require(object, key), key); }

std::optional<double> optionalNumber(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    return value ? std::optional(numberOf(*value, key)) : std::nullopt;
}

double numberOr(const Json &object, std::string_view key, double fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

bool requireBool(const Json &object, std::string_view key) { return boolOf(require(object, key), key); }

std::optional<bool> optionalBool(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    return value ? std::optional(boolOf(*value, key)) : std::nullopt;
}

bool boolOr(const Json &object, std::string_view key, bool fallback)
{
    return optionalBool(object, key).value_or(fallback);
}

QStringList requireTextList(const Json &object, std::string_view key) { return textListOf(require(object, key), key); }

QStringList textListOr(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    return value ? textListOf(*value, key) : QStringList{};
}

QDateTime requireDate(const Json &object, std::string_view key) { return dateOf(require(object, key), key); }

// A present date that does not parse throws instead of giving the fallback.
QDateTime dateOr(const Json &object, std::string_view key, const QDateTime &fallback)
{
    const Json *value = present(object, key);
    return value ? dateOf(*value, key) : fallback;
}

QString textForm(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return dumpJsonString(value);
}

// The name in `what` takes the place of the key in the error message.
Json decodeNested(const QString &text, std::string_view what)
{
    auto decoded = tryParseJson(text.toUtf8());
    if (!decoded)
        fail(what, "enthält kein gültiges JSON");
    return std::move(*decoded);
}

Json decodeNestedOrMap(const Json &element, std::string_view what)
{
    if (element.is_string())
        return decodeNested(QString::fromStdString(element.get<std::string>()), what);
    if (!element.is_object())
        fail(what, "weder JSON-Text noch Objekt");
    return element;
}

// Fixed in UTC, so it is the same instant whatever the device's time zone.
QDateTime legacyDocumentTime() { return QDateTime(QDate(2023, 7, 16), QTime(10, 30), Qt::UTC); }

// An empty value is written as an explicit null, which the optional readers take as missing, so it
// reads back as empty.
Json optionalToJson(const std::optional<QString> &value) { return value ? toJson(*value) : Json(nullptr); }
Json optionalToJson(const std::optional<qint64> &value) { return value ? Json(*value) : Json(nullptr); }
Json optionalToJson(const std::optional<double> &value) { return value ? Json(*value) : Json(nullptr); }
Json optionalToJson(const std::optional<bool> &value) { return value ? Json(*value) : Json(nullptr); }

} // namespace corvalind::doc
