#include "repositories/common/store_scope.h"

#include "appwrite/client.h"
#include "repositories/common/failures.h"

#include <utility>

namespace corvalind {

StoreScope::StoreScope(std::shared_ptr<appwrite::Client> client, QString databaseId, QString storeId)
    : m_client(std::move(client))
    , m_databaseId(std::move(databaseId))
    , m_storeId(std::move(storeId))
{
    Q_ASSERT(m_client);
    m_client->setFailureHook(&raiseTypedFailure);
}

void StoreScope::setStore(QString databaseId, QString storeId)
{
    m_databaseId = std::move(databaseId);
    m_storeId = std::move(storeId);
}

void StoreScope::clearStore()
{
    m_databaseId.clear();
    m_storeId.clear();
}

} // namespace corvalind
