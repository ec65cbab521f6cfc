#include "world.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// A store document's mail server as the server itself last read it.
Json storeOf(World &world, const TestShop &shop)
{
    server::DocumentStore &documents = world.server.backend().documents();
    const server::DatabaseInfo main = *documents.database(World::kMainDatabase);
    const server::Collection &stores = *documents.collection(main, World::kStores);
    return documents.get(main, stores, shop.storeId).value();
}

// Store documents written before the passwords had a table of their own still hold them: the start moves those
// out, whatever the case of the key, and leaves a document without a password as it was.
TEST(StoreMailServersTest, TheStartMovesOnlyStoredPasswordsOut)
{
    World world;
    const TestShop shopC = world.server.createShop(QStringLiteral("Laden C"), QStringLiteral("c@example.com"),
                                                   QStringLiteral("Passwort-C-1"));
    const std::string withPassword =
        R"({"host":"smtp.a.example","port":587,"userName":"a","password":"geheim'%_\\","ssl":true})";
    const std::string shoutedKey = R"({"host":"smtp.c.example","port":465,"userName":"c","PASSWORD":"x"})";
    const std::string withoutPassword = R"({"host": "smtp.b.example", "port": 25, "userName": "b"})";
    world.server.writeStoreKeys(world.shopA, Json{{"customSMTP", withPassword}});
    world.server.writeStoreKeys(world.shopB, Json{{"customSMTP", withoutPassword}});
    world.server.writeStoreKeys(shopC, Json{{"customSMTP", shoutedKey}});

    world.server.restart();

    const Json storeA = storeOf(world, world.shopA);
    const std::string sealedA = storeA["customSMTP"].get<std::string>();
    EXPECT_EQ(sealedA.find("geheim"), std::string::npos) << sealedA;
    EXPECT_NE(sealedA.find(R"("passwordSet":true)"), std::string::npos) << sealedA;
    const auto account = world.server.backend().databases().mailServers().accountOf(storeA);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->password, QStringLiteral("geheim'%_\\"));

    const std::string sealedC = storeOf(world, shopC)["customSMTP"].get<std::string>();
    EXPECT_EQ(sealedC.find("PASSWORD"), std::string::npos) << sealedC;
    EXPECT_EQ(storeOf(world, world.shopB)["customSMTP"], withoutPassword);
}

} // namespace
} // namespace corvalind::testing
