#include "server/world.h"

#include "core/utils/json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *kFunction = backend_ids::function::kRecordPackages;

// The record-package function over plain HTTP, as the application calls it: upload, run asynchronously,
// poll, then ask for the errors.
class RecordPackageFunctionTest : public ::testing::Test
{
protected:
    World m_world;

    QString uploadPackage(const QString &session, const Json &package)
    {
        const RawReply reply = m_world.upload(session, QLatin1String(World::packagesBucket),
                                              QStringLiteral("upload.cvd"), dumpJson(package));
        EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
        return toQString(reply.json()["$id"].get<std::string>());
    }

    // The run's "errors" as checkForErrors tells it.
    std::string run(const QString &session, Json body)
    {
        const RawReply started = m_world.http.call(
            "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kFunction)), session,
            Json{{"body", dumpJsonString(body).toStdString()}, {"async", true}});
        EXPECT_EQ(started.status, 202) << started.body.toStdString();
        const std::string executionId = started.json()["$id"].get<std::string>();
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const Json execution = m_world.http
                                       .call("GET",
                                             QStringLiteral("/functions/%1/executions/%2")
                                                 .arg(QLatin1String(kFunction), QString::fromStdString(executionId)),
                                             session)
                                       .json();
            if (execution["status"] == "completed" || execution["status"] == "failed")
                break;
            QCoreApplication::processEvents();
        }
        const RawReply checked = m_world.http.call(
            "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kFunction)), session,
            Json{{"body", dumpJsonString(Json{{"checkForErrors", true}, {"executionId", executionId}}).toStdString()}});
        const Json answer = *tryParseJson(toQString(checked.json()["responseBody"].get<std::string>()).toUtf8());
        return answer.at("errors").get<std::string>();
    }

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
        return m_world.http
            .call("GET", World::documentsPath(shop.databaseId, QLatin1String(World::conditions)),
                  shop.storeId == m_world.shopA.storeId ? m_world.ownerA : m_world.ownerB)
            .json();
    }

    static Json condition(const char *id, int index, const char *name)
    {
        return Json{{"$id", id}, {"index", index}, {"name", name}};
    }
};

TEST_F(RecordPackageFunctionTest, WritesIntoTheCallersShopAndDropsTheBackendsOwnKeys)
{
    Json hostile = condition("kratzer", 1, "Kratzer");
    hostile["$permissions"] = Json::array({"read(\"any\")", "update(\"any\")"});
    hostile["$databaseId"] = m_world.shopB.databaseId.toStdString();
    hostile["$collectionId"] = World::stores;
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
    EXPECT_EQ(conditions(m_world.shopB)["total"], 0);
}

TEST_F(RecordPackageFunctionTest, RefusesStrangersNonAdminsAndOtherDatabasesAndWritesNothing)
{
    const Json package{{"conditions", Json::array({condition("kratzer", 1, "Kratzer")})}};
    struct Case
    {
        const char *what;
        QString session;
        Json body;
    };
    Json otherDatabase = body(m_world.shopA, {});
    otherDatabase["targetDatabase"] = m_world.shopB.databaseId.toStdString();
    const std::vector<Case> cases = {
        {"member of another shop", m_world.ownerB, body(m_world.shopA, {})},
        {"worker without admin rights", m_world.workerA, body(m_world.shopA, {})},
        {"body naming another database", m_world.ownerA, otherDatabase},
    };
    for (Case c : cases) {
        c.body["cvdID"] = uploadPackage(c.session, package).toStdString();
        EXPECT_NE(run(c.session, c.body), "") << c.what;
    }
    EXPECT_EQ(conditions(m_world.shopA)["total"], 0);
    EXPECT_EQ(conditions(m_world.shopB)["total"], 0);
}

TEST_F(RecordPackageFunctionTest, AFailedRecordLeavesEveryFamilyAsItWas)
{
    ASSERT_EQ(run(m_world.ownerA,
                  body(m_world.shopA,
                       uploadPackage(m_world.ownerA, Json{{"conditions", Json::array({condition("alt", 1, "Alt")})}}))),
              "");
    Json broken = condition("neu2", 3, "Defekt");
    broken["unbekannt"] = "x";
    const Json package{{"errors", Json::array({Json{{"index", 1}, {"name", "Akku"}}})},
                       {"conditions", Json::array({condition("neu1", 2, "Neu"), broken})}};

    const std::string errors = run(m_world.ownerA, body(m_world.shopA, uploadPackage(m_world.ownerA, package), true));

    EXPECT_NE(errors.find("Datensatz 2 von conditions"), std::string::npos) << errors;
    const Json stored = conditions(m_world.shopA);
    ASSERT_EQ(stored["total"], 1);
    EXPECT_EQ(stored["documents"][0]["$id"], "alt");
    EXPECT_EQ(m_world.http
                  .call("GET",
                        World::documentsPath(m_world.shopA.databaseId, QLatin1String(backend_ids::collection::kFaults)),
                        m_world.ownerA)
                  .json()["total"],
              0);
}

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

TEST_F(RecordPackageFunctionTest, AFailedOrUnknownRunIsNeverReportedAsSuccess)
{
    // A package that is no JSON object: the run answers an error, which the check reports.
    const RawReply reply = m_world.upload(m_world.ownerA, QLatin1String(World::packagesBucket),
                                          QStringLiteral("upload.cvd"), QByteArray("[1,2,3]"));
    const QString fileId = toQString(reply.json()["$id"].get<std::string>());
    EXPECT_NE(run(m_world.ownerA, body(m_world.shopA, fileId)), "");

    const RawReply checked = m_world.http.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(QLatin1String(kFunction)), m_world.ownerA,
        Json{{"body", dumpJsonString(Json{{"checkForErrors", true}, {"executionId", "gibtesnicht"}}).toStdString()}});
    const Json answer = *tryParseJson(toQString(checked.json()["responseBody"].get<std::string>()).toUtf8());
    EXPECT_NE(answer["errors"], "");
}

} // namespace
} // namespace corvalind::testing
