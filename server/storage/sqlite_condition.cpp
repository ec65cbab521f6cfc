/*
 * Turns a Condition into SQLite text with a placeholder for each value, and the list of values to
 * bind in placeholder order. The class below supplies SQLite's spelling to the shared
 * ConditionText rendering. A shape is the same text with positions in place of values, so one text
 * can serve many conditions of equal structure: appendSlotValues() then fetches the values of
 * each.
 */
#include "server/storage/sqlite_condition.h"

#include <QStringList>

namespace corvalind::server {

namespace {

// SQLite's placeholders, truth values and text and array matches.
class SqliteConditionText final : public ConditionText
{
protected:
    QString name(const QString &column) const override { return sqliteName(column); }
    // A plain ? takes the next parameter in line, so the index is not needed, but values must be
    // bound in the order their placeholders stand in the text.
    QString placeholder(std::size_t) const override { return QStringLiteral("?"); }
    QString truth(bool value) const override { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    // With IS, two nulls are equal and the result is never null, unlike with =.
    QString sameOperator() const override { return QStringLiteral(" IS "); }

    QString match(const Condition &condition, const QString &column) override
    {
        using Kind = Condition::Kind;
        switch (condition.kind()) {
        case Kind::StartsWith:
            // For the value "rep" the first 3 characters of "report" are compared with it. Unlike
            // in LIKE, % and _ in the value are ordinary characters.
            return affix(QStringLiteral("(substr(%1, 1, length(%2)) = %3)"), column, condition.values().front());
        case Kind::EndsWith:
            // A negative start counts from the end: for "ort" it is -3, which takes "ort" from
            // "report".
            return affix(QStringLiteral("(substr(%1, -length(%2)) = %3)"), column, condition.values().front());
        case Kind::ContainsText:
            return QStringLiteral("instr(%1, %2) > 0").arg(column, bind(condition.values().front()));
        case Kind::HasElement:
            // json_each() makes a row of each array element, and one equal to any of the values is
            // enough.
            return QStringLiteral("EXISTS (SELECT 1 FROM json_each(%1) WHERE value IN (%2))")
                .arg(column, bindAll(condition.values()));
        case Kind::Search:
            // Not a function SQLite brings along; the connection running the text must have it
            // registered.
            return QStringLiteral("fulltext_match(%1, %2)").arg(column, bind(condition.values().front()));
        default:
            return {};
        }
    }

private:
    // The part of the column as long as the value, compared with it: the value is bound twice.
    QString affix(const QString &form, const QString &column, const SqlValue &value)
    {
        const QString length = bind(value);
        const QString compared = bind(value);
        // One arg() call fills all three markers in a single pass, so a %2 within a column name is
        // not replaced in turn.
        return form.arg(column, length, compared);
    }
};

} // namespace

SqliteCondition renderSqlite(const Condition &condition) { return SqliteConditionText().render(condition); }

SqliteShape renderSqliteShape(const Condition &condition)
{
    // Each value is its own position, so the parameters of the rendered text say where each placeholder's
    // value stands.
    SqliteCondition numbered = renderSqlite(condition.numbered());
    SqliteShape shape{std::move(numbered.where), {}};
    shape.slots.reserve(numbered.parameters.size());
    for (const SqlValue &position : numbered.parameters)
        shape.slots.push_back(std::size_t(std::get<qint64>(position)));
    return shape;
}

// The slots must come from a condition of the same structure; at() throws for a position this one
// lacks. Values are added behind those already in `out`.
void appendSlotValues(std::vector<SqlValue> &out, const Condition &condition, const std::vector<std::size_t> &slots)
{
    std::vector<const SqlValue *> values;
    condition.collectValues(values);
    for (const std::size_t slot : slots)
        out.push_back(*values.at(slot));
}

// No keys give an empty text, with which the caller must leave out ORDER BY.
QString sqliteOrder(const std::vector<OrderKey> &order)
{
    QStringList keys;
    for (const OrderKey &key : order)
        keys.append(sqliteName(key.column) + (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    return keys.join(QStringLiteral(", "));
}

// Doubling inner quotes keeps the whole name one identifier: a"b becomes "a""b".
QString sqliteName(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

} // namespace corvalind::server
