/*
 * Writes and parses JSON text and reads single fields from objects. The field readers go through
 * field(), which treats a missing key, a null and a value that is not an object alike, and then
 * check the type themselves; a type they do not accept gives the fallback rather than an
 * exception.
 */
#include "core/utils/json.h"

#include <stdexcept>

namespace corvalind {

QByteArray dumpJson(const Json &value)
{
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpJsonString(const Json &value) { return QString::fromUtf8(dumpJson(value)); }

Json parseJson(QByteArrayView text)
{
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &error) {
        // Callers need not know the library's own exception type.
        throw std::invalid_argument(error.what());
    }
}

// The temporary UTF-8 bytes live until the call returns, so the view stays valid while parsing.
Json parseJson(const QString &text) { return parseJson(QByteArrayView(text.toUtf8())); }

std::optional<Json> tryParseJson(QByteArrayView text)
{
    // With exceptions switched off, bad input comes back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

Json toJson(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &item : list)
        array.push_back(item.toStdString());
    return array;
}

namespace {
// The pointer leads into the object and is valid only while that object lives unchanged.
const Json *field(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

QString jsonString(const Json &object, std::string_view key, const QString &fallback)
{
    return jsonOptionalString(object, key).value_or(fallback);
}

std::optional<QString> jsonOptionalString(const Json &object, std::string_view key)
{
    const Json *value = field(object, key);
    if (!value)
        return std::nullopt;
    // A string is returned without quotes; other values come as JSON text, so 5 gives "5" and true
    // gives "true".
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromUtf8(dumpJson(*value));
}

qint64 jsonInt(const Json &object, std::string_view key, qint64 fallback)
{
    const Json *value = field(object, key);
    if (!value || !value->is_number())
        return fallback;
    // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (value->is_number_float())
        return qint64(value->get<double>());
    return value->get<qint64>();
}

double jsonDouble(const Json &object, std::string_view key, double fallback)
{
    const Json *value = field(object, key);
    if (!value || !value->is_number())
        return fallback;
    return value->get<double>();
}

bool jsonBool(const Json &object, std::string_view key, bool fallback)
{
    // Numbers and texts are not converted: 1 or "true" gives the fallback.
    const Json *value = field(object, key);
    if (!value || !value->is_boolean())
        return fallback;
    return value->get<bool>();
}

QStringList jsonStringList(const Json &object, std::string_view key)
{
    QStringList list;
    const Json *value = field(object, key);
    if (!value || !value->is_array())
        return list;
    for (const Json &item : *value) {
        // Items that are not strings are skipped, so positions may differ from the array's.
        if (item.is_string())
            list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

} // namespace corvalind
