/*
 * Builds and walks the tree of conditions that a read's filter consists of. The static makers set
 * a kind with its column and values, or take finished conditions as parts, and conjoin() grows an
 * existing tree. collectValues() and numbered() walk in the same order, so number n stands for the
 * value at index n, while appendShape() describes the tree without its values.
 */
#include "server/query/condition.h"

#include <algorithm>
#include <utility>

namespace corvalind::server {

Condition::Condition(Kind kind, QString column, std::vector<SqlValue> values)
    : m_kind(kind)
    , m_column(std::move(column))
    , m_values(std::move(values))
{ }

Condition Condition::isNull(QString column) { return Condition(Kind::IsNull, std::move(column)); }

Condition Condition::isNotNull(QString column) { return Condition(Kind::IsNotNull, std::move(column)); }

Condition Condition::compare(QString column, Comparison comparison, SqlValue value)
{
    Condition condition(Kind::Compare, std::move(column), {std::move(value)});
    condition.m_comparison = comparison;
    return condition;
}

Condition Condition::equal(QString column, SqlValue value)
{
    return compare(std::move(column), Comparison::Equal, std::move(value));
}

Condition Condition::between(QString column, SqlValue low, SqlValue high)
{
    return Condition(Kind::Between, std::move(column), {std::move(low), std::move(high)});
}

Condition Condition::in(QString column, std::vector<SqlValue> values)
{
    // Because an empty list turns into Never here, a condition of kind In holds at least one
    // value.
    return values.empty() ? never() : Condition(Kind::In, std::move(column), std::move(values));
}

Condition Condition::startsWith(QString column, SqlValue prefix)
{
    return Condition(Kind::StartsWith, std::move(column), {std::move(prefix)});
}

Condition Condition::endsWith(QString column, SqlValue suffix)
{
    return Condition(Kind::EndsWith, std::move(column), {std::move(suffix)});
}

Condition Condition::containsText(QString column, SqlValue needle)
{
    return Condition(Kind::ContainsText, std::move(column), {std::move(needle)});
}

Condition Condition::hasElement(QString column, std::vector<SqlValue> values)
{
    return values.empty() ? never() : Condition(Kind::HasElement, std::move(column), std::move(values));
}

Condition Condition::search(QString column, QString encodedQuery)
{
    return Condition(Kind::Search, std::move(column), {std::move(encodedQuery)});
}

Condition Condition::allOf(std::vector<Condition> parts)
{
    Condition condition(Kind::And);
    condition.m_parts = std::move(parts);
    return condition;
}

Condition Condition::anyOf(std::vector<Condition> parts)
{
    Condition condition(Kind::Or);
    condition.m_parts = std::move(parts);
    return condition;
}

Condition Condition::negation(Condition part)
{
    Condition condition(Kind::Not);
    condition.m_parts.push_back(std::move(part));
    return condition;
}

void Condition::conjoin(Condition part)
{
    // The default condition restricts nothing, so an empty conjunction replaces it and `part`
    // becomes its only member. A condition of another kind, say an Or, is first moved into a new
    // conjunction: adding to its own parts would make `part` one more alternative.
    if (m_kind == Kind::Always) {
        *this = allOf({});
    } else if (m_kind != Kind::And) {
        Condition self = std::move(*this);
        *this = allOf({});
        m_parts.push_back(std::move(self));
    }
    m_parts.push_back(std::move(part));
}

bool Condition::isAlways() const
{
    // A conjunction without parts counts too, since all_of() is true for an empty range. An Or
    // with an Always part is not recognised and gives false.
    return m_kind == Kind::Always ||
        (m_kind == Kind::And &&
         std::all_of(m_parts.begin(), m_parts.end(), [](const Condition &part) { return part.isAlways(); }));
}

void Condition::appendShape(std::string &out) const
{
    // A column name is the server's own, never a request's text, but it may hold any character: its length
    // keeps one shape from reading as another.
    const QByteArray column = m_column.toUtf8();
    // A Compare for Equal on column v_x with one value gives Ea3:v_x1(), and a conjunction around
    // it Ma0:0(Ea3:v_x1()). The letters follow the order of the enums.
    out += char('A' + int(m_kind));
    out += char('a' + int(m_comparison));
    out += std::to_string(column.size());
    out += ':';
    out.append(column.constData(), std::size_t(column.size()));
    out += std::to_string(m_values.size());
    out += '(';
    for (const Condition &part : m_parts)
        part.appendShape(out);
    out += ')';
}

void Condition::collectValues(std::vector<const SqlValue *> &out) const
{
    // The pointers lead into this tree, so it must stay alive and unchanged while they are used.
    for (const SqlValue &value : m_values)
        out.push_back(&value);
    for (const Condition &part : m_parts)
        part.collectValues(out);
}

Condition Condition::numbered() const
{
    qint64 next = 0;
    return numbered(next);
}

Condition Condition::numbered(qint64 &next) const
{
    Condition copy(m_kind, m_column);
    copy.m_comparison = m_comparison;
    // One counter runs through the whole tree by reference. In a conjunction of a Compare and a
    // Between, the Compare gets 0 and the Between 1 and 2.
    for (std::size_t i = 0; i < m_values.size(); ++i)
        copy.m_values.emplace_back(next++);
    for (const Condition &part : m_parts)
        copy.m_parts.push_back(part.numbered(next));
    return copy;
}

} // namespace corvalind::server
