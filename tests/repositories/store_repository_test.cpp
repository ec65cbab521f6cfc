#include "store_fixture.h"

#include "appwrite/databases.h"
#include "core/cache.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/current_store.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/store_ids.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

namespace corvalind {
namespace {

using testing::await;
using testing::StoreTest;
using testing::waitUntil;

// ---- loading the shop -------------------------------------------------------------------------------------

TEST_F(StoreTest, GetCurrentStoreLoadsTheTeamsShopAndSetsBothIds)
{
    setCurrentDatabaseId({});
    setCurrentStoreId({});
    const std::optional<Store> store = await(AppwriteStoreRepository(client()).getCurrentStore());
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->id, shop().storeId);
    EXPECT_EQ(store->teamID, shop().teamId);
    EXPECT_EQ(currentDatabaseId(), shop().databaseId);
    EXPECT_EQ(currentStoreId(), shop().storeId);
}

TEST_F(StoreTest, GetCurrentStoreGivesNoneForAnAccountWithoutTeamOrShop)
{
    const QString email = QStringLiteral("ohne-laden@werkstatt.example");
    createAccount(email, QStringLiteral("Ohne Laden"));
    setCurrentDatabaseId({});
    setCurrentStoreId({});
    std::unique_ptr<appwrite::Client> device = signedInClient(email, testing::kStaffPassword);
    EXPECT_FALSE(await(AppwriteStoreRepository(*device).getCurrentStore()).has_value());
    EXPECT_TRUE(currentStoreId().isEmpty());
    // A team whose shop has no store document.
    const QString member = QStringLiteral("leeres-team@werkstatt.example");
    createAccount(member, QStringLiteral("Leeres Team"), createTeam(QStringLiteral("Leer")));
    std::unique_ptr<appwrite::Client> other = signedInClient(member, testing::kStaffPassword);
    EXPECT_FALSE(await(AppwriteStoreRepository(*other).getCurrentStore()).has_value());
    EXPECT_TRUE(currentStoreId().isEmpty());
}

TEST_F(StoreTest, MissingKeysReadAsTheirDefaults)
{
    writeStore({{"kvaCost", nullptr}, {"jobEmail", ""}, {"showRepeatTime", nullptr}, {"customSMTP", "null"},
                {"email_signature", nullptr}, {"etikettStyle", nullptr}});
    const std::optional<Store> store = await(AppwriteStoreRepository(client()).getCurrentStore());
    ASSERT_TRUE(store.has_value());
    EXPECT_DOUBLE_EQ(store->kvaCost, 29.95);
    EXPECT_EQ(store->jobEmail, StoreEntity::defaultJobEmail());
    EXPECT_TRUE(store->showRepeatTime);
    EXPECT_FALSE(store->customSMTP.has_value());
    EXPECT_EQ(store->etikettStyle, 1);
    EXPECT_TRUE(store->emailSignature.startsWith(QStringLiteral("Mit freundlichen Grüßen\nIhr ") + store->storeName));
}

struct UnreadableCase
{
    const char *name;
    const char *data; // keys written into the store document
};

class UnreadableStoreTest : public StoreTest, public ::testing::WithParamInterface<UnreadableCase>
{};

TEST_P(UnreadableStoreTest, AStoreThatCannotBeReadGivesNone)
{
    writeStore(Json::parse(GetParam().data));
    EXPECT_FALSE(await(AppwriteStoreRepository(client()).getCurrentStore()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Documents, UnreadableStoreTest,
                         ::testing::Values(UnreadableCase{"colourNoColour", R"({"appColor":"blau"})"},
                                           UnreadableCase{"smtpNoJson", R"({"customSMTP":"{kaputt"})"},
                                           UnreadableCase{"checklistNoJson", R"({"checklist":["kein json"]})"},
                                           UnreadableCase{"namesNoMap", R"({"customNames":"[1,2]"})"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StoreTest, TheStoreStreamFollowsTheDocument)
{
    AppwriteStoreRepository stores(client());
    StoreStream *stream = stores.store();
    QSignalSpy changed(stream, &StoreStream::changed);
    // Give the subscription time to reach the server before the change.
    waitUntil([] { return false; }, 300);
    writeStore({{"storeName", "Neuer Name"}});
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    ASSERT_TRUE(stream->latest().has_value());
    EXPECT_EQ(stream->latest()->storeName, QStringLiteral("Neuer Name"));
    EXPECT_EQ(stream->channels(), QStringList{store_ids::storeDocumentChannel(shop().storeId)});
    stores.cancelSubscription();
    EXPECT_TRUE(stream->isClosed());
}

} // namespace
} // namespace corvalind
