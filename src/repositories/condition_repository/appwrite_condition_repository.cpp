/*
 * Builds the CSV export of the conditions from one read of the collection.
 */
#include "repositories/condition_repository/appwrite_condition_repository.h"

namespace corvalind {

QCoro::Task<CsvRows> AppwriteConditionRepository::generateCsvRows()
{
    co_return Condition::toCsvRows(co_await listAllConditions());
}

} // namespace corvalind
