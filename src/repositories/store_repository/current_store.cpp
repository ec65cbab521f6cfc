/*
 * Keeps both ids in function-local statics, built on first use, so a call during another file's
 * static initialisation still finds a constructed string.
 */
#include "repositories/store_repository/current_store.h"

namespace corvalind {

namespace {
QString &databaseId()
{
    static QString value;
    return value;
}
QString &storeId()
{
    static QString value;
    return value;
}
} // namespace

QString currentDatabaseId() { return databaseId(); }
QString currentStoreId() { return storeId(); }
void setCurrentDatabaseId(const QString &id) { databaseId() = id; }
void setCurrentStoreId(const QString &id) { storeId() = id; }

} // namespace corvalind
