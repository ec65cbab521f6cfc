/*
 * Builds each query as a small JSON object and returns its text. QueryValues first brings single
 * values and lists into one form, a JSON array; the helpers then choose which keys the object has,
 * and build() writes them. The logical operators go the other way first: nested() parses finished
 * texts back into objects to place them inside a new query.
 */
#include "appwrite/query.h"

namespace corvalind::appwrite {

QueryValues::QueryValues(const QString &value) { m_values.push_back(value.toStdString()); }
QueryValues::QueryValues(const QStringList &values)
    : m_values(toJson(values))
{ }
QueryValues::QueryValues(int value) { m_values.push_back(value); }
QueryValues::QueryValues(qint64 value) { m_values.push_back(value); }
QueryValues::QueryValues(double value) { m_values.push_back(value); }
QueryValues::QueryValues(bool value) { m_values.push_back(value); }
QueryValues::QueryValues(const Json &value)
{
    // 5 becomes [5], while [1, 2] stays [1, 2] and is not wrapped into [[1, 2]]. Null counts as a
    // single value and gives [null].
    if (value.is_array())
        m_values = value;
    else
        m_values.push_back(value);
}

namespace {

// A null pointer leaves its key out. That differs from an empty list, which is still written as
// "values": []. limit(25), for example, has no attribute and gives {"method": "limit", "values":
// [25]}.
QString build(const char *method, const QString *attribute, const Json *values)
{
    Json query = Json::object();
    query["method"] = method;
    if (attribute)
        query["attribute"] = attribute->toStdString();
    if (values)
        query["values"] = *values;
    return dumpJsonString(query);
}

QString withValues(const char *method, const QString &attribute, const QueryValues &values)
{
    return build(method, &attribute, &values.json());
}

QString attributeOnly(const char *method, const QString &attribute) { return build(method, &attribute, nullptr); }

QString valuesOnly(const char *method, const Json &values) { return build(method, nullptr, &values); }

QString nested(const char *method, const QStringList &queries)
{
    Json values = Json::array();
    // Pushing the text itself would embed a quoted string instead of an object. A sub-query that
    // is not JSON throws here.
    for (const QString &query : queries)
        values.push_back(Query::toObject(query));
    return valuesOnly(method, values);
}

} // namespace

QString Query::equal(const QString &attribute, const QueryValues &values)
{
    return withValues("equal", attribute, values);
}

QString Query::notEqual(const QString &attribute, const QueryValues &value)
{
    return withValues("notEqual", attribute, value);
}

QString Query::contains(const QString &attribute, const QueryValues &values)
{
    return withValues("contains", attribute, values);
}

QString Query::isNull(const QString &attribute) { return attributeOnly("isNull", attribute); }
QString Query::isNotNull(const QString &attribute) { return attributeOnly("isNotNull", attribute); }

QString Query::between(const QString &attribute, const QueryValues &start, const QueryValues &end)
{
    // Both bounds are already lists, so the end is appended element by element: 10 and 20 give
    // [10, 20], not [10, [20]]. Each bound should hold one value, as longer lists would simply run
    // together.
    Json values = start.json();
    for (const Json &value : end.json())
        values.push_back(value);
    return build("between", &attribute, &values);
}

QString Query::select(const QStringList &attributes) { return valuesOnly("select", toJson(attributes)); }
QString Query::orderAsc(const QString &attribute) { return attributeOnly("orderAsc", attribute); }
QString Query::orderDesc(const QString &attribute) { return attributeOnly("orderDesc", attribute); }
QString Query::limit(int count) { return valuesOnly("limit", Json::array({count})); }
QString Query::offset(int count) { return valuesOnly("offset", Json::array({count})); }
QString Query::cursorAfter(const QString &documentId)
{
    return valuesOnly("cursorAfter", Json::array({documentId.toStdString()}));
}
QString Query::cursorBefore(const QString &documentId)
{
    return valuesOnly("cursorBefore", Json::array({documentId.toStdString()}));
}
QString Query::and_(const QStringList &queries) { return nested("and", queries); }
QString Query::or_(const QStringList &queries) { return nested("or", queries); }

// The way back from build(): nested() uses it to embed sub-queries, and paged reads use it to
// recognise a select.
Json Query::toObject(const QString &query) { return parseJson(query); }

} // namespace corvalind::appwrite
