#include "corvalind/backend_ids.h"
#include "kiosk/kiosk_world.h"
#include "server/functions/back_office/visitor_limits.h"
#include "server/server_app.h"

#include <gtest/gtest.h>

#include <set>

namespace corvalind::testing {
namespace {

constexpr const char *kJobs = backend_ids::collection::kJobs;
constexpr const char *kCustomers = backend_ids::collection::kCustomersAndSuppliers;
constexpr const char *kTooManyIntakes =
    "Von diesem Anschluss wurden in der letzten Stunde schon zu viele Aufträge angelegt. Bitte versuchen Sie es "
    "später erneut oder wenden Sie sich direkt an den Laden.";
constexpr const char *kTooManyMatches = "Zu viele Versuche. Bitte versuchen Sie es später erneut.";

Json confirmation(const Json &answer)
{
    return parseJson(QByteArray::fromStdString(answer.at("newJob").get<std::string>()));
}

std::set<std::string> keysOf(const Json &object)
{
    std::set<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.insert(key);
    return keys;
}

Json fromVisitor(const Json &body, const QString &visitor)
{
    return withField(body, "clientAddress", visitor.toStdString());
}

class KioskExposureTest : public ::testing::Test
{
protected:
    KioskWorld m_world;

    Json visitorsJob(const QString &id = {}) const
    {
        Json job{{"group", "Smartphone"}, {"manufacturer", "Apple"},
                 {"modell", "iPhone 12"}, {"imei", "SN-NEU-2"},
                 {"code", "2580"},        {"errorNotes", "Akku schwach"},
                 {"repairCost", "30,50"}, {"error", Json::array({dumpJsonString(m_world.displayFault).toStdString()})}};
        if (!id.isEmpty())
            job["$id"] = id.toStdString();
        return job;
    }

    static Json newCustomer()
    {
        return Json{{"firstName", "Max"}, {"lastName", "Neu"}, {"street", "Weg 1"}, {"plz", "11111"}, {"city", "Ort"}};
    }

    Json intake(const QString &jobId = {}) const
    {
        return m_world.intake(m_world.shopA, visitorsJob(jobId), newCustomer());
    }

    // A job the shop took in at its counter, with everything the shop keeps to itself.
    Json shopsJob()
    {
        return m_world.create(
            m_world.shopA, kJobs,
            Json{{"number", "130001"},
                 {"customer", R"({"firstName":"Erika","lastName":"Muster","street":"Hauptstraße 5"})"},
                 {"customerID", m_world.regularCustomer.at("$id")},
                 {"group", "Smartphone"},
                 {"manufacturer", "Apple"},
                 {"modell", "iPhone 12"},
                 {"code", "7391"},
                 {"pin", 482913},
                 {"internalNotes", "Kunde zahlt bar"},
                 {"repairCost", "249,00"}});
    }
};

// The web kiosk's retry path answers a stored job only to the intake that made it. The key and the id of a job
// the shop took in (printed as "jb-…" on sheets and labels) give neither the job nor any of its data, with or
// without a retry secret; the visitor's own retry finds its job again, told only what the confirmation shows.
TEST_F(KioskExposureTest, TheRetryAnswersOnlyTheIntakesOwnJob)
{
    const Json stored = shopsJob();
    const QString storedId = jsonString(stored, "$id");
    Json withoutSecret = intake(storedId);
    withoutSecret.erase("retryKey");
    Json withStoredIdAsSecret = intake(storedId);
    withStoredIdAsSecret["retryKey"] = QString(storedId + storedId).toStdString();
    for (const Json &probe : {intake(storedId), withoutSecret, withStoredIdAsSecret}) {
        const Json answer = m_world.backOffice(probe);
        ASSERT_TRUE(answer.contains("newJob")) << answer.dump();
        EXPECT_NE(jsonString(confirmation(answer), "number"), QStringLiteral("130001"));
        const QString text = dumpJsonString(answer);
        EXPECT_FALSE(text.contains(QStringLiteral("7391"))) << "the shop's job's device code";
        EXPECT_FALSE(text.contains(QStringLiteral("Kunde zahlt bar")));
        EXPECT_FALSE(text.contains(QStringLiteral("Hauptstraße"))) << "the shop's customer's address";
    }
    EXPECT_EQ(m_world.document(m_world.shopA, kJobs, storedId).at("$updatedAt"), stored.at("$updatedAt"))
        << "the shop's job is untouched";

    const Json own = intake();
    const Json first = m_world.backOffice(own);
    const qint64 jobs = m_world.count(m_world.shopA, kJobs);
    const qint64 customers = m_world.count(m_world.shopA, kCustomers);
    const Json again = m_world.backOffice(own);
    ASSERT_TRUE(again.contains("newJob")) << again.dump();
    EXPECT_EQ(confirmation(again), confirmation(first));
    EXPECT_EQ(keysOf(confirmation(again)),
              (std::set<std::string>{"$createdAt", "number", "group", "manufacturer", "modell", "error", "customer"}));
    EXPECT_EQ(jsonString(confirmation(again), "customer"), QString());
    EXPECT_EQ(m_world.count(m_world.shopA, kJobs), jobs);
    EXPECT_EQ(m_world.count(m_world.shopA, kCustomers), customers);
    EXPECT_EQ(jsonString(m_world.storedJob(m_world.shopA, again), "code"), QStringLiteral("2580"));
}

// A match token holds only in the shop whose kiosk gave it. Another shop may hold a customer under the same id
// (a restore keeps the ids of a backup): a token taken there is no customer, so the intake makes a new one from
// what the visitor typed and tells nothing of the stored one.
TEST_F(KioskExposureTest, AMatchTokenOfOneShopNamesNoCustomerOfAnother)
{
    const Json match = m_world.backOffice(Json{{"storeID", m_world.shopA.storeId.toStdString()},
                                               {"action", "matchCustomer"},
                                               {"firstName", "Erika"},
                                               {"lastName", "Muster"},
                                               {"street", "Hauptstraße 5"},
                                               {"plz", "12345"},
                                               {"city", "Musterstadt"}});
    ASSERT_TRUE(match.contains("customer") && match.at("customer").is_object()) << match.dump();
    const std::string token = match.at("customer").at("$id").get<std::string>();

    m_world.setKiosk(m_world.shopB, true);
    const std::string sharedId = m_world.regularCustomer.at("$id").get<std::string>();
    const RawReply restored = m_world.http.call("POST",
                                                QStringLiteral("/databases/%1/collections/%2/documents")
                                                    .arg(m_world.shopB.databaseId, QLatin1String(kCustomers)),
                                                m_world.ownerB,
                                                Json{{"documentId", sharedId},
                                                     {"data",
                                                      {{"number", "40001"},
                                                       {"firstName", "Erika"},
                                                       {"lastName", "Geheim"},
                                                       {"street", "Verborgener Weg 9"},
                                                       {"plz", "99999"},
                                                       {"city", "Südstadt"},
                                                       {"category", "Kunde"}}}});
    ASSERT_EQ(restored.status, 201) << restored.body.toStdString();
    const qint64 customersB = m_world.count(m_world.shopB, kCustomers);

    Json typed = newCustomer();
    typed["$id"] = token;
    const Json answer = m_world.backOffice(m_world.intake(m_world.shopB, visitorsJob(), typed, true));
    ASSERT_TRUE(answer.contains("newJob")) << answer.dump();
    const QString text = dumpJsonString(answer);
    for (const char *secret : {"Geheim", "Verborgener Weg", "99999", "40001", sharedId.c_str()})
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret;
    EXPECT_EQ(m_world.count(m_world.shopB, kCustomers), customersB + 1) << "a new customer";
    const Json job = m_world.storedJob(m_world.shopB, answer);
    EXPECT_NE(job.at("customerID").get<std::string>(), sharedId);
    const Json made = m_world.document(m_world.shopB, kCustomers, jsonString(job, "customerID"));
    EXPECT_EQ(jsonString(made, "lastName"), QStringLiteral("Neu"));
    EXPECT_EQ(jsonString(made, "street"), QStringLiteral("Weg 1"));
}

// A visitor takes in at most ten jobs an hour; the eleventh is refused in German and stores nothing. Its retries
// are still answered, and another visitor, or the shop's own staff, go on taking in.
TEST_F(KioskExposureTest, AVisitorTakesInOnlySoManyJobsAnHour)
{
    const QString visitor = QStringLiteral("2001:db8:5:5::1");
    Json firstIntake;
    for (int i = 1; i <= server::back_office::VisitorLimits::kIntakesPerHour; ++i) {
        // Addresses of one /64 are one visitor.
        const Json body = fromVisitor(intake(), QStringLiteral("2001:db8:5:5::%1").arg(i, 0, 16));
        ASSERT_TRUE(m_world.backOffice(body).contains("newJob")) << i;
        if (i == 1)
            firstIntake = body;
    }
    const qint64 jobs = m_world.count(m_world.shopA, kJobs);
    const qint64 customers = m_world.count(m_world.shopA, kCustomers);
    EXPECT_EQ(m_world.backOffice(fromVisitor(intake(), visitor)), Json({{"error", kTooManyIntakes}}));
    EXPECT_EQ(m_world.count(m_world.shopA, kJobs), jobs);
    EXPECT_EQ(m_world.count(m_world.shopA, kCustomers), customers);
    EXPECT_TRUE(m_world.backOffice(firstIntake).contains("newJob")) << "a retry is no new job";
    EXPECT_TRUE(m_world.backOffice(fromVisitor(intake(), QStringLiteral("2001:db8:5:6::1"))).contains("newJob"));
    EXPECT_TRUE(m_world.backOffice(intake(), QString(), m_world.ownerA).contains("newJob"));
}

// A thousand visitors failing with a thousand names lock out nobody else: the returning customer is matched from
// an address not seen before, every name's count is kept, and a name guessed five times is locked whoever
// guesses.
TEST_F(KioskExposureTest, FailingNamesLockOutOnlyThemselves)
{
    const auto match = [&](const QString &numberName, const char *serial, const QString &visitor) {
        return m_world.backOffice(fromVisitor(Json{{"storeID", m_world.shopA.storeId.toStdString()},
                                                   {"action", "matchRegularCustomer"},
                                                   {"numberName", numberName.toStdString()},
                                                   {"imeiSN", serial}},
                                              visitor));
    };
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(match(QStringLiteral("Fremder %1").arg(i), "SN-RATEN",
                        QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1)),
                  Json({{"customer", nullptr}}))
            << i;
    const Json found = match(QStringLiteral("Erika Muster"), KioskWorld::kSerial, QStringLiteral("203.0.113.40"));
    ASSERT_TRUE(found.contains("customer")) << found.dump();
    EXPECT_TRUE(found.at("customer").is_object()) << found.dump();
    const server::back_office::TryLimit &tries = m_world.server.backend().visitorLimits().regularCustomers;
    EXPECT_LE(tries.visitors().keyCount(), tries.visitors().maxKeys());
    EXPECT_EQ(tries.targets().keyCount(), 1000u);

    for (int i = 1; i <= 5; ++i)
        match(QStringLiteral("Muster"), "SN-RATEN", QStringLiteral("198.51.100.%1").arg(i));
    EXPECT_EQ(match(QStringLiteral("Muster"), KioskWorld::kSerial, QStringLiteral("198.51.100.99")),
              Json({{"error", kTooManyMatches}}));
}

} // namespace
} // namespace corvalind::testing
