#include "server/storage/sqlite_condition.h"

#include <QStringList>

namespace corvalind::server {

namespace {

QString comparisonOperator(Condition::Comparison comparison)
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
        return QStringLiteral(" IS ");
    }
    return {};
}

// Writes conditions as SQL text, collecting their values in placeholder order.
class SqliteConditionWriter
{
public:
    explicit SqliteConditionWriter(std::vector<SqlValue> &parameters)
        : m_parameters(parameters)
    { }

    QString joined(const std::vector<Condition> &parts, const QString &joiner)
    {
        QStringList texts;
        for (const Condition &part : parts)
            texts.append(text(part));
        return texts.join(joiner);
    }

    QString text(const Condition &condition)
    {
        using Kind = Condition::Kind;
        const QString column = sqliteName(condition.column());
        switch (condition.kind()) {
        case Kind::Always:
            return QStringLiteral("1");
        case Kind::Never:
            return QStringLiteral("0");
        case Kind::IsNull:
            return column + QStringLiteral(" IS NULL");
        case Kind::IsNotNull:
            return column + QStringLiteral(" IS NOT NULL");
        case Kind::Compare:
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
            return affix(QStringLiteral("(substr(%1, 1, length(%2)) = %3)"), column, condition.values().front());
        case Kind::EndsWith:
            return affix(QStringLiteral("(substr(%1, -length(%2)) = %3)"), column, condition.values().front());
        case Kind::ContainsText:
            return QStringLiteral("instr(%1, %2) > 0").arg(column, bind(condition.values().front()));
        case Kind::HasElement:
            return QStringLiteral("EXISTS (SELECT 1 FROM json_each(%1) WHERE value IN (%2))")
                .arg(column, bindAll(condition.values()));
        case Kind::Search:
            return QStringLiteral("fulltext_match(%1, %2)").arg(column, bind(condition.values().front()));
        case Kind::And:
            return group(condition.parts(), QStringLiteral(" AND "), QStringLiteral("1"));
        case Kind::Or:
            return group(condition.parts(), QStringLiteral(" OR "), QStringLiteral("0"));
        case Kind::Not:
            return QStringLiteral("NOT (%1)").arg(text(condition.parts().front()));
        }
        return {};
    }

private:
    // An empty group is what its operator starts from: true for AND, false for OR.
    QString group(const std::vector<Condition> &parts, const QString &joiner, const QString &empty)
    {
        return parts.empty() ? empty : u'(' + joined(parts, joiner) + u')';
    }

    // The part of the column as long as the value, compared with it: the value is bound twice.
    QString affix(const QString &form, const QString &column, const SqlValue &value)
    {
        const QString length = bind(value);
        const QString compared = bind(value);
        return form.arg(column, length, compared);
    }

    QString bind(const SqlValue &value)
    {
        m_parameters.push_back(value);
        return QStringLiteral("?");
    }

    QString bindAll(const std::vector<SqlValue> &values)
    {
        QStringList placeholders;
        for (const SqlValue &value : values)
            placeholders.append(bind(value));
        return placeholders.join(QStringLiteral(", "));
    }

    std::vector<SqlValue> &m_parameters;
};

} // namespace

SqliteCondition renderSqlite(const Condition &condition)
{
    SqliteCondition sql;
    if (condition.isAlways())
        return sql;
    SqliteConditionWriter writer(sql.parameters);
    sql.where = condition.kind() == Condition::Kind::And ? writer.joined(condition.parts(), QStringLiteral(" AND "))
                                                         : writer.text(condition);
    return sql;
}

QString sqliteOrder(const std::vector<OrderKey> &order)
{
    QStringList keys;
    for (const OrderKey &key : order)
        keys.append(sqliteName(key.column) + (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    return keys.join(QStringLiteral(", "));
}

QString sqliteName(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

} // namespace corvalind::server
