/*
 * Drives the record-package function from end to end: a package goes up as a file, an asynchronous
 * execution is started on it and polled to its end, and a second execution asks for the first
 * one's errors, where an empty string stands for success. The tests then read the documents back
 * through the documents API, or listen on a realtime socket, and judge a run by what is stored and
 * announced. The helpers build on one another: the upload gives the file id, the body wraps it,
 * and the run sends it under the session of the caller being tested. Refused packages have to
 * leave the shop as it was, while accepted ones have to look like the same writes made singly.
 */
#include "server/realtime_socket.h"
#include "server/world.h"

#include "core/utils/json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *kFunction = backend_ids::function::kRecordPackages;
constexpr const char *kCustomers = backend_ids::collection::kCustomersAndSuppliers;

// The record-package function over plain HTTP, as the application calls it: upload, run asynchronously,
// poll, then ask for the errors.
class RecordPackageFunctionTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so no World object is handed from one test to
    // the next. The tests count on that when they compare totals with fixed numbers.
    World m_world;

    // Uploads under the session that is passed in, which lets a test choose who owns the file, and
    // returns the id that goes into "cvdID".
    QString uploadPackage(const QString &session, const Json &package)
    {
        const RawReply reply = m_world.upload(session, QLatin1String(World::kPackagesBucket),
                                              QStringLiteral("upload.cvd"), dumpJson(package));
        // EXPECT and not ASSERT, since GoogleTest's ASSERT macros can't be used in a method that
        // returns a value. The same holds for the other helpers here that return something.
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return toQString(reply.json()["$id"].get<std::string>());
    }

    // The run's "errors" as checkForErrors tells it.
    std::string run(const QString &session, Json body)
    {
        // The function's input is JSON text inside the JSON of the request, hence the inner dump.
        // With "async" the server answers 202 before the result exists, so this reply is good for
        // nothing but the execution id.
        const RawReply started = m_world.http.call(
            "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kFunction)), session,
            Json{{"body", dumpJsonString(body).toStdString()}, {"async", true}});
        EXPECT_EQ(started.status, 202) << started.body.toStdString();
        const std::string executionId = started.json()["$id"].get<std::string>();
        // Ten seconds bound the polling, so a run that never reaches an end state can't hang the
        // whole suite.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const Json execution = m_world.http
                                       .call("GET",
                                             QStringLiteral("/functions/%1/executions/%2")
                                                 .arg(QLatin1String(kFunction), QString::fromStdString(executionId)),
                                             session)
                                       .json();
            // Both end states leave the loop alike. Whether the run succeeded is not decided here
            // but by the errors asked for below.
            if (execution["status"] == "completed" || execution["status"] == "failed")
                break;
            // Nothing in this loop returns to a Qt event loop, so events queued for this thread
            // are handled here between two polls.
            QCoreApplication::processEvents();
        }
        // This execution is started without "async", so its result is read straight from the
        // reply. It names the first execution by id and does no import of its own.
        const RawReply checked = m_world.http.call(
            "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kFunction)), session,
            Json{{"body", dumpJsonString(Json{{"checkForErrors", true}, {"executionId", executionId}}).toStdString()}});
        // The function's answer arrives as text in "responseBody" and has to be parsed a second
        // time. Reading "errors" with at() throws if the key is absent, so an answer without it
        // breaks the test and can't pass for an empty, successful one.
        const Json answer = *tryParseJson(toQString(checked.json()["responseBody"].get<std::string>()).toUtf8());
        return answer.at("errors").get<std::string>();
    }

    // Database and store come from the shop passed in, whoever the caller is, which lets a test
    // send one shop's ids under another's session. Without overwrite, records are added or updated
    // by id; with it, the package replaces what its family held. The file id may be empty if the
    // caller fills in "cvdID" later.
    Json body(const TestShop &shop, const QString &fileId, bool overwrite = false)
    {
        return Json{{"targetDatabase", shop.databaseId.toStdString()},
                    {"storeID", shop.storeId.toStdString()},
                    {"cvdID", fileId.toStdString()},
                    {"useTemplate", false},
                    {"overwrite", overwrite},
                    {"deleteFile", true}};
    }

    Json conditions(const TestShop &shop)
    {
        // Reads as the owner of the shop in question and not as whoever ran the import. A total of
        // 0 then means that nothing was written there, and not that the reader had no access.
        return m_world.http
            .call("GET", World::documentsPath(shop.databaseId, QLatin1String(World::kConditions)),
                  shop.storeId == m_world.shopA.storeId ? m_world.ownerA : m_world.ownerB)
            .json();
    }

    // The id is fixed by the test so that a later package can hit the same document again.
    static Json condition(const char *id, int index, const char *name)
    {
        return Json{{"$id", id}, {"index", index}, {"name", name}};
    }

    QString sessionOf(const TestShop &shop) const
    {
        // There are two shops in play, so whatever isn't shop A is read as shop B.
        return shop.storeId == m_world.shopA.storeId ? m_world.ownerA : m_world.ownerB;
    }

    // The shop's customers in their order, or those whose last name holds `needle` (found through the search
    // index first, as the customer list's search is).
    Json customers(const TestShop &shop, const QString &needle = {})
    {
        // The queries travel as percent-encoded JSON objects under the keys queries[0] and
        // queries[1]. The limit of 5000 lies above the 2000 customers of the largest packages
        // here, so the list isn't cut short at a smaller page size.
        QString path = World::documentsPath(shop.databaseId, QLatin1String(kCustomers)) +
            QStringLiteral("?queries%5B0%5D=") +
            QString::fromUtf8(dumpJson(Json{{"method", "limit"}, {"values", {5000}}}).toPercentEncoding());
        // An empty needle leaves the filter out altogether. Otherwise the match may lie inside a
        // word: "bauer" finds "Neubauer", and "randt" finds "Brandt".
        if (!needle.isEmpty())
            path += QStringLiteral("&queries%5B1%5D=") +
                QString::fromUtf8(
                        dumpJson(
                            Json{{"method", "contains"}, {"attribute", "lastName"}, {"values", {needle.toStdString()}}})
                            .toPercentEncoding());
        const RawReply reply = m_world.http.call("GET", path, sessionOf(shop));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }

    // A write of one customer through the documents API, as the application makes it.
    void writeCustomer(const TestShop &shop, const QByteArray &method, const std::string &id, Json data)
    {
        // Set on a copy, since data is passed by value. The caller can therefore use the same
        // object in a package and in a single write.
        data["storeID"] = shop.storeId.toStdString();
        QString path = World::documentsPath(shop.databaseId, QLatin1String(kCustomers));
        Json body{{"data", data}};
        // A creation carries its id in the request, where "unique()" asks for a new one, while
        // other methods address the document by path: PATCH on "k1" goes to the collection's path
        // with "/k1" appended.
        if (method == "POST")
            body["documentId"] = id;
        else
            path += u'/' + QString::fromStdString(id);
        const RawReply reply = m_world.http.call(method, path, sessionOf(shop), body);
        // Creating and updating may answer with different success codes, so anything below 300
        // will do.
        EXPECT_LT(reply.status, 300) << reply.body.toStdString();
    }

    // Number 7 gives id "k7", number "100007" and last name "Groß 7". The running number keeps ids
    // distinct and makes a single record findable by name, as with "Groß 1999" among 2000.
    static Json customer(int number)
    {
        return Json{{"$id", "k" + std::to_string(number)},
                    {"number", std::to_string(100000 + number)},
                    {"lastName", "Groß " + std::to_string(number)},
                    {"city", "Dresden"},
                    {"plz", "01067"}};
    }

    // A document with what differs between two shops' equal writes put in common terms.
    static Json comparable(Json document, const TestShop &shop)
    {
        // Times and database differ between the two shops even when the writes are equal, so they
        // are dropped before comparing.
        for (const char *own : {"$createdAt", "$updatedAt", "$databaseId"})
            document.erase(own);
        // The store is checked before it is replaced by a common word. After that, a document
        // filed under the wrong shop would look the same as a right one.
        EXPECT_EQ(document["storeID"], shop.storeId.toStdString());
        document["storeID"] = "laden";
        // Permission strings contain the shop's team id. Putting one word in its place removes
        // that difference but keeps the rest of the string, so differing permissions still fail
        // the comparison.
        for (Json &permission : document["$permissions"]) {
            QString text = toQString(permission.get<std::string>());
            permission = text.replace(shop.teamId, QStringLiteral("team")).toStdString();
        }
        return document;
    }
};

// The first record tries to settle for itself who may read it and where it lands. The run succeeds
// all the same, and both records end up in shop A with that shop's store id.
TEST_F(RecordPackageFunctionTest, WritesIntoTheCallersShopAndDropsTheBackendsOwnKeys)
{
    // An ordinary condition to which four kinds of claims are added: permissions for anyone, shop
    // B's database, another collection and shop B's store. The second record has none, so both
    // must come out the same.
    Json hostile = condition("kratzer", 1, "Kratzer");
    hostile["$permissions"] = Json::array({"read(\"any\")", "update(\"any\")"});
    hostile["$databaseId"] = m_world.shopB.databaseId.toStdString();
    hostile["$collectionId"] = World::kStores;
    hostile["storeID"] = m_world.shopB.storeId.toStdString();
    const Json package{{"conditions", Json::array({hostile, condition("bruch", 2, "Displaybruch")})}};

    EXPECT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, package))), "");

    const Json stored = conditions(m_world.shopA);
    ASSERT_EQ(stored["total"], 2);
    for (const Json &document : stored["documents"]) {
        EXPECT_EQ(document["storeID"], m_world.shopA.storeId.toStdString());
        for (const Json &permission : document["$permissions"])
            EXPECT_EQ(permission.get<std::string>().find("any"), std::string::npos) << permission;
    }
    // Shop B is looked at too, since a record that followed its own "$databaseId" would be missing
    // from shop A and turn up here.
    EXPECT_EQ(conditions(m_world.shopB)["total"], 0);
}

// Three callers send the same valid package, so what gets them refused is who they are or which
// database they name. The errors have to be non-empty, but their wording is left open. Both shops
// are counted afterwards, because the third case aims at shop B's database with shop A's store.
TEST_F(RecordPackageFunctionTest, RefusesStrangersNonAdminsAndOtherDatabasesAndWritesNothing)
{
    const Json package{{"conditions", Json::array({condition("kratzer", 1, "Kratzer")})}};
    struct Case
    {
        const char *what;
        QString session;
        Json body;
    };
    // No file exists yet at this point; the loop below puts the id in. Here just the database is
    // exchanged, and the store stays shop A's.
    Json otherDatabase = body(m_world.shopA, {});
    otherDatabase["targetDatabase"] = m_world.shopB.databaseId.toStdString();
    const std::vector<Case> cases = {
        {"member of another shop", m_world.ownerB, body(m_world.shopA, {})},
        {"worker without admin rights", m_world.workerA, body(m_world.shopA, {})},
        {"body naming another database", m_world.ownerA, otherDatabase},
    };
    // Taken by value, because each round writes its own file id into the body. The upload runs
    // under the case's own session, so the file comes from the same caller as the run.
    for (Case c : cases) {
        c.body["cvdID"] = uploadPackage(c.session, package).toStdString();
        EXPECT_NE(run(c.session, c.body), "") << c.what;
    }
    EXPECT_EQ(conditions(m_world.shopA)["total"], 0);
    EXPECT_EQ(conditions(m_world.shopB)["total"], 0);
}

// The package is sent with overwrite, so a run that deleted or wrote before checking everything
// would show: "alt" would be gone, or "neu1" or the entry under "errors" would be there. A failure
// in the second condition has to hold back the families and records that are fine as well.
TEST_F(RecordPackageFunctionTest, AFailedRecordLeavesEveryFamilyAsItWas)
{
    ASSERT_EQ(run(m_world.ownerA,
                  body(m_world.shopA,
                       uploadPackage(m_world.ownerA, Json{{"conditions", Json::array({condition("alt", 1, "Alt")})}}))),
              "");
    // The extra key is this record's one flaw. It stands second in its list, and the message
    // counts from 1, hence "Datensatz 2".
    Json broken = condition("neu2", 3, "Defekt");
    broken["unbekannt"] = "x";
    const Json package{{"errors", Json::array({Json{{"index", 1}, {"name", "Akku"}}})},
                       {"conditions", Json::array({condition("neu1", 2, "Neu"), broken})}};

    const std::string errors = run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, package), true));

    EXPECT_NE(errors.find("Datensatz 2 von conditions"), std::string::npos) << errors;
    const Json stored = conditions(m_world.shopA);
    ASSERT_EQ(stored["total"], 1);
    EXPECT_EQ(stored["documents"][0]["$id"], "alt");
    // The valid "Akku" entry of the "errors" family is looked for in the faults collection and
    // must not have arrived there.
    EXPECT_EQ(m_world.http
                  .call("GET",
                        World::documentsPath(m_world.shopA.databaseId, QLatin1String(backend_ids::collection::kFaults)),
                        m_world.ownerA)
                  .json()["total"],
              0);
}

// Follows one family through three imports. Appending a and b and then b and c leaves three
// documents, since the second b updates the first; overwriting with d alone leaves one.
TEST_F(RecordPackageFunctionTest, AppendUpdatesByIdAndOverwriteReplacesTheFamily)
{
    const auto importing = [&](const Json &records, bool overwrite) {
        return run(m_world.ownerA,
                   body(m_world.shopA, uploadPackage(m_world.ownerA, Json{{"conditions", records}}), overwrite));
    };
    ASSERT_EQ(importing(Json::array({condition("a", 1, "Eins"), condition("b", 2, "Zwei")}), false), "");
    ASSERT_EQ(importing(Json::array({condition("b", 2, "Zwei neu"), condition("c", 3, "Drei")}), false), "");
    Json stored = conditions(m_world.shopA);
    ASSERT_EQ(stored["total"], 3);

    ASSERT_EQ(importing(Json::array({condition("d", 1, "Nur noch eins")}), true), "");
    stored = conditions(m_world.shopA);
    ASSERT_EQ(stored["total"], 1);
    EXPECT_EQ(stored["documents"][0]["name"], "Nur noch eins");
}

// An empty error text is what the caller reads as success, so it must not appear for a run that
// failed, nor for an execution id that was never given out.
TEST_F(RecordPackageFunctionTest, AFailedOrUnknownRunIsNeverReportedAsSuccess)
{
    // A package that is no JSON object: the run answers an error, which the check reports.
    const RawReply reply = m_world.upload(m_world.ownerA, QLatin1String(World::kPackagesBucket),
                                          QStringLiteral("upload.cvd"), QByteArray("[1,2,3]"));
    const QString fileId = toQString(reply.json()["$id"].get<std::string>());
    EXPECT_NE(run(m_world.ownerA, body(m_world.shopA, fileId)), "");

    const RawReply checked = m_world.http.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kFunction)), m_world.ownerA,
        Json{{"body", dumpJsonString(Json{{"checkForErrors", true}, {"executionId", "gibtesnicht"}}).toStdString()}});
    const Json answer = *tryParseJson(toQString(checked.json()["responseBody"].get<std::string>()).toUtf8());
    EXPECT_NE(answer["errors"], "");
}

// The bad record stands at place 1000 of 2000, with 999 good ones before it and 1000 after. A run
// that wrote in portions and stopped at the fault would leave some of them behind, and the total
// would no longer be 1.
TEST_F(RecordPackageFunctionTest, OneBadRecordAmongThousandsWritesNothingAndIsNamed)
{
    writeCustomer(m_world.shopA, "POST", "alt", Json{{"lastName", "Altbestand"}});
    struct Case
    {
        const char *what;
        Json record;
        std::string named;
    };
    // Each bad record starts as a valid customer and gets a single flaw, so the refusal can't come
    // from anything else. The last case of the list is no object at all or, for the id, is named
    // by its id and not by its place.
    Json unknownKey = customer(1000);
    unknownKey["unbekannt"] = "x";
    Json wrongType = customer(1000);
    wrongType["version"] = "zwei";
    Json noList = customer(1000);
    noList["parentCustomers"] = "k1";
    Json badId = customer(1000);
    badId["$id"] = "-böse";
    const std::vector<Case> cases = {
        {"unknown attribute", unknownKey, "Datensatz 1000 von customers"},
        {"text for a number", wrongType, "Datensatz 1000 von customers"},
        {"text for a list", noList, "Datensatz 1000 von customers"},
        {"no object", Json("kein Objekt"), "Datensatz 1000 von customers"},
        {"invalid id", badId, "-böse"},
    };
    for (const Case &c : cases) {
        Json records = Json::array();
        for (int i = 1; i <= 2000; ++i)
            records.push_back(i == 1000 ? c.record : customer(i));
        const std::string errors = run(
            m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, Json{{"customers", records}})));
        EXPECT_NE(errors.find(c.named), std::string::npos) << c.what << ": " << errors;
        const Json stored = customers(m_world.shopA);
        // ASSERT, since the next line reads the first document and needs the list to hold one.
        ASSERT_EQ(stored["total"], 1) << c.what;
        EXPECT_EQ(stored["documents"][0]["$id"], "alt") << c.what;
    }
    // The search index still follows single writes after the refused runs.
    writeCustomer(m_world.shopA, "POST", "neu", Json{{"lastName", "Neubauer"}});
    // The needle lies inside "Neubauer" and not in "Altbestand", so the one hit has to be the new
    // customer.
    const Json found = customers(m_world.shopA, QStringLiteral("bauer"));
    ASSERT_EQ(found["total"], 1);
    EXPECT_EQ(found["documents"][0]["$id"], "neu");
}

// The same changes go two ways, into shop A as one package and into shop B as single writes, and
// the results are compared document by document. Both shops start with an equal "k1", so that
// updating is covered as well as creating.
TEST_F(RecordPackageFunctionTest, PresentIdsAreUpdatedAndNewOnesCreatedAsSingleWritesWouldDo)
{
    for (const TestShop *shop : {&m_world.shopA, &m_world.shopB})
        writeCustomer(*shop, "POST", "k1", Json{{"lastName", "Alt"}, {"city", "Dresden"}, {"version", 1}});
    // Names neither city nor version. What becomes of the stored "Dresden" and 1 has to be the
    // same after the import as after the PATCH in shop B.
    const Json update{{"lastName", "Neu"}, {"parentCustomers", {"k9"}}};
    const Json created{{"firstName", "Jürgen"}, {"version", 3}, {"plz", "01067"}, {"city", "Leipzig"}};
    // Carries no id. In the package that asks for a new document, and its counterpart in shop B is
    // the write with "unique()".
    const Json unnamed{{"lastName", "Ohne Nummer"}};
    const auto withId = [](Json data, const char *id) {
        data["$id"] = id;
        return data;
    };
    // The order k1, k2, unnamed is repeated by the single writes below. The comparison pairs
    // documents by position, so changing one order means changing the other.
    const Json package{{"customers", Json::array({withId(update, "k1"), withId(created, "k2"), unnamed})}};
    ASSERT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, package))), "");
    writeCustomer(m_world.shopB, "PATCH", "k1", update);
    writeCustomer(m_world.shopB, "POST", "k2", created);
    writeCustomer(m_world.shopB, "POST", "unique()", unnamed);

    const Json imported = customers(m_world.shopA);
    const Json single = customers(m_world.shopB);
    ASSERT_EQ(imported["total"], 3);
    ASSERT_EQ(single["total"], 3);
    for (std::size_t i = 0; i < 3; ++i) {
        Json ours = comparable(imported["documents"][i], m_world.shopA);
        Json theirs = comparable(single["documents"][i], m_world.shopB);
        if (i == 2) { // a new id each
            EXPECT_NE(ours["$id"], theirs["$id"]);
            ours.erase("$id");
            theirs.erase("$id");
        }
        EXPECT_EQ(ours, theirs) << i;
    }
    EXPECT_EQ(imported["documents"][1]["city"], "Leipzig");
    // Found through the search index like the single writes.
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("Nummer"))["total"], 1);
    // The update renamed k1 from "Alt" to "Neu". A hit here would mean that the old name was still
    // in the search index.
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("Alt"))["total"], 0);
    // ... and so is a single write after the import.
    writeCustomer(m_world.shopA, "POST", "k3", Json{{"lastName", "Nachzügler"}});
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("Nachz"))["total"], 1);
}

// Two records under one id would leave one document holding the later one, though both were counted as
// written. Whether the id is new or already stored, the package is refused with the id and the second record
// named, and nothing of it is written, not even the families before it.
TEST_F(RecordPackageFunctionTest, ARepeatedIdRefusesThePackageAndNamesIt)
{
    // "k1" is stored beforehand so that the second case can repeat an id that already exists,
    // which by itself would be a plain update.
    writeCustomer(m_world.shopA, "POST", "k1", Json{{"lastName", "Altbestand"}});
    const auto withId = [](int number, const char *id) {
        Json record = customer(number);
        record["$id"] = id;
        return record;
    };
    struct Case
    {
        const char *what;
        Json records;
        std::string named;
    };
    // The number in the message is that of the repetition, counted from 1. In the first case "k7"
    // stands at places 2 and 4, so 4 is named; in the second "k1" stands at 1 and 3, so 3 is.
    const std::vector<Case> cases = {
        {"two new records", Json::array({customer(2), withId(3, "k7"), customer(4), withId(5, "k7")}),
         "Datensatz 4 von customers: Die ID \"k7\" kommt im Datenpaket mehrfach vor."},
        {"a stored id twice", Json::array({withId(2, "k1"), customer(3), withId(4, "k1")}),
         "Datensatz 3 von customers: Die ID \"k1\" kommt im Datenpaket mehrfach vor."},
    };
    for (const Case &c : cases) {
        // The condition is valid and belongs to another family than the repeated id, so its
        // absence afterwards shows that the whole package was held back.
        const Json package{{"conditions", Json::array({condition("kratzer", 1, "Kratzer")})}, {"customers", c.records}};
        EXPECT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, package))), c.named) << c.what;
        const Json stored = customers(m_world.shopA);
        ASSERT_EQ(stored["total"], 1) << c.what;
        EXPECT_EQ(stored["documents"][0]["lastName"], "Altbestand") << c.what;
        EXPECT_EQ(conditions(m_world.shopA)["total"], 0) << c.what;
    }
    // Records that ask for new ids repeat nothing.
    const Json unnamed{{"lastName", "Ohne Nummer"}};
    ASSERT_EQ(
        run(m_world.ownerA,
            body(m_world.shopA, uploadPackage(m_world.ownerA, Json{{"customers", Json::array({unnamed, unnamed})}}))),
        "");
    // The stored customer and two new ones: equal records without an id don't count as a
    // repetition.
    EXPECT_EQ(customers(m_world.shopA)["total"], 3);
}

// A client subscribed to shop A's conditions hears nothing of a refused package and one notice per
// kind of change for an accepted one, however many records it holds.
TEST_F(RecordPackageFunctionTest, RealtimeClientsHearAnImportButNotARefusedOne)
{
    const QString channel = QStringLiteral("databases.%1.collections.%2.documents")
                                .arg(m_world.shopA.databaseId, QLatin1String(World::kConditions));
    RealtimeSocket socket(
        m_world.server.endpoint(), RealtimeSocket::channelsQuery(m_world.server.projectId(), {channel}),
        {{"X-Fallback-Cookies",
          dumpJson(Json{{"a_session_" + m_world.server.projectId().toStdString(), m_world.ownerA.toStdString()}})}});
    // Waiting for this frame first makes sure that the connection stands before an import starts;
    // events sent earlier could be missed.
    ASSERT_EQ(socket.next().value("type", std::string()), "connected");
    Json records = Json::array();
    for (int i = 1; i <= 50; ++i)
        records.push_back(Json{{"$id", "z" + std::to_string(i)}, {"index", i}, {"name", "Zustand"}});
    Json refused = records;
    // Position 25 is the 26th record, so 25 valid ones come before the text that stands where a
    // number belongs. None of them may be announced.
    refused[25]["index"] = "viele";

    EXPECT_NE(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, {{"conditions", refused}}))), "");
    for (const Json &frame : socket.drain())
        EXPECT_NE(frame.value("type", std::string()), "event") << frame.dump();

    ASSERT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, {{"conditions", records}}))), "");
    const Json event = socket.nextOfType("event");
    ASSERT_TRUE(event.is_object()) << "no event after the import";
    const std::string created = channel.toStdString() + ".*.create";
    // An event lists several names for the same change. The one looked for has a wildcard in place
    // of the document id, so it fits whichever record the notice carries.
    const Json &names = event["data"]["events"];
    EXPECT_NE(std::find(names.begin(), names.end(), created), names.end()) << names.dump();
    EXPECT_EQ(event["data"]["payload"]["storeID"], m_world.shopA.storeId.toStdString());
    for (const Json &frame : socket.drain())
        EXPECT_NE(frame.value("type", std::string()), "event") << "one notice for the whole family";

    // Overwriting the 50 with 2: one deletion and one creation are heard, not 52 changes.
    const Json two = Json::array({condition("neu1", 1, "Neu"), condition("neu2", 2, "Neuer")});
    ASSERT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, {{"conditions", two}}), true)), "");
    std::vector<std::string> heard;
    // The first wait uses the default time and later ones 500 ms, as further notices should follow
    // closely. The loop ends when no event frame comes back any more.
    for (Json frame = socket.nextOfType("event"); frame.is_object(); frame = socket.nextOfType("event", 500)) {
        const Json &events = frame["data"]["events"];
        for (const char *action : {"delete", "create"}) {
            if (std::find(events.begin(), events.end(), channel.toStdString() + ".*." + action) != events.end())
                heard.emplace_back(action);
        }
    }
    // The order counts too: a client that heard the creation before the deletion could end up with
    // an empty list.
    EXPECT_EQ(heard, (std::vector<std::string>{"delete", "create"}));
    const Json stored = conditions(m_world.shopA);
    ASSERT_EQ(stored["total"], 2);
    EXPECT_EQ(stored["documents"][1]["name"], "Neuer");
}

// Covers the search index when a large family is replaced: the 2000 old names have to vanish from
// it, the two new ones have to be found, and single writes afterwards have to keep it up to date.
TEST_F(RecordPackageFunctionTest, OverwritingThousandsLeavesOnlyThePackageFindable)
{
    Json records = Json::array();
    for (int i = 1; i <= 2000; ++i)
        records.push_back(customer(i));
    ASSERT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, {{"customers", records}}))), "");
    // Shows that the first import did reach the index. Without this, finding no "Groß" later would
    // prove nothing.
    ASSERT_EQ(customers(m_world.shopA, QStringLiteral("Groß 1999"))["total"], 1);

    const Json fresh = Json::array({Json{{"lastName", "Krause"}}, Json{{"lastName", "Kramer"}}});
    ASSERT_EQ(run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, {{"customers", fresh}}), true)),
              "");
    EXPECT_EQ(customers(m_world.shopA)["total"], 2);
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("Groß"))["total"], 0);
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("Kra"))["total"], 2);
    // Single writes after it still keep the search index.
    writeCustomer(m_world.shopA, "POST", "k1", Json{{"lastName", "Krawinkel"}});
    // "Krawinkel" would raise the hits for "Kra" from two to three. Renaming it to "Brandt" has to
    // bring them back to two and make "randt" findable, so both the removal of the old name and
    // the entry of the new one are seen.
    writeCustomer(m_world.shopA, "PATCH", "k1", Json{{"lastName", "Brandt"}});
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("Kra"))["total"], 2);
    EXPECT_EQ(customers(m_world.shopA, QStringLiteral("randt"))["total"], 1);
}

} // namespace
} // namespace corvalind::testing
