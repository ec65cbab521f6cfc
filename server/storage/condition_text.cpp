/*
 * Walks a condition tree depth first and writes it as SQL text. Each value joins the parameter
 * list at the moment its placeholder is made, so text and values share one order. render() points
 * m_parameters at the result's list for the length of the walk; bind(), and with it a dialect's
 * match(), needs that pointer set.
 */
#include "server/storage/condition_text.h"

#include <QStringList>

namespace corvalind::server {

SqlCondition ConditionText::render(const Condition &condition)
{
    SqlCondition sql;
    if (condition.isAlways())
        return sql;
    m_parameters = &sql.parameters;
    // An outermost And without parts joins to an empty text, which keeps every row too.
    sql.where = condition.kind() == Condition::Kind::And ? joined(condition.parts(), QStringLiteral(" AND "))
                                                         : text(condition);
    m_parameters = nullptr;
    return sql;
}

QString ConditionText::bind(SqlValue value)
{
    m_parameters->push_back(std::move(value));
    // The size after the push is the value's 1-based number: the first value bound gets 1.
    return placeholder(m_parameters->size());
}

QString ConditionText::bindAll(const std::vector<SqlValue> &values)
{
    QStringList placeholders;
    // Bound in list order: three values after one already bound get the numbers 2, 3 and 4.
    for (const SqlValue &value : values)
        placeholders.append(bind(value));
    return placeholders.join(QStringLiteral(", "));
}

QString ConditionText::text(const Condition &condition)
{
    using Kind = Condition::Kind;
    const QString column = name(condition.column());
    switch (condition.kind()) {
    case Kind::Always:
        return truth(true);
    case Kind::Never:
        return truth(false);
    case Kind::IsNull:
        return column + QStringLiteral(" IS NULL");
    case Kind::IsNotNull:
        return column + QStringLiteral(" IS NOT NULL");
    case Kind::Compare:
        // Needs at least one value, as front() of an empty list is undefined.
        return column + comparisonOperator(condition.comparison()) + bind(condition.values().front());
    case Kind::Between: {
        // Bound one after the other: the order of a call's arguments is unspecified.
        const QString low = bind(condition.values().at(0));
        const QString high = bind(condition.values().at(1));
        return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(column, low, high);
    }
    case Kind::In:
        return QStringLiteral("%1 IN (%2)").arg(column, bindAll(condition.values()));
    case Kind::StartsWith:
    case Kind::EndsWith:
    case Kind::ContainsText:
    case Kind::HasElement:
    case Kind::Search:
        return match(condition, column);
    case Kind::And:
        return group(condition.parts(), QStringLiteral(" AND "), true);
    case Kind::Or:
        return group(condition.parts(), QStringLiteral(" OR "), false);
    case Kind::Not:
        // The brackets make NOT cover the whole part, since a plain comparison brings none of its
        // own.
        return QStringLiteral("NOT (%1)").arg(text(condition.parts().front()));
    }
    return {};
}

QString ConditionText::joined(const std::vector<Condition> &parts, const QString &joiner)
{
    QStringList texts;
    for (const Condition &part : parts)
        texts.append(text(part));
    return texts.join(joiner);
}

QString ConditionText::group(const std::vector<Condition> &parts, const QString &joiner, bool empty)
{
    // Brackets keep a nested joiner apart from the outer one: And(a, Or(b, c)) renders as a AND (b
    // OR c). Without parts there would be only "()", which is no SQL condition.
    return parts.empty() ? truth(empty) : u'(' + joined(parts, joiner) + u')';
}

QString ConditionText::comparisonOperator(Condition::Comparison comparison) const
{
    using Comparison = Condition::Comparison;
    switch (comparison) {
    case Comparison::Equal:
        return QStringLiteral(" = ");
    case Comparison::NotEqual:
        return QStringLiteral(" != ");
    case Comparison::Less:
        return QStringLiteral(" < ");
    case Comparison::LessOrEqual:
        return QStringLiteral(" <= ");
    case Comparison::Greater:
        return QStringLiteral(" > ");
    case Comparison::GreaterOrEqual:
        return QStringLiteral(" >= ");
    case Comparison::Same:
        return sameOperator();
    }
    return {};
}

} // namespace corvalind::server
