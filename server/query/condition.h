#pragma once

#include "server/storage/sqlite.h"

#include <QString>

#include <string>
#include <vector>

namespace corvalind::server {

// Which rows of a document table a read keeps, in no SQL dialect: the store renders it into its own SQL. The
// columns it names are stored columns picked by the server (from keys resolved against the schema, or the
// store's own ones), never a request's text; every value stays a value, bound when the store runs it.
class Condition
{
public:
    enum class Kind {
        Always, // every row
        Never, // no row: a list of allowed values that is empty
        IsNull,
        IsNotNull,
        Compare, // the column against one value
        Between, // low <= column <= high
        In, // the column equals one of the values
        StartsWith,
        EndsWith,
        ContainsText, // the column's text holds the value somewhere
        HasElement, // the column's array holds one of the values
        Search, // the column's text matches a fulltext query (encodeFulltext's form)
        And,
        Or,
        Not,
    };
    enum class Comparison {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Same, // equal, where null is the same as null
    };

    Condition() = default; // always

    static Condition always() { return {}; }
    static Condition never() { return Condition(Kind::Never); }
    static Condition isNull(QString column);
    static Condition isNotNull(QString column);
    static Condition compare(QString column, Comparison comparison, SqlValue value);
    static Condition equal(QString column, SqlValue value);
    static Condition between(QString column, SqlValue low, SqlValue high);
    // Never when there are no values.
    static Condition in(QString column, std::vector<SqlValue> values);
    static Condition startsWith(QString column, SqlValue prefix);
    static Condition endsWith(QString column, SqlValue suffix);
    static Condition containsText(QString column, SqlValue needle);
    // Never when there are no values.
    static Condition hasElement(QString column, std::vector<SqlValue> values);
    static Condition search(QString column, QString encodedQuery);
    // Both keep their parts as given, also a single one: the store's SQL brackets each nested group.
    static Condition allOf(std::vector<Condition> parts);
    static Condition anyOf(std::vector<Condition> parts);
    static Condition negation(Condition part);

    // This condition and `part` both: appended to the parts when this is already a conjunction.
    void conjoin(Condition part);

    Kind kind() const { return m_kind; }
    Comparison comparison() const { return m_comparison; }
    const QString &column() const { return m_column; }
    const std::vector<SqlValue> &values() const { return m_values; }
    const std::vector<Condition> &parts() const { return m_parts; }
    // Whether the condition keeps every row without looking at it (no condition at all).
    bool isAlways() const;

    // Everything but the values: the kinds, comparisons and columns of the tree and how many values each part
    // has, appended as text. Conditions of one shape differ in their values alone, so a store that writes no
    // value into its SQL says them with the same text.
    void appendShape(std::string &out) const;
    // The values of the tree in its order: a part's own values, then those of its parts.
    void collectValues(std::vector<const SqlValue *> &out) const;
    // The same shape with each value replaced by its position in collectValues()'s order (an integer).
    Condition numbered() const;

private:
    explicit Condition(Kind kind, QString column = {}, std::vector<SqlValue> values = {});
    Condition numbered(qint64 &next) const;

    Kind m_kind = Kind::Always;
    Comparison m_comparison = Comparison::Equal;
    QString m_column;
    std::vector<SqlValue> m_values;
    std::vector<Condition> m_parts;
};

} // namespace corvalind::server
