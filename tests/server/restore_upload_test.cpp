#include "raw_socket.h"
#include "relisten.h"
#include "world.h"

#include "core/utils/json.h"
#include "core/utils/packed_package.h"
#include "server/http/http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace corvalind::testing {
namespace {

constexpr const char *kFunction = backend_ids::function::kRecordPackages;
constexpr qsizetype kChunk = 5 * 1024 * 1024; // what a chunked upload sends before its last piece
const char *const kMissingPart = "Das Datenpaket fehlt oder wurde nicht vollständig hochgeladen.";
const char *const kDamagedPart = "Das Datenpaket ist beschädigt oder unvollständig.";

Json condition(int index, const std::string &id = {})
{
    Json record{{"index", index}, {"name", "Zustand " + std::to_string(index)}};
    if (!id.empty())
        record["$id"] = id;
    return record;
}

// `count` conditions named "z<first>" on, as a package's member.
Json conditions(int first, int count)
{
    Json list = Json::array();
    for (int i = first; i < first + count; ++i)
        list.push_back(condition(i, "z" + std::to_string(i)));
    return list;
}

QByteArray package(Json records) { return dumpJson(Json{{"conditions", std::move(records)}}); }

class RestoreUploadTest : public ::testing::Test
{
protected:
    World m_world;

    void SetUp() override
    {
        // What the shop holds before: every refused run must leave exactly this.
        for (const char *id : {"vorher1", "vorher2"}) {
            const RawReply written = m_world.http.call(
                "POST", conditionsPath(), m_world.ownerA,
                Json{{"documentId", id}, {"data", {{"index", 900}, {"name", id}}}});
            ASSERT_EQ(written.status, 201) << written.body.toStdString();
        }
    }

    QString conditionsPath() const
    {
        return World::documentsPath(m_world.shopA.databaseId, QLatin1String(World::kConditions));
    }

    // The shop's conditions in the order of their ids, read page by page; `select` narrows each to those keys.
    std::vector<Json> storedDocuments(const std::vector<std::string> &select = {})
    {
        std::vector<Json> stored;
        std::vector<Json> queries{Json{{"method", "limit"}, {"values", {5000}}}};
        if (!select.empty())
            queries.push_back(Json{{"method", "select"}, {"values", select}});
        const std::size_t fixed = queries.size();
        for (;;) {
            const RawReply page = m_world.http.call("GET", conditionsPath() + RawHttp::queryString(queries),
                                                    m_world.ownerA);
            EXPECT_EQ(page.status, 200) << page.body.toStdString();
            const Json documents = page.json().value("documents", Json::array());
            stored.insert(stored.end(), documents.begin(), documents.end());
            if (documents.size() < 5000)
                break;
            queries.resize(fixed);
            queries.push_back(Json{{"method", "cursorAfter"}, {"values", {stored.back().value("$id", "")}}});
        }
        std::ranges::sort(stored, {}, [](const Json &document) { return document.value("$id", ""); });
        return stored;
    }

    // The ids the shop's conditions have, sorted.
    std::vector<std::string> storedIds()
    {
        std::vector<std::string> ids;
        for (const Json &document : storedDocuments({"$id"}))
            ids.push_back(document.value("$id", ""));
        return ids;
    }

    std::string uploaded(const QByteArray &text)
    {
        const RawReply file = m_world.uploadChunked(m_world.ownerA, QLatin1String(World::kPackagesBucket),
                                                    QStringLiteral("teil.cvd"), text);
        EXPECT_EQ(file.status, 201) << file.body.toStdString();
        return file.json().value("$id", "");
    }

    // The run's answer: {"written": ...} or {"error": text}.
    Json restore(const std::vector<std::string> &parts, bool overwrite = true)
    {
        return m_world.runFunction(kFunction,
                                   Json{{"restoreBackup", true},
                                        {"storeID", m_world.shopA.storeId.toStdString()},
                                        {"cvdIDs", parts},
                                        {"overwrite", overwrite}},
                                   m_world.ownerA);
    }

    Json process(const std::string &part, bool overwrite)
    {
        return m_world.runFunction(
            kFunction,
            Json{{"storeID", m_world.shopA.storeId.toStdString()}, {"cvdID", part}, {"overwrite", overwrite}},
            m_world.ownerA);
    }

    // The raw request of one chunk of a chunked upload, as the client library sends it; `id` continues an upload.
    QByteArray chunkRequest(const QByteArray &text, qsizetype start, const std::string &id) const
    {
        const QByteArray piece = text.mid(start, kChunk);
        const QByteArray boundary = "----restoregrenze";
        const QByteArray body = "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"fileId\"\r\n\r\nunique()\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"teil.cvd\"\r\nContent-Type: "
            "application/octet-stream\r\n\r\n" +
            piece + "\r\n--" + boundary + "--\r\n";
        const QByteArray headers = "X-Appwrite-Project: " + m_world.server.projectId().toUtf8() +
            "\r\nX-Appwrite-Session: " + m_world.ownerA.toUtf8() +
            "\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\nContent-Range: bytes " +
            QByteArray::number(start) + '-' + QByteArray::number(start + piece.size() - 1) + '/' +
            QByteArray::number(text.size()) + "\r\nX-Appwrite-ID: " + QByteArray::fromStdString(id) + "\r\n";
        return rawRequest("POST", "/v1/storage/buckets/" + QByteArray(World::kPackagesBucket) + "/files", headers,
                          body);
    }

    // A part whose first chunk is stored and whose second one `breaks` on its way: the upload never completes.
    std::string brokenUpload(const QByteArray &text, const std::function<void(RawSocket &, QByteArray)> &breaks)
    {
        const RawReply first = m_world.upload(
            m_world.ownerA, QLatin1String(World::kPackagesBucket), QStringLiteral("teil.cvd"), text.first(kChunk),
            QStringLiteral("unique()"),
            {{"Content-Range", "bytes 0-" + QByteArray::number(kChunk - 1) + '/' + QByteArray::number(text.size())}});
        EXPECT_EQ(first.status, 201) << first.body.toStdString();
        const std::string id = first.json().value("$id", "");
        RawSocket socket(m_world.server.port());
        breaks(socket, chunkRequest(text, kChunk, id));
        return id;
    }
};

// Records past the first chunk, so the chunk that breaks off carries records of a slice the first one began.
QByteArray largePart() { return package(conditions(0, 120'000)); }

TEST_F(RestoreUploadTest, APartWhoseUploadBrokeOffOrStalledIsRefusedAndTheShopStaysAsItWas)
{
    ASSERT_GT(largePart().size(), kChunk + kChunk / 10);
    server::HttpLimits limits;
    limits.bodyTimeout = std::chrono::milliseconds(600);
    limits.minBodyRate = 1000;
    relisten(m_world.server, limits);
    const std::vector<std::string> before = storedIds();
    ASSERT_EQ(before.size(), 2U);

    struct Case
    {
        const char *what;
        std::function<void(RawSocket &, QByteArray)> breaks;
    };
    const std::vector<Case> cases = {
        {"cut off in the middle of a slice",
         [](RawSocket &socket, QByteArray request) {
             socket.send(request.first(request.size() / 2));
             // The socket closes as it goes; the server has taken in what came before.
         }},
        {"stalled past the body's time",
         [](RawSocket &socket, QByteArray request) {
             socket.send(request.first(request.size() / 2));
             const std::optional<RawResponse> answer = socket.readResponse(5000);
             ASSERT_TRUE(answer.has_value()) << "a stalled body is answered";
             EXPECT_EQ(answer->status, 408);
             EXPECT_TRUE(socket.waitClosed());
         }},
    };
    const std::string whole = uploaded(package(conditions(500'000, 10)));
    for (const Case &c : cases) {
        const std::string broken = brokenUpload(largePart(), c.breaks);
        EXPECT_EQ(restore({whole, broken}).value("error", ""), kMissingPart) << c.what;
        EXPECT_EQ(restore({broken}).value("error", ""), kMissingPart) << c.what;
        EXPECT_EQ(storedIds(), before) << c.what;
    }
}

// A refusal after the run has written many slices, from the first part and from the later one, takes back all of it.
TEST_F(RestoreUploadTest, ARefusalInALaterSliceOfALaterPartLeavesTheShopAsItWas)
{
    const std::vector<std::string> before = storedIds();
    Json damaged = conditions(10'000, 2500);
    damaged[1700] = "kein Objekt";
    const Json answer = restore({uploaded(package(conditions(0, 3000))), uploaded(package(damaged))});
    EXPECT_EQ(answer.value("error", ""), "Datensatz 4701 von conditions: ist kein Objekt.");
    EXPECT_EQ(storedIds(), before);
}

// However the records fall into slices of a thousand and into parts, a family that names an id twice is refused at
// the repeat, as a repeat within one slice always was, and writes nothing: an import of one package, or a restore.
TEST_F(RestoreUploadTest, AnIdNamedTwiceIsRefusedWhicheverSliceOrPartTheRepeatFallsIn)
{
    const std::vector<std::string> before = storedIds();
    // Conditions "z<first>" on, with `id` at the two positions.
    const auto twice = [](int first, int count, std::size_t at, std::size_t again, const std::string &id) {
        Json records = conditions(first, count);
        records[at]["$id"] = id;
        records[again]["$id"] = id;
        return records;
    };
    const auto refusal = [](int row, const std::string &id) {
        return "Datensatz " + std::to_string(row) + " von conditions: Die ID \"" + id +
            "\" kommt im Datenpaket mehrfach vor.";
    };
    struct Case
    {
        const char *what;
        std::vector<Json> parts;
        bool overwrite;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"within one slice", {twice(0, 1500, 5, 9, "z5")}, false, refusal(10, "z5")},
        {"in a later slice", {twice(0, 2500, 5, 1800, "z5")}, false, refusal(1801, "z5")},
        {"in a later slice, overwriting", {twice(0, 2500, 5, 1800, "z5")}, true, refusal(1801, "z5")},
        {"a stored id in two slices", {twice(0, 2500, 3, 1800, "vorher1")}, false, refusal(1801, "vorher1")},
        {"in a later part", {conditions(0, 1200), twice(2000, 1300, 0, 1100, "z5")}, false, refusal(1201, "z5")},
    };
    for (const Case &c : cases) {
        std::vector<std::string> parts;
        for (const Json &records : c.parts)
            parts.push_back(uploaded(package(records)));
        const Json answer = parts.size() == 1 ? process(parts.front(), c.overwrite) : restore(parts, c.overwrite);
        EXPECT_EQ(answer.value("error", ""), c.refusal) << c.what;
        EXPECT_EQ(storedIds(), before) << c.what;
    }
}

// Conditions whose names hold what a changed byte would show: umlauts, quotes, escapes.
Json namedConditions(int first, int count)
{
    Json list = conditions(first, count);
    for (Json &record : list)
        record["name"] = "Gerät \"" + record["name"].get<std::string>() + "\" \u00e4\\ \u20ac";
    return list;
}

// The application packs its parts for the upload; an older one sent them plain. Either way, and mixed in one
// restore, the shop holds the same documents afterwards, byte for byte.
TEST_F(RestoreUploadTest, PackedAndPlainPartsRestoreTheSameDocuments)
{
    const std::vector<QByteArray> parts = {package(namedConditions(0, 2500)), package(namedConditions(5000, 1200))};
    const auto restored = [&](const std::function<QByteArray(const QByteArray &)> &send) {
        std::vector<std::string> ids;
        for (const QByteArray &part : parts)
            ids.push_back(uploaded(send(part)));
        const Json answer = restore(ids);
        EXPECT_EQ(answer.value("written", Json()), Json({{"conditions", 3700}})) << answer.dump();
        std::vector<Json> documents = storedDocuments();
        for (Json &document : documents) {
            document.erase("$createdAt");
            document.erase("$updatedAt");
        }
        return dumpJson(Json(std::move(documents)));
    };
    const QByteArray plain = restored([](const QByteArray &part) { return part; });
    EXPECT_TRUE(plain.contains(R"("name":"Gerät \"Zustand 5000\" ä\\ €")")) << plain.left(300).toStdString();
    EXPECT_EQ(restored([](const QByteArray &part) { return packPackageText(part); }), plain);
    bool second = false;
    EXPECT_EQ(
        restored([&](const QByteArray &part) { return std::exchange(second, true) ? part : packPackageText(part); }),
        plain);
}

// A text this many bytes long that packs small: records repeated, then spaces.
QByteArray packageOfSize(qsizetype size)
{
    const QByteArray record = R"({"index":1,"name":"Zustand"},)";
    QByteArray text = R"({"conditions":[)";
    text += record.repeated((size - 64) / record.size());
    text.chop(1);
    text += "]}";
    return text + QByteArray(size - text.size(), ' ');
}

// A packed part is refused in German when it is cut short, changed on its way or unpacks past what the server takes;
// a frame cut short or too large before the run starts, a changed byte where the run unpacks it, after a part written
// before. Either way the shop stays as it was.
TEST_F(RestoreUploadTest, APackedPartCutShortChangedOrTooLargeIsRefusedAndTheShopStaysAsItWas)
{
    const std::vector<std::string> before = storedIds();
    const QByteArray packed = packPackageText(package(namedConditions(10'000, 2500)));
    QByteArray changed = packed;
    changed[packed.size() / 2] = char(changed[packed.size() / 2] ^ 0x01);
    const QByteArray tooLarge = packageOfSize(55 * 1024 * 1024);
    ASSERT_TRUE(parseJson(tooLarge).is_object());
    struct Case
    {
        const char *what;
        QByteArray sent;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"cut short", packed.first(packed.size() - 100), kDamagedPart},
        {"with a byte changed", changed, kDamagedPart},
        {"unpacking past the limit", packPackageText(tooLarge),
         "Das Datenpaket ist 55,0 MB groß; der Server nimmt höchstens 50,0 MB an. Bitte teilen Sie die Datei in "
         "kleinere Dateien auf."},
    };
    const std::string written = uploaded(packPackageText(package(conditions(0, 3000))));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(restore({written, uploaded(c.sent)}).value("error", ""), c.refusal);
        EXPECT_EQ(storedIds(), before);
    }
}

} // namespace
} // namespace corvalind::testing
