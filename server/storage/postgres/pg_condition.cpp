#include "server/storage/postgres/pg_condition.h"

#include "server/storage/json_text.h"
#include "server/storage/sqlite_condition.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace corvalind::server {

namespace {

// PostgreSQL's NAMEDATALEN less its terminating NUL.
constexpr qsizetype kPgNameBytes = 63;

QString pgComparisonOperator(Condition::Comparison comparison)
{
    using Comparison = Condition::Comparison;
    switch (comparison) {
    case Comparison::Equal:
        return QStringLiteral(" = ");
    case Comparison::NotEqual:
        return QStringLiteral(" <> ");
    case Comparison::Less:
        return QStringLiteral(" < ");
    case Comparison::LessOrEqual:
        return QStringLiteral(" <= ");
    case Comparison::Greater:
        return QStringLiteral(" > ");
    case Comparison::GreaterOrEqual:
        return QStringLiteral(" >= ");
    case Comparison::Same:
        return QStringLiteral(" IS NOT DISTINCT FROM ");
    }
    return {};
}

// The text a pattern is made of; null stays null (LIKE null keeps no row, as SQLite's substr/instr forms do).
std::optional<QString> pgPatternText(const SqlValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    if (const auto *utf8 = std::get_if<std::string>(&value))
        return QString::fromStdString(*utf8);
    throw std::invalid_argument("a text pattern needs a text value");
}

// The value as a LIKE pattern that matches it literally, with `%` before and/or after.
SqlValue pgLikePattern(const SqlValue &value, bool anyBefore, bool anyAfter)
{
    const std::optional<QString> text = pgPatternText(value);
    if (!text)
        return {};
    QString pattern;
    pattern.reserve(text->size() + 2);
    if (anyBefore)
        pattern += u'%';
    for (const QChar character : *text) {
        if (character == u'\\' || character == u'%' || character == u'_')
            pattern += u'\\';
        pattern += character;
    }
    if (anyAfter)
        pattern += u'%';
    return pattern;
}

// A JSON array holding the one element, for containment in a jsonb array.
std::string pgElementArray(const SqlValue &value)
{
    std::string json = "[";
    if (std::holds_alternative<std::monostate>(value))
        json_text::appendNull(json);
    else if (const auto *integer = std::get_if<qint64>(&value))
        json_text::appendInteger(json, *integer);
    else if (const auto *real = std::get_if<double>(&value))
        json_text::appendReal(json, *real);
    else if (const auto *text = std::get_if<QString>(&value))
        json_text::appendString(json, text->toStdString());
    else if (const auto *utf8 = std::get_if<std::string>(&value))
        json_text::appendString(json, *utf8);
    else
        throw std::invalid_argument("bytes are no element of a JSON array");
    return json + ']';
}

// Writes conditions as PostgreSQL text, collecting their values in placeholder order.
class PgConditionWriter
{
public:
    explicit PgConditionWriter(std::vector<SqlValue> &parameters)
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
        const QString column = postgresName(condition.column());
        switch (condition.kind()) {
        case Kind::Always:
            return QStringLiteral("TRUE");
        case Kind::Never:
            return QStringLiteral("FALSE");
        case Kind::IsNull:
            return column + QStringLiteral(" IS NULL");
        case Kind::IsNotNull:
            return column + QStringLiteral(" IS NOT NULL");
        case Kind::Compare:
            return column + pgComparisonOperator(condition.comparison()) + bind(condition.values().front());
        case Kind::Between: {
            const QString low = bind(condition.values().at(0));
            const QString high = bind(condition.values().at(1));
            return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(column, low, high);
        }
        case Kind::In:
            return QStringLiteral("%1 IN (%2)").arg(column, bindAll(condition.values()));
        case Kind::StartsWith:
            return like(column, pgLikePattern(condition.values().front(), false, true));
        case Kind::EndsWith:
            return like(column, pgLikePattern(condition.values().front(), true, false));
        case Kind::ContainsText:
            return like(column, pgLikePattern(condition.values().front(), true, true));
        case Kind::HasElement:
            return hasElement(column, condition.values());
        case Kind::Search:
            throw std::invalid_argument("a fulltext search has no PostgreSQL form yet");
        case Kind::And:
            return group(condition.parts(), QStringLiteral(" AND "), QStringLiteral("TRUE"));
        case Kind::Or:
            return group(condition.parts(), QStringLiteral(" OR "), QStringLiteral("FALSE"));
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

    // The escape character is named rather than left to the default, which a setting could change.
    QString like(const QString &column, const SqlValue &pattern)
    {
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(column, bind(pattern));
    }

    // The column guards the containments: a null array is no match but stays false under NOT.
    QString hasElement(const QString &column, const std::vector<SqlValue> &values)
    {
        QStringList containments;
        const auto contains = [&](std::string elementArray) {
            containments.append(QStringLiteral("%1 @> %2::jsonb").arg(column, bind(std::move(elementArray))));
        };
        for (const SqlValue &value : values) {
            contains(pgElementArray(value));
            if (const auto *integer = std::get_if<qint64>(&value); integer && (*integer == 0 || *integer == 1))
                contains(*integer == 1 ? "[true]" : "[false]");
        }
        return QStringLiteral("(%1 IS NOT NULL AND (%2))").arg(column, containments.join(QStringLiteral(" OR ")));
    }

    QString bind(SqlValue value)
    {
        m_parameters.push_back(std::move(value));
        return u'$' + QString::number(m_parameters.size());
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

PgCondition renderPostgres(const Condition &condition)
{
    PgCondition sql;
    if (condition.isAlways())
        return sql;
    PgConditionWriter writer(sql.parameters);
    sql.where = condition.kind() == Condition::Kind::And ? writer.joined(condition.parts(), QStringLiteral(" AND "))
                                                         : writer.text(condition);
    return sql;
}

QString postgresOrder(const std::vector<OrderKey> &order)
{
    QStringList keys;
    for (const OrderKey &key : order) {
        keys.append(postgresName(key.column) +
                    (key.descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST")));
    }
    return keys.join(QStringLiteral(", "));
}

QString postgresName(const QString &name)
{
    if (name.toUtf8().size() > kPgNameBytes)
        throw std::invalid_argument("a PostgreSQL name is at most 63 bytes long: " + name.toStdString());
    // Quoted the SQL standard's way, as SQLite reads names too.
    return sqliteName(name);
}

} // namespace corvalind::server
