/*
 * Checks over HTTP who may change which key of a shop's store document. Owner and administrator
 * may write the administrators' keys, while a plain member is refused them and may write the keys
 * of the ordinary pages. One server world is built for the whole suite, so what a test writes is
 * still there for the tests after it; tests therefore read the stored values first and compare
 * against those. Direct writes go through PATCH, and the number counters are also moved through
 * the back office function, with the stored document read again to see what really changed.
 */
#include "world.h"

#include "server/functions/project_functions.h"
#include "server/server_app.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using server::functions::kBackOfficeId;

// A store key and a value for it that differs from what a new shop holds.
struct KeyCase
{
    // Also printed in the failure messages, since the cases run in loops and the line alone would
    // not tell which key failed.
    const char *key;
    Json value;
};

// The values must differ from what the store holds: a forbidden write that got through would
// otherwise leave the before and after comparison equal. customSMTP is JSON text held as one
// string, not a nested object. The four counters are closed to a member's PATCH but not to the
// back office's reserveNumber.
const KeyCase kAdministratorsKeys[] = {
    {"customSMTP",
     R"({"userName":"laden@example.com","password":"neu","host":"smtp.example.com","port":465,"ssl":true})"},
    {"enableExternalKiosk", true},
    {"addCustomerPin", "97531"},
    {"forcePin", true},
    {"showPrices", true},
    {"jobNumber", 500000},
    {"customerNumber", 60000},
    {"deliveryNumber", 80000},
    {"invoiceNumber", 9000000},
    {"lexOrganizationId", "org-fremd"},
    {"userProfilePics", Json::array({"u9;;;f9"})},
};

// What the pages every member sees write.
const KeyCase kMembersKeys[] = {
    {"storeName", "Reparatur Nord Mitte"},
    {"invoiceText", "Zahlbar sofort."},
    {"coffeeMode", true},
    {"jobOffset", 3},
    {"FirstTime", false},
    {"lastActiveVersion", "9.9.9"},
    {"customerCount", 12},
};

class StoreKeysTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Built once per suite and owned by the raw pointer until TearDownTestSuite. The
        // administrator's account has to exist before it can sign in.
        s_world = new World;
        s_world->server.createStaff(s_world->shopA, QStringLiteral("chefin@example.com"), QStringLiteral("chefin-pass"),
                                    QStringLiteral("Clara Chefin"), true);
        s_adminA = s_world->http.signIn(QStringLiteral("chefin@example.com"), QStringLiteral("chefin-pass"));
    }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }

    static QString storeOfA()
    {
        return World::documentsPath(QLatin1String(World::kMainDatabase), QLatin1String(World::kStores)) + u'/' +
            s_world->shopA.storeId;
    }
    // Sends a single key, so the status answers for that key alone.
    static RawReply write(const QString &session, const char *key, const Json &value)
    {
        return s_world->http.call("PATCH", storeOfA(), session, Json{{"data", Json{{key, value}}}});
    }
    // Reads as shop A's owner whatever session a test writes with, so a check doesn't depend on
    // the rights being tested.
    static Json storedA() { return s_world->http.call("GET", storeOfA(), s_world->ownerA).json(); }

    // Fills in shop A's storeID unless the body names one, whoever calls. A session of shop B thus
    // aims at a store that isn't its own.
    static Json backOffice(const QString &session, Json body)
    {
        if (!body.contains("storeID"))
            body["storeID"] = s_world->shopA.storeId.toStdString();
        return s_world->runFunction(kBackOfficeId, body, session);
    }

    static World *s_world;
    static QString s_adminA;
};

World *StoreKeysTest::s_world = nullptr;
QString StoreKeysTest::s_adminA;

TEST_F(StoreKeysTest, AMemberWritesNoAdministratorsKeyAndChangesNothingTrying)
{
    for (const KeyCase &c : kAdministratorsKeys) {
        const Json before = storedA();
        const RawReply refused = write(s_world->workerA, c.key, c.value);
        EXPECT_EQ(refused.status, 401) << c.key << ": " << refused.body.toStdString();
        EXPECT_EQ(refused.type(), "user_unauthorized") << c.key;
        // A key the store lacks reads as null on both sides, so a key that a refused write had
        // created would show up too.
        EXPECT_EQ(storedA().value(c.key, Json()), before.value(c.key, Json())) << c.key;
    }
}

TEST_F(StoreKeysTest, AMembersWriteNamingOneAdministratorsKeyWritesNoneOfItsKeys)
{
    const Json before = storedA();
    // storeName alone would be accepted from this member; the invoiceNumber beside it must sink
    // the whole request, not just its own key.
    const RawReply refused = s_world->http.call("PATCH", storeOfA(), s_world->workerA,
                                                Json{{"data", {{"storeName", "Übernommen"}, {"invoiceNumber", 1}}}});
    EXPECT_EQ(refused.status, 401) << refused.body.toStdString();
    EXPECT_EQ(storedA().value("storeName", Json()), before.value("storeName", Json()));
}

TEST_F(StoreKeysTest, OwnerAndAdministratorWriteEveryAdministratorsKey)
{
    // The administrator writes the same values after the owner, so for the second round the status
    // is what tells.
    for (const QString &session : {s_world->ownerA, s_adminA}) {
        for (const KeyCase &c : kAdministratorsKeys) {
            const RawReply written = write(session, c.key, c.value);
            EXPECT_EQ(written.status, 200) << c.key << ": " << written.body.toStdString();
        }
    }
    EXPECT_EQ(storedA().value("invoiceNumber", Json()), Json(9000000));
}

TEST_F(StoreKeysTest, AMemberWritesTheKeysOfThePagesEveryMemberSees)
{
    for (const KeyCase &c : kMembersKeys) {
        const RawReply written = write(s_world->workerA, c.key, c.value);
        EXPECT_EQ(written.status, 200) << c.key << ": " << written.body.toStdString();
        // Read back because a 200 alone doesn't show the value was kept. For FirstTime a missing
        // key fails as well: null is not false.
        EXPECT_EQ(storedA().value(c.key, Json()), c.value) << c.key;
    }
}

// Administering one shop gives no right over the keys of another shop one is a plain member of.
TEST_F(StoreKeysTest, AnAdministratorOfAnotherShopIsAPlainMemberHere)
{
    World &w = *s_world;
    const QString userId = w.server.createStaff(w.shopB, QStringLiteral("zweifach@example.com"),
                                                QStringLiteral("zweifach-pass"), QStringLiteral("Zora Zweifach"), true);
    // Joins shop A before signing in, though administrator only in shop B.
    w.server.backend().accounts().addMembership(w.shopA.teamId, userId, {});
    const QString session = w.http.signIn(QStringLiteral("zweifach@example.com"), QStringLiteral("zweifach-pass"));
    const RawReply refused = write(session, "enableExternalKiosk", true);
    EXPECT_EQ(refused.status, 401) << refused.body.toStdString();
    // The accepted storeName shows that the session does belong to shop A, so the 401 above is
    // about the key and not about a stranger.
    EXPECT_EQ(write(session, "storeName", "Reparatur Nord").status, 200);
}

// A member's app takes its numbers from the back office, which raises the counter the member may not write.
TEST_F(StoreKeysTest, AMemberReservesAndReleasesNumbersThroughTheBackOffice)
{
    World &w = *s_world;
    const auto reserve = [&](const char *counter) {
        return backOffice(w.workerA, Json{{"action", "reserveNumber"}, {"counter", counter}});
    };
    const auto release = [&](const char *counter, const Json &number) {
        return backOffice(w.workerA, Json{{"action", "releaseNumber"}, {"counter", counter}, {"number", number}});
    };
    for (const char *counter : {"jobNumber", "customerNumber", "deliveryNumber", "invoiceNumber"}) {
        // Taken from the store, as earlier tests may have moved the counter. With 500000 stored,
        // the two reservations give 500001 and 500002.
        const qint64 last = jsonInt(storedA(), counter);
        const Json first = reserve(counter);
        // Stops here when no number came, because at() on the next line would throw.
        ASSERT_TRUE(first.contains("number")) << counter << ": " << first.dump();
        EXPECT_EQ(first.at("number"), Json(last + 1)) << counter;
        const Json second = reserve(counter);
        EXPECT_EQ(second.value("number", Json()), Json(last + 2)) << counter;
        EXPECT_EQ(jsonInt(storedA(), counter), last + 2) << counter;

        // The first number's record failed after the second was taken: it stays unused.
        EXPECT_EQ(release(counter, last + 1).value("released", Json()), Json(false)) << counter;
        EXPECT_EQ(jsonInt(storedA(), counter), last + 2) << counter;
        // Only the number the counter stands at can be given back: with 500002 stored, releasing
        // 500001 changes nothing, while releasing 500002 lowers the counter to 500001.
        EXPECT_EQ(release(counter, last + 2).value("released", Json()), Json(true)) << counter;
        EXPECT_EQ(jsonInt(storedA(), counter), last + 1) << counter;
    }
}

TEST_F(StoreKeysTest, NumberActionsRefuseOtherRangesStoresAndGuests)
{
    World &w = *s_world;
    // The counter's present value is the one number a member of shop A could release, so in the
    // release cases only the foreign session, the missing number or its being text is left as a
    // reason to refuse.
    const qint64 job = jsonInt(storedA(), "jobNumber");
    struct Case
    {
        const char *name;
        QString session;
        Json body;
    };
    const Case cases[] = {
        {"unknown range", w.workerA, Json{{"action", "reserveNumber"}, {"counter", "storeNumber"}}},
        {"another shop's store", w.ownerB, Json{{"action", "reserveNumber"}, {"counter", "jobNumber"}}},
        {"another shop's release", w.ownerB,
         Json{{"action", "releaseNumber"}, {"counter", "jobNumber"}, {"number", job}}},
        {"release without number", w.workerA, Json{{"action", "releaseNumber"}, {"counter", "jobNumber"}}},
        {"release of a text", w.workerA,
         Json{{"action", "releaseNumber"}, {"counter", "jobNumber"}, {"number", std::to_string(job)}}},
    };
    for (const Case &c : cases) {
        const Json answer = backOffice(c.session, c.body);
        EXPECT_TRUE(answer.contains("error") && answer.at("error").is_string()) << c.name << ": " << answer.dump();
        EXPECT_FALSE(answer.contains("number")) << c.name;
    }
    // An empty session stands for the guest. The call is posted directly, with the function's
    // arguments as JSON text inside the request's body field.
    const RawReply guest = w.http.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kBackOfficeId)), QString(),
        Json{{"body",
              dumpJson(Json{{"action", "reserveNumber"},
                            {"counter", "jobNumber"},
                            {"storeID", w.shopA.storeId.toStdString()}})
                  .toStdString()}});
    EXPECT_FALSE(guest.body.contains("\"number\"")) << guest.body.toStdString();
    // One read after all the attempts: had any of them reserved or released a number, the counter
    // would have moved.
    EXPECT_EQ(jsonInt(storedA(), "jobNumber"), job);
}

} // namespace
} // namespace corvalind::testing
