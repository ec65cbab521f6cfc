#include "core/utils/access_password_hash.h"
#include "corvalind/backend_ids.h"
#include "kiosk/kiosk_world.h"
#include "repositories/job_repository/entities/job_entity.h"

#include <gtest/gtest.h>

#include <set>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

constexpr const char *kJobs = backend_ids::collection::kJobs;
constexpr const char *kCustomers = backend_ids::collection::kCustomersAndSuppliers;
constexpr const char *kKioskOff = "Der Kiosk dieses Ladens ist nicht freigegeben.";

Json nestedJson(const Json &text) { return parseJson(QByteArray::fromStdString(text.get<std::string>())); }

std::set<std::string> keysOf(const Json &object)
{
    std::set<std::string> keys;
    for (const auto &[key, value] : object.items())
        keys.insert(key);
    return keys;
}

class KioskFunctionTest : public ::testing::Test
{
protected:
    KioskWorld m_world;

    Json storeBody(const TestShop &shop, Json fields) const
    {
        fields["storeID"] = shop.storeId.toStdString();
        return fields;
    }

    // What a visitor chose and typed, plus values the server must not take from a caller.
    Json visitorsJob(const QString &id = {}) const
    {
        Json job{{"group", "Smartphone"},
                 {"manufacturer", "Apple"},
                 {"modell", "iPhone 12"},
                 {"deviceID", m_world.device.at("$id")},
                 {"imei", "SN-NEU-1"},
                 {"code", "2580"},
                 {"errorNotes", "fiel runter"},
                 {"repairCost", "30,50"},
                 {"error", Json::array({dumpJsonString(m_world.displayFault).toStdString()})},
                 {"signatureIDCreated", "fremdeDatei"},
                 {"number", "1"},
                 {"status", "Abholbereit"},
                 {"statusID", "fremd"},
                 {"historie", Json::array({"{}", "{}"})},
                 {"kva", true},
                 {"archived", true},
                 {"externalAccess", true},
                 {"pin", 1234},
                 {"branchID", "irgendwo"},
                 {"internalNotes", "vom Besucher"}};
        if (!id.isEmpty())
            job["$id"] = id.toStdString();
        return job;
    }

    static Json newCustomer()
    {
        return Json{{"firstName", "Max"}, {"lastName", "Neu"},   {"street", "Weg 1"}, {"plz", "11111"},
                    {"city", "Ort"},      {"email", "max@x.de"}, {"telephone", "01"}, {"code", "geklaut"}};
    }
};

// Without sign-in only the web program's key reaches the kiosk, and only where the shop switched its kiosk on;
// a missing store reads like a switched-off one.
TEST_F(KioskFunctionTest, OnlyTheKeyReachesAKioskThatIsOn)
{
    const Json match = Json{{"action", "matchCustomer"}, {"lastName", "Muster"}};
    struct Case
    {
        const char *what;
        QString storeId;
        QString credential;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"guest without key", m_world.shopA.storeId, QString(), Json{{"error", "Bitte melden Sie sich an."}}},
        {"unknown key", m_world.shopA.storeId, QStringLiteral("0_falsch"),
         Json{{"error", "Bitte melden Sie sich an."}}},
        {"kiosk off", m_world.shopB.storeId, m_world.key, Json{{"error", kKioskOff}}},
        {"no such store", QStringLiteral("gibtesnicht"), m_world.key, Json{{"error", kKioskOff}}},
        {"kiosk on", m_world.shopA.storeId, m_world.key, Json{{"customer", nullptr}}},
    };
    for (const Case &c : cases) {
        Json body = match;
        body["storeID"] = c.storeId.toStdString();
        EXPECT_EQ(m_world.backOffice(body, c.credential), c.expected) << c.what;
    }
    m_world.setKiosk(m_world.shopA, false);
    EXPECT_EQ(m_world.backOffice(storeBody(m_world.shopA, match)), Json({{"error", kKioskOff}}));
    // The shop's own staff still use their in-app kiosk.
    EXPECT_EQ(m_world.backOffice(storeBody(m_world.shopA, match), QString(), m_world.ownerA),
              Json({{"customer", nullptr}}));
}

// The server numbers the job, gives it the kiosk status, the one history entry and its flags, and takes no branch
// from the web kiosk, whatever the caller sent; the counter moves on by one and the new customer gets a number.
TEST_F(KioskFunctionTest, TheServerSetsWhatTheCallerMustNot)
{
    const qint64 lastJob = jsonInt(m_world.store(m_world.shopA), "jobNumber");
    const Json answer = m_world.backOffice(m_world.intake(m_world.shopA, visitorsJob(), newCustomer()));
    ASSERT_TRUE(answer.contains("newJob")) << answer.dump();
    const Json job = m_world.storedJob(m_world.shopA, answer);
    EXPECT_EQ(jsonString(job, "number"), QString::number(lastJob + 1));
    EXPECT_EQ(jsonInt(m_world.store(m_world.shopA), "jobNumber"), lastJob + 1);
    EXPECT_EQ(jsonString(job, "status"), QStringLiteral("Extern angelegt"));
    EXPECT_NE(jsonString(job, "statusID"), QStringLiteral("fremd"));
    ASSERT_EQ(job.at("historie").size(), 1u);
    const Json entry = nestedJson(job.at("historie").at(0));
    EXPECT_EQ(jsonString(entry, "message"), QStringLiteral("Der Status wurde auf \"Extern angelegt\" gesetzt"));
    EXPECT_EQ(jsonString(entry, "worker"), QStringLiteral("Kunde"));
    EXPECT_TRUE(jsonBool(entry, "public"));
    EXPECT_TRUE(jsonBool(job, "signedCreated"));
    EXPECT_FALSE(jsonBool(job, "kva"));
    EXPECT_FALSE(jsonBool(job, "archived"));
    EXPECT_FALSE(jsonBool(job, "externalAccess"));
    EXPECT_TRUE(job.at("branchID").is_null());
    EXPECT_TRUE(job.at("pin").is_null());
    EXPECT_EQ(jsonString(job, "internalNotes"), QString());
    EXPECT_EQ(jsonString(job, "code"), QStringLiteral("2580"));
    EXPECT_EQ(jsonString(job, "repairCost"), QStringLiteral("30.50")) << "not the counter's form";
    EXPECT_EQ(job.at("error").size(), 1u);
    EXPECT_EQ(m_world.signatureFile(m_world.shopA, jsonString(job, "signatureIDCreated")), KioskWorld::strokePng());

    const Json customer = m_world.document(m_world.shopA, kCustomers, jsonString(job, "customerID"));
    EXPECT_EQ(jsonString(customer, "lastName"), QStringLiteral("Neu"));
    EXPECT_EQ(jsonString(customer, "category"), QStringLiteral("Kunde"));
    EXPECT_FALSE(jsonString(customer, "number").isEmpty());
    EXPECT_FALSE(customer.contains("code") && customer.at("code").is_string()) << "a visitor set a password";
    // The job carries its customer as a counter-made job does, and its list shows the customer, not the JSON.
    const QString summary = jsonString(customer, "number") + u" Max Neu max@x.de Weg 1 11111 Ort"_s;
    EXPECT_EQ(jsonString(customer, "summary"), summary);
    const Json embedded = nestedJson(job.at("customer"));
    EXPECT_EQ(jsonString(embedded, "city"), u"Ort"_s);
    EXPECT_EQ(jsonString(embedded, "summary"), summary);
    EXPECT_EQ(JobEntity::fromJson(job).customer, jsonString(customer, "number") + u" Max Neu max@x.de"_s);
    // The web kiosk is not told the customer's record id, nor the job's embedded customer.
    EXPECT_EQ(jsonString(nestedJson(answer.at("newJob")), "customer"), QString());
    EXPECT_NE(jsonString(answer.at("customer"), "$id"), jsonString(customer, "$id"));
    // It is told the new customer's number, which the customer gives to follow the repair, and no contact data.
    EXPECT_EQ(jsonString(answer.at("customer"), "number"), jsonString(customer, "number"));
    EXPECT_FALSE(answer.at("customer").contains("email"));
}

// A retry with the same job id after a lost answer finds the job stored and does not store or number a second.
TEST_F(KioskFunctionTest, ARetryEndsTheFirstAttempt)
{
    const QString id = QStringLiteral("kioskjob1");
    Json customer = newCustomer();
    customer["$id"] = "kioskkunde1";
    const Json body = m_world.intake(m_world.shopA, visitorsJob(id), customer);
    const Json first = m_world.backOffice(body);
    const qint64 jobs = m_world.count(m_world.shopA, kJobs);
    const qint64 customers = m_world.count(m_world.shopA, kCustomers);
    const qint64 lastJob = jsonInt(m_world.store(m_world.shopA), "jobNumber");
    const Json second = m_world.backOffice(body);
    ASSERT_TRUE(second.contains("newJob")) << second.dump();
    EXPECT_EQ(jsonString(nestedJson(second.at("newJob")), "number"),
              jsonString(nestedJson(first.at("newJob")), "number"));
    EXPECT_EQ(m_world.count(m_world.shopA, kJobs), jobs);
    EXPECT_EQ(m_world.count(m_world.shopA, kCustomers), customers);
    EXPECT_EQ(jsonInt(m_world.store(m_world.shopA), "jobNumber"), lastJob);
}

// A job without signature (or with a file the visitor names), or without a name for a new customer, is refused and
// leaves nothing behind: no job, no customer, no number used.
TEST_F(KioskFunctionTest, IncompleteIntakesStoreNothing)
{
    Json nameless = newCustomer();
    nameless["lastName"] = "  ";
    const qint64 jobs = m_world.count(m_world.shopA, kJobs);
    const qint64 customers = m_world.count(m_world.shopA, kCustomers);
    const qint64 lastJob = jsonInt(m_world.store(m_world.shopA), "jobNumber");
    const Json withoutSignature = m_world.intake(m_world.shopA, visitorsJob(), newCustomer(), false, QByteArray());
    const Json notAPng = m_world.intake(m_world.shopA, visitorsJob(), newCustomer(), false, QByteArray("GIF89a"));
    for (const Json &body : {withoutSignature, notAPng})
        EXPECT_EQ(m_world.backOffice(body), Json({{"error", "Bitte unterschreiben Sie den Auftrag."}}));
    EXPECT_EQ(m_world.backOffice(m_world.intake(m_world.shopA, visitorsJob(), nameless)),
              Json({{"error", "Bitte geben Sie Vor- und Nachnamen an."}}));
    EXPECT_EQ(m_world.count(m_world.shopA, kJobs), jobs);
    EXPECT_EQ(m_world.count(m_world.shopA, kCustomers), customers);
    EXPECT_EQ(jsonInt(m_world.store(m_world.shopA), "jobNumber"), lastJob);
}

// A customer found by name and address is told back to the web kiosk with only what the visitor typed, under a
// match token; the intake with that token files the job under the stored customer. A made-up token, or the
// customer's real id, makes a new customer instead of reaching someone's record.
TEST_F(KioskFunctionTest, AnAnonymousMatchAnswersATokenAndWhatWasTyped)
{
    const Json typed{{"action", "matchCustomer"}, {"firstName", "erika"}, {"lastName", "Muster"},
                     {"street", "Hauptstraße 5"}, {"plz", "12345"},       {"city", "Musterstadt"}};
    const Json found = m_world.backOffice(storeBody(m_world.shopA, typed)).at("customer");
    EXPECT_EQ(keysOf(found), (std::set<std::string>{"$id", "firstName", "lastName", "street", "plz", "city"}));
    const QString realId = jsonString(m_world.regularCustomer, "$id");
    EXPECT_NE(jsonString(found, "$id"), realId);
    // The shop's own staff get the record as before.
    const Json staff = m_world.backOffice(storeBody(m_world.shopA, typed), QString(), m_world.ownerA).at("customer");
    EXPECT_EQ(jsonString(staff, "email"), QStringLiteral("erika@example.com"));

    const auto customerOfIntake = [&](const Json &customer) {
        const Json answer = m_world.backOffice(m_world.intake(m_world.shopA, visitorsJob(), customer, true));
        const Json job = m_world.storedJob(m_world.shopA, answer);
        return jsonString(job, "customerID");
    };
    EXPECT_EQ(customerOfIntake(found), realId);
    Json forged = newCustomer();
    forged["$id"] = "mffffffffffffffffffffffffffffffffff";
    EXPECT_NE(customerOfIntake(forged), realId);
    Json guessed = newCustomer();
    guessed["$id"] = realId.toStdString();
    EXPECT_NE(customerOfIntake(guessed), realId);
}

// A returning customer is found by number or name and the serial number of an earlier job; the web kiosk is told
// the greeting and the device, never the address, e-mail or telephone. Guessing is slowed down per name.
TEST_F(KioskFunctionTest, ARegularCustomerIsFoundByNameAndSerial)
{
    const auto match = [&](const char *numberName, const char *serial) {
        return m_world.backOffice(storeBody(
            m_world.shopA, Json{{"action", "matchRegularCustomer"}, {"numberName", numberName}, {"imeiSN", serial}}));
    };
    for (const char *numberName : {"23051", "Erika Muster", " muster "}) {
        const Json answer = match(numberName, KioskWorld::kSerial);
        ASSERT_TRUE(answer.at("customer").is_object()) << numberName << answer.dump();
        EXPECT_EQ(keysOf(answer.at("customer")), (std::set<std::string>{"$id", "anrede", "firstName", "lastName"}));
        EXPECT_EQ(answer.at("deviceId"), m_world.device.at("$id"));
    }
    EXPECT_EQ(match("Erika Muster", "SN-FALSCH"), Json({{"customer", nullptr}}));
    EXPECT_EQ(match("23050", KioskWorld::kSerial), Json({{"customer", nullptr}}));
    for (int i = 0; i < 5; ++i)
        match("Fremd", "SN-RATEN");
    EXPECT_EQ(match("Fremd", KioskWorld::kSerial),
              Json({{"error", "Zu viele Versuche. Bitte versuchen Sie es später erneut."}}));
    EXPECT_TRUE(match("23051", KioskWorld::kSerial).at("customer").is_object());
}

// A business customer signs in with the code the shop gave: compared with the stored hash on the server, the
// answer without the hash, and a wrong code a few times locks the address.
TEST_F(KioskFunctionTest, ABusinessCustomerSignsInWithItsCode)
{
    const auto login = [&](const char *code) {
        return m_world.backOffice(storeBody(
            m_world.shopA, Json{{"action", "matchB2BCustomer"}, {"email", "einkauf@bau.example"}, {"code", code}}));
    };
    const Json customer = login(KioskWorld::kBusinessCode).at("customer");
    ASSERT_TRUE(customer.is_object());
    EXPECT_EQ(jsonString(customer, "firm"), QStringLiteral("Bau GmbH"));
    EXPECT_FALSE(customer.contains("code"));
    EXPECT_EQ(login("falsch"), Json({{"customer", nullptr}}));
    for (int i = 0; i < 5; ++i)
        login("falsch");
    EXPECT_TRUE(login(KioskWorld::kBusinessCode).contains("error"));
}

// A firm's address may be shared by many customers (its staff, its branches) stored before the one with the
// code; the sign-in looks past any first page, and finds the firm though an import stored it without category.
TEST_F(KioskFunctionTest, ABusinessCustomerIsFoundBehindManySharingItsAddress)
{
    const char *shared = "zentrale@kette.example";
    for (int i = 0; i < 120; ++i) {
        m_world.create(m_world.shopA, backend_ids::collection::kCustomersAndSuppliers,
                       Json{{"number", std::to_string(30000 + i)},
                            {"category", "Kunde"},
                            {"lastName", "Kette"},
                            {"email", shared}});
    }
    m_world.create(m_world.shopA, backend_ids::collection::kCustomersAndSuppliers,
                   Json{{"number", "30999"},
                        {"firm", "Kette AG"},
                        {"lastName", "Kette"},
                        {"email", shared},
                        {"code", hashAccessPassword(QLatin1String(KioskWorld::kBusinessCode)).toStdString()}});
    const Json answer = m_world.backOffice(storeBody(
        m_world.shopA, Json{{"action", "matchB2BCustomer"}, {"email", shared}, {"code", KioskWorld::kBusinessCode}}));
    ASSERT_TRUE(answer.at("customer").is_object()) << answer.dump();
    EXPECT_EQ(jsonString(answer.at("customer"), "firm"), QStringLiteral("Kette AG"));
}

// Nobody reads the shop through its kiosk: a guest gets neither the store, nor a customer, nor the catalogue;
// the web program's key gets the catalogue in the answer, never as a file left for anyone to fetch.
TEST_F(KioskFunctionTest, TheCatalogueGoesOnlyToTheKeyAndInTheAnswer)
{
    const QString storePath = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                                  .arg(QLatin1String(backend_ids::database::kMain),
                                       QLatin1String(backend_ids::collection::kStores), m_world.shopA.storeId);
    // A guest reads nothing of the store; the web program's key its public view, without the secrets.
    const Json store = m_world.store(m_world.shopA);
    ASSERT_FALSE(jsonString(store, "addCustomerPin").isEmpty());
    EXPECT_EQ(m_world.http.call("GET", storePath).status, 401);
    const RawReply programStore = m_world.http.call("GET", storePath, QString(), nullptr,
                                                    {{"X-Appwrite-Key", m_world.key.toLatin1()}});
    ASSERT_EQ(programStore.status, 200) << programStore.body.toStdString();
    EXPECT_EQ(jsonString(programStore.json(), "storeName"), jsonString(store, "storeName"));
    for (const char *secret : {"addCustomerPin", "teamID", "storeSpecificDatabase", "customSMTP"})
        EXPECT_TRUE(jsonString(programStore.json(), secret).isEmpty()) << secret;
    const QString customerPath = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                                     .arg(m_world.shopA.databaseId, QLatin1String(kCustomers),
                                          jsonString(m_world.regularCustomer, "$id"));
    EXPECT_NE(m_world.http.call("GET", customerPath).status, 200);
    EXPECT_NE(
        m_world.http.call("GET", customerPath, QString(), nullptr, {{"X-Appwrite-Key", m_world.key.toLatin1()}}).status,
        200);
    const Json devices = m_world.backOffice(storeBody(m_world.shopA, Json{{"action", "loadDevices"}}));
    ASSERT_TRUE(devices.contains("catalogue")) << devices.dump();
    EXPECT_FALSE(devices.contains("fileID"));
    EXPECT_EQ(devices.at("catalogue").at("devices").size(), 1u);
    EXPECT_EQ(jsonString(devices.at("catalogue").at("kioskStatus"), "name"), QStringLiteral("Extern angelegt"));
    const Json faults = m_world.backOffice(
        storeBody(m_world.shopA, Json{{"action", "loadErrors"}, {"deviceId", m_world.device.at("$id")}}));
    EXPECT_EQ(faults.at("catalogue").at("errors").size(), 2u);
    EXPECT_EQ(m_world.backOffice(storeBody(m_world.shopA, Json{{"action", "loadDevices"}}), QString()),
              Json({{"error", "Bitte melden Sie sich an."}}));
    EXPECT_EQ(m_world.backOffice(storeBody(m_world.shopB, Json{{"action", "loadDevices"}})),
              Json({{"error", kKioskOff}}));
}

} // namespace
} // namespace corvalind::testing
