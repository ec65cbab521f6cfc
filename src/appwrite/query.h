#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

namespace corvalind::appwrite {

// One or more values of a query; a single value becomes a list of one.
class QueryValues
{
public:
    QueryValues(const QString &value);
    QueryValues(const QStringList &values);
    QueryValues(int value);
    QueryValues(qint64 value);
    QueryValues(double value);
    QueryValues(bool value);
    // A JSON array is taken as the list of values, anything else as one value.
    QueryValues(const Json &value);

    const Json &json() const { return m_values; }

private:
    Json m_values = Json::array();
};

// Builds query texts as the backend expects them: the JSON text of
// {"method", "attribute", "values"} with attribute and values left out where a method has none.
class Query
{
public:
    static QString equal(const QString &attribute, const QueryValues &values);
    static QString notEqual(const QString &attribute, const QueryValues &value);
    static QString contains(const QString &attribute, const QueryValues &values);
    static QString isNull(const QString &attribute);
    static QString isNotNull(const QString &attribute);
    static QString between(const QString &attribute, const QueryValues &start, const QueryValues &end);
    static QString select(const QStringList &attributes);
    static QString orderAsc(const QString &attribute);
    static QString orderDesc(const QString &attribute);
    static QString limit(int count);
    static QString offset(int count);
    // The page right after, or right before, this document in the list's order.
    static QString cursorAfter(const QString &documentId);
    static QString cursorBefore(const QString &documentId);
    // Sub-queries are query texts as built here; they travel as nested objects.
    static QString and_(const QStringList &queries);
    static QString or_(const QStringList &queries);

    // The object form of a query text; throws std::invalid_argument when it is not JSON.
    static Json toObject(const QString &query);
};

} // namespace corvalind::appwrite
