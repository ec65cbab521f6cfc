/*
 * Binds the shared record repository to the condition collection. ConditionRecords supplies the
 * collection id, the sort order and the JSON conversion, and the repository class puts
 * condition-named methods over the inherited ones. A read ends in ConditionEntity::fromJson, a
 * write starts with its toJson.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/condition_repository/entities/condition_entity.h"

namespace corvalind {

struct ConditionRecords
{
    using Model = Condition;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kConditions;
    // Lowest index first, so the number stored with a condition decides its place in lists.
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("index"))}; }
    static Condition fromJson(const Json &json) { return ConditionEntity::fromJson(json); }
    static Json toJson(const Condition &condition, const QString &storeId)
    {
        return ConditionEntity::toJson(condition, storeId);
    }
};

using ConditionStream = RecordStream<Condition>;

class AppwriteConditionRepository : public RecordRepository<ConditionRecords>
{
public:
    using RecordRepository::RecordRepository;

    ConditionStream *condition() { return openStream(); }

    QCoro::Task<Condition> getConditionById(QString id) { return getRecord(std::move(id)); }
    QCoro::Task<Page> listConditions(PageStart start) { return pageOf(std::move(start)); }
    QCoro::Task<Page> queryConditions(QString text, PageStart start = {})
    {
        // The empty second argument adds no further conditions, so the search terms alone narrow
        // the page.
        return pageOf(std::move(start), {}, catalogueSearchTerms(text));
    }
    QCoro::Task<QList<Condition>> listAllConditions() { return wholeCollection(); }
    QCoro::Task<CsvRows> generateCsvRows();

    QCoro::Task<Condition> createCondition(Condition condition) { return createRecord(std::move(condition)); }
    QCoro::Task<Condition> updateCondition(Condition condition) { return updateRecord(std::move(condition)); }
    // Only the id is used, so the other fields may be out of date.
    QCoro::Task<void> deleteCondition(Condition condition) { return deleteRecord(condition.id); }
};

} // namespace corvalind
