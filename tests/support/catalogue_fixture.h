#pragma once

#include "appwrite/client.h"
#include "repositories/common/store_scope.h"
#include "support/await_task.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <functional>

#include <memory>
#include <optional>

namespace corvalind::testing {

// One local server per suite; every test gets a shop of its own and a scope over its owner's signed-in
// client with the shop's ids, to hand to the repositories under test.
class CatalogueTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    appwrite::Client &client() { return *m_client; }
    // The shop's scope, as the application's loaded store state would have it.
    const std::shared_ptr<StoreScope> &scope() const { return m_scope; }
    // A scope of the same shop over another client (another device, a guest); the client must outlive it.
    std::shared_ptr<StoreScope> scopeOf(appwrite::Client &other) const;
    const TestShop &shop() const { return m_shop; }
    static TestServer &server() { return *s_server; }

private:
    static TestServer *s_server;
    TestShop m_shop;
    std::shared_ptr<appwrite::Client> m_client;
    std::shared_ptr<StoreScope> m_scope;
};

// A catalogue test with one repository of the shop, made once the shop's scope exists.
template <class Repository>
class RepositoryTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_repository.emplace(scope());
    }
    void TearDown() override
    {
        m_repository.reset();
        CatalogueTest::TearDown();
    }

    Repository &repository() { return *m_repository; }

private:
    std::optional<Repository> m_repository;
};

// The names of records, in their order.
template <class Record>
QStringList namesOf(const QList<Record> &records)
{
    QStringList names;
    for (const Record &record : records)
        names << record.name;
    return names;
}

} // namespace corvalind::testing
