#pragma once

#include "appwrite/client.h"
#include "support/await_task.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvalind::testing {

// One local server per suite; every test gets a shop of its own, its owner's signed-in client as the
// process-wide backend client, and the shop's ids as the current database and store.
class CatalogueTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    appwrite::Client &client() { return *m_client; }
    const TestShop &shop() const { return m_shop; }
    static TestServer &server() { return *s_server; }

private:
    static TestServer *s_server;
    TestShop m_shop;
    std::unique_ptr<appwrite::Client> m_client;
};

} // namespace corvalind::testing
