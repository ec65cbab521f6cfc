#pragma once

#include <QString>

namespace corvalind {

// The loaded store's own database id and its document id. Every repository reads them at each call;
// both are empty until a store is loaded and again after sign-out.
QString currentDatabaseId();
QString currentStoreId();
void setCurrentDatabaseId(const QString &id);
void setCurrentStoreId(const QString &id);

} // namespace corvalind
