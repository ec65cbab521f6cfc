#include "support/backend_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/query.h"
#include "core/utils/iso_date.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace appwrite;

class Documents : public BackendSuite
{
protected:
    Databases db{*world->ownerA};
    QString database = world->shopA.databaseId;
    QString jobs = QString::fromLatin1(kJobs);
};

// Nested values come back as the very text they were sent as: key order inside maps is kept.
const char *kJobData = R"({"number":"10001","customer":"Zoë Ärger","modell":"iPhone 12+",)"
                       R"("extraFields":[{"z":"1","a":{"y":2,"b":[1,2]}}],"error":["Display","Akku"],)"
                       R"("historie":["{\"time\":\"2024-10-17\",\"a\":1}"],"rabatt":12.5,"pin":7,"kva":true})";

void expectSameTexts(const Json &document, const Json &data)
{
    for (const auto &[key, value] : data.items())
        EXPECT_EQ(dumpJson(document[key]), dumpJson(value)) << key;
}

TEST_F(Documents, CreateGetUpdateDeleteKeepNestedTexts)
{
    const Json data = parseJson(QByteArray(kJobData));
    const Json created = await(db.createDocument(database, jobs, QStringLiteral("unique()"), data));
    const QString id = jsonString(created, "$id");
    EXPECT_EQ(id.size(), 20);
    EXPECT_TRUE(parseIsoDate(jsonString(created, "$createdAt")).has_value());
    expectSameTexts(created, data);
    expectSameTexts(await(db.getDocument(database, jobs, id)), data);

    // Only the given keys change; null clears one.
    const Json changes{{"status", "fertig"}, {"customer", nullptr}};
    const Json updated = await(db.updateDocument(database, jobs, id, changes));
    expectSameTexts(updated, changes);
    Json unchanged = data;
    unchanged.erase("customer");
    expectSameTexts(updated, unchanged);
    expectSameTexts(await(db.getDocument(database, jobs, id)), updated);

    await(db.deleteDocument(database, jobs, id));
    try {
        await(db.getDocument(database, jobs, id));
        FAIL() << "deleted document still readable";
    } catch (const AppwriteException &error) {
        EXPECT_EQ(error.code(), 404);
        EXPECT_EQ(error.type(), QStringLiteral("document_not_found"));
        EXPECT_NE(std::string(error.what()).find("404"), std::string::npos);
    }
}

TEST_F(Documents, GetWithSelectGivesOnlyTheListedKeys)
{
    const Json created = await(
        db.createDocument(database, jobs, QStringLiteral("unique()"), parseJson(QByteArray(kJobData))));
    const QString id = jsonString(created, "$id");
    const Json selected = await(
        db.getDocument(database, jobs, id, {Query::select({QStringLiteral("$id"), QStringLiteral("number")})}));
    EXPECT_EQ(jsonString(selected, "$id"), id);
    EXPECT_EQ(jsonString(selected, "number"), QStringLiteral("10001"));
    EXPECT_FALSE(selected.contains("customer"));
    EXPECT_FALSE(selected.contains("$createdAt"));
}

TEST_F(Documents, GivenIdIsKeptAndCannotBeTakenTwice)
{
    const QString conditions = QString::fromLatin1(kConditions);
    const Json data{{"name", "Kratzer"}, {"index", 1}};
    EXPECT_EQ(jsonString(await(db.createDocument(database, conditions, QStringLiteral("7"), data)), "$id"),
              QStringLiteral("7"));
    EXPECT_EQ(failureOf(db.createDocument(database, conditions, QStringLiteral("7"), data)),
              std::make_pair(409, QStringLiteral("document_already_exists")));
}

TEST_F(Documents, ConditionalUpdateIsRefusedAfterALaterChange)
{
    const Json created = await(db.createDocument(database, jobs, QStringLiteral("unique()"), Json{{"number", "1"}}));
    const QString id = jsonString(created, "$id");
    const QDateTime loaded = *parseIsoDate(jsonString(created, "$updatedAt"));
    await(db.updateDocument(database, jobs, id, Json{{"status", "first"}}, loaded.addSecs(1)));
    EXPECT_EQ(failureOf(db.updateDocument(database, jobs, id, Json{{"status", "stale"}}, loaded.addSecs(-1))),
              std::make_pair(409, QStringLiteral("document_update_conflict")));
    EXPECT_EQ(jsonString(await(db.getDocument(database, jobs, id)), "status"), QStringLiteral("first"));
}

} // namespace
} // namespace corvalind::testing
