#pragma once

#include "server/query/condition.h"
#include "server/storage/sqlite.h" // SqlValue

#include <QString>

#include <cstddef>
#include <vector>

namespace corvalind::server {

// A condition as a store's statements say it: the text has a placeholder for every value, and the values follow
// in the order of their placeholders.
struct SqlCondition
{
    QString where; // empty for a condition that keeps every row
    std::vector<SqlValue> parameters;
};

// Writes a condition tree as SQL text, collecting its values in placeholder order. What every SQL dialect says
// alike (null checks, comparisons, ranges, lists, and/or/not) is written here; a store's dialect says how it
// quotes names and numbers placeholders, and writes the text and array matches.
class ConditionText
{
public:
    virtual ~ConditionText() = default;
    ConditionText(const ConditionText &) = delete;
    ConditionText &operator=(const ConditionText &) = delete;

    // The outermost conjunction's parts are joined unbracketed, as the separate conditions of a WHERE clause;
    // every nested group is bracketed.
    SqlCondition render(const Condition &condition);

protected:
    ConditionText() = default;

    virtual QString name(const QString &column) const = 0;
    virtual QString placeholder(std::size_t number) const = 0; // 1-based
    virtual QString truth(bool value) const = 0;
    // The operator of Comparison::Same, where null equals null.
    virtual QString sameOperator() const = 0;
    // Starts and ends with, text containment, array elements and search: `column` is quoted already.
    virtual QString match(const Condition &condition, const QString &column) = 0;

    QString bind(SqlValue value);
    QString bindAll(const std::vector<SqlValue> &values);

private:
    QString text(const Condition &condition);
    QString joined(const std::vector<Condition> &parts, const QString &joiner);
    // An empty group is what its operator starts from: true for AND, false for OR.
    QString group(const std::vector<Condition> &parts, const QString &joiner, bool empty);
    QString comparisonOperator(Condition::Comparison comparison) const;

    std::vector<SqlValue> *m_parameters = nullptr;
};

} // namespace corvalind::server
