/*
 * Runs one ordered table of uploads, reads and deletions through a files service and looks at both
 * its answers and the names left in its contents folder. The steps build on each other's files, so
 * their order is fixed, and refusals are turned into text so that they compare like any other
 * answer. The table runs on SQLite and on PostgreSQL, whose answers must be equal to the letter.
 * Further tests cover an older SQLite table and several PostgreSQL servers sharing one database
 * and one folder, including chunks counted at the same moment.
 */
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/files_service.h"
#include "server/storage/file_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_file_store.h"
#include "server/storage/sqlite.h"

#include "support/postgres_test.h"
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace corvalind::testing {
namespace {

using server::Caller;
using server::FilesService;
using server::PgDatabase;
using server::PgFileStore;
using server::ProjectSchema;
using server::UploadRequest;
using namespace Qt::StringLiterals;

// 5242880 bytes, as the size of the first unfinished part in the steps shows.
constexpr qint64 kChunk = FilesService::kChunkSize;
const std::string kBucket = backend_ids::bucket::kTemporaryAndRecordPackages;

// A signed-in caller with exactly one team, so that what he may do follows from his user id and
// that team alone.
Caller member(const QString &userId, const QString &teamId)
{
    Caller caller;
    caller.user = server::User{userId, userId + u"@example.com"_s, userId, Json::object(), {}, {}, {}, {}};
    caller.memberships.push_back({u"m-"_s + userId, teamId, userId, {}, {}, {}});
    return caller;
}

// Byte i is i * 31 + i / 7 + seed, cut to eight bits: byte 10 with seed 7 is 310 + 1 + 7 = 318, so
// 62. The first term repeats every 256 bytes, and a chunk is a multiple of that; i / 7 is what
// makes two chunks differ, so a chunk written at the wrong offset shows in the comparison.
QByteArray patterned(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 7 + seed) & 0xff);
    return bytes;
}

// Three chunks, the last a short one.
const QByteArray &threeChunks()
{
    // 10485860 bytes in all, the size the finished download reports. Built once, as many steps use
    // it.
    static const QByteArray bytes = patterned(2 * kChunk + 100, 7);
    return bytes;
}

// Without a content range the request carries the whole file at once.
UploadRequest whole(const QString &id, const QString &name, const QByteArray &bytes)
{
    return {id, name, bytes, std::nullopt};
}

// The range's end is inclusive, hence the -1 here and the +1 for the length. Chunk 2 of
// `threeChunks` starts at 10485760 and ends at 10485859, which makes 100 bytes; the other chunks
// are full ones.
UploadRequest chunkOf(const QString &id, const QByteArray &bytes, qint64 index)
{
    const qint64 start = index * kChunk;
    const qint64 end = std::min<qint64>(start + kChunk, bytes.size()) - 1;
    return {id, u"gross.bin"_s, bytes.mid(start, end - start + 1), server::ContentRange{start, end, bytes.size()}};
}

// The answer of work that may be refused: its own, or the refusal's code and type.
Json attempt(const std::function<Json()> &work)
{
    // A refusal becomes a text such as "404 storage_file_not_found". Other runtime errors become
    // "failed" without their message, so a step can expect a failure but not its wording.
    try {
        return work();
    } catch (const server::ApiError &error) {
        return std::to_string(error.code()) + ' ' + error.type().toStdString();
    } catch (const std::runtime_error &) {
        return "failed";
    }
}

// A value of an answer, or the refusal that came instead.
Json fieldOf(const Json &answer, const char *key) { return answer.is_object() ? answer.value(key, Json()) : answer; }

// The names in the contents folder with the server's random part written as "*", sorted: what is kept there.
Json folderNames(const QString &folder)
{
    // Matches only 32 hex digits at the start, so an unfinished upload becomes "*.part", and a
    // name of any other form stays as it is and spoils the expected list.
    static const QRegularExpression random(u"^[0-9a-f]{32}"_s);
    // Hidden files are listed too, so that nothing left behind goes unnoticed. A folder that does
    // not exist gives an empty list.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (QString &name : names)
        name.replace(random, u"*"_s);
    names.sort();
    return toJson(names);
}

QStringList partsIn(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden))
        paths.push_back(QDir(folder).filePath(name));
    return paths;
}

// The unfinished uploads' `.part` files, in the order of their names: their sizes, and whether they are the
// owner's alone.
Json partsOf(const QString &folder)
{
    // Every permission bit of group and others: a single one of them set makes `ownerOnly` false.
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    Json parts = Json::array();
    for (const QString &path : partsIn(folder)) {
        const QFileInfo part(path);
        parts.push_back({{"size", part.size()}, {"ownerOnly", (part.permissions() & kOthers) == 0}});
    }
    return parts;
}

// What a shared folder may do to a file it has not kept: its end lost, from `size` on.
void cutParts(const QString &folder, qint64 size)
{
    // Cuts each `.part` in the folder, so the calling step must have only the one unfinished
    // upload it means.
    for (const QString &path : partsIn(folder))
        ASSERT_TRUE(QFile::resize(path, size)) << path.toStdString();
}

// What the servers of a run share: the service each answers with and the contents folder.
struct Files
{
    FilesService &service;
    QString folder;
    // Ina uploads, Kai is in her team without being the uploader, and Ole is in another team.
    // Together they tell the rules for uploader, team and outsiders apart.
    Caller ina = member(u"ina"_s, u"laden-a"_s);
    Caller kai = member(u"kai"_s, u"laden-a"_s);
    Caller ole = member(u"ole"_s, u"laden-b"_s);

    Json upload(const Caller &caller, const UploadRequest &request)
    {
        return attempt([&] { return service.upload(caller, kBucket, request); });
    }
    Json get(const Caller &caller, const QString &id)
    {
        return attempt([&] { return service.get(caller, kBucket, id); });
    }
    Json name(const Caller &caller, const QString &id)
    {
        const Json file = get(caller, id);
        return fieldOf(file, "name");
    }
    // What a download gives: whether its bytes are `expected`, and what it says of them.
    Json download(const Caller &caller, const QString &id, const QByteArray &expected)
    {
        return attempt([&] {
            // The service names a path and the test reads the file there itself. A refusal leaves
            // through `attempt`; a file that cannot be opened reads as empty and shows as not
            // intact.
            const server::FileContent content = service.content(caller, kBucket, id);
            QFile stored(content.path);
            const QByteArray bytes = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
            return Json{{"intact", bytes == expected},
                        {"size", content.size},
                        {"mimeType", content.mimeType.toStdString()},
                        {"name", content.name.toStdString()}};
        });
    }
    Json remove(const Caller &caller, const QString &id)
    {
        // Removing answers nothing, so the word "removed" stands for having come back without a
        // refusal.
        return attempt([&] {
            service.remove(caller, kBucket, id);
            return Json("removed");
        });
    }
};

struct FileStep
{
    const char *name;
    Json (*run)(Files &);
    // Searched for anywhere in the answer, so a step may give just the end of a long answer; where
    // the braces are complete, it is the whole answer.
    const char *holds; // a piece of the answer's text
};

// What the steps leave behind: "brief" once in each team, then Ina's "gross" from its first chunk
// to the finished file, then "verloren". The expected folder lists count these files, so a step
// added in between changes the lists after it.
const FileStep kSteps[] = {
    {"AWholeFileIsCreated", [](Files &f) { return f.upload(f.ina, whole(u"brief"_s, u"brief.txt"_s, "Hallo Welt")); },
     R"("name":"brief.txt","signature":"5c372a32c9ae748a4c040ebadc51a829","mimeType":"text/plain",)"
     R"("sizeOriginal":10,"chunksTotal":1,"chunksUploaded":1})"},
    {"ATakenIdIsRefusedInTheTeam",
     [](Files &f) { return f.upload(f.kai, whole(u"brief"_s, u"anders.txt"_s, "Anders")); },
     "409 storage_file_already_exists"},
    {"ATakenIdIsFreeInAnotherTeam", [](Files &f) { return f.upload(f.ole, whole(u"brief"_s, u"gruss.txt"_s, "Moin")); },
     R"x("$permissions":["read(\"team:laden-b\")")x"},
    {"EachTeamReadsItsOwnFile",
     [](Files &f) {
         // Two files with the id "brief" lie in the one folder, so the names there cannot come
         // from the id alone. Kai reads what Ina uploaded, because reading goes by team.
         return Json{{"ina", f.name(f.ina, u"brief"_s)},
                     {"ole", f.name(f.ole, u"brief"_s)},
                     {"kai", f.download(f.kai, u"brief"_s, "Hallo Welt")},
                     {"folder", folderNames(f.folder)}};
     },
     R"({"ina":"brief.txt","ole":"gruss.txt","kai":{"intact":true,"size":10,"mimeType":"text/plain",)"
     R"("name":"brief.txt"},"folder":["*","*"]})"},
    {"AChunkIsCountedInTheUnfinishedPart",
     [](Files &f) {
         // Only chunk 0 has come, so the part holds exactly one chunk although the file will have
         // three.
         return Json{{"file", f.upload(f.ina, chunkOf(u"gross"_s, threeChunks(), 0))},
                     {"folder", folderNames(f.folder)},
                     {"part", partsOf(f.folder)}};
     },
     R"("chunksTotal":3,"chunksUploaded":1},"folder":["*","*","*.part"],"part":[{"size":5242880,"ownerOnly":true}]})"},
    {"AChunkSentAgainCountsOnce",
     [](Files &f) {
         // Chunk 0 was already counted by the step before; if it counted again, the next upload
         // would answer 3 instead of 2.
         f.upload(f.ina, chunkOf(u"gross"_s, threeChunks(), 0));
         // Chunk 2 arrives before chunk 1. The entries of a braced list are evaluated from left to
         // right, so the upload is done before the download and the folder are looked at; other
         // steps rely on this order too.
         return Json{{"file", f.upload(f.ina, chunkOf(u"gross"_s, threeChunks(), 2))},
                     {"download", f.download(f.ina, u"gross"_s, threeChunks())},
                     {"folder", folderNames(f.folder)}};
     },
     R"("chunksUploaded":2},"download":"404 storage_file_not_found","folder":["*","*","*.part"]})"},
    {"OnlyTheUploaderContinuesAnUpload",
     [](Files &f) {
         // Ole's team has no such upload to continue, so he gets a 404. In Kai's team the id is
         // taken by Ina's upload, so he gets a 409.
         return Json{{"otherTeam", f.upload(f.ole, chunkOf(u"gross"_s, threeChunks(), 1))},
                     {"otherMember", f.upload(f.kai, chunkOf(u"gross"_s, threeChunks(), 1))}};
     },
     R"({"otherTeam":"404 storage_file_not_found","otherMember":"409 storage_file_already_exists"})"},
    {"TheLastChunkPutsTheFileInPlace",
     [](Files &f) {
         // Last by arrival, not by position: the middle chunk completes the file.
         const Json file = f.upload(f.ina, chunkOf(u"gross"_s, threeChunks(), 1));
         // Taken over the contents in file order, so the signature must not depend on the order 0,
         // 2, 1 in which the chunks came.
         const QByteArray md5 = QCryptographicHash::hash(threeChunks(), QCryptographicHash::Md5).toHex();
         return Json{{"file", file},
                     {"signed", file.value("signature", "") == md5.toStdString()},
                     {"download", f.download(f.kai, u"gross"_s, threeChunks())},
                     {"folder", folderNames(f.folder)}};
     },
     R"("chunksTotal":3,"chunksUploaded":3},"signed":true,"download":{"intact":true,"size":10485860,)"
     R"("mimeType":"application/octet-stream","name":"gross.bin"},"folder":["*","*","*"]})"},
    {"AFinishedUploadTakesNoMoreChunks",
     [](Files &f) { return f.upload(f.ina, chunkOf(u"gross"_s, threeChunks(), 1)); },
     "409 storage_file_already_exists"},
    {"AnotherTeamNeitherReadsNorDeletes",
     [](Files &f) {
         // With the wrong team, `removeOfTeam` answers false rather than refusing, and the owner
         // still finds her file afterwards.
         return Json{{"read", f.get(f.ole, u"gross"_s)},
                     {"download", f.download(f.ole, u"gross"_s, threeChunks())},
                     {"delete", f.remove(f.ole, u"gross"_s)},
                     {"housekeeping", f.service.removeOfTeam(kBucket, u"gross"_s, u"laden-b"_s)},
                     {"owner", f.name(f.ina, u"gross"_s)}};
     },
     R"({"read":"404 storage_file_not_found","download":"404 storage_file_not_found",)"
     R"("delete":"404 storage_file_not_found","housekeeping":false,"owner":"gross.bin"})"},
    {"AGuestReadsWhatTheRuleAllows",
     [](Files &f) {
         // Neither a user nor a team: what this caller reads depends on the rule alone.
         const Caller guest;
         // Allows by the file's team. Of the two files "brief" the guest therefore gets Ole's
         // "gruss.txt", while "gross", which only the other team has, stays refused.
         f.service.setGuestReadRule([](const Caller &, const std::string &, const QString &, const QString &team) {
             return team == u"laden-b";
         });
         const Json allowed = f.name(guest, u"brief"_s);
         const Json unshared = f.name(guest, u"gross"_s);
         // An empty rule refuses guests again, and leaves the later steps as if none had been set.
         f.service.setGuestReadRule({});
         return Json{{"allowed", allowed}, {"unshared", unshared}, {"noRule", f.name(guest, u"brief"_s)}};
     },
     R"({"allowed":"gruss.txt","unshared":"401 user_unauthorized","noRule":"401 user_unauthorized"})"},
    {"APartCutShortIsRefusedUntilItsChunkIsSentAgain",
     [](Files &f) {
         // The end of the file is in the chunk sent second; the one sent last lies before it.
         const QByteArray bytes = patterned(2 * kChunk + 1000, 3);
         f.upload(f.ina, chunkOf(u"verloren"_s, bytes, 0));
         f.upload(f.ina, chunkOf(u"verloren"_s, bytes, 2));
         // The file has 2 * kChunk + 1000 bytes, so of the 1000 bytes in chunk 2 just one is left.
         // No other upload is unfinished here, so only this part is cut.
         cutParts(f.folder, 2 * kChunk + 1);
         // Chunk 1 would complete the count but cannot bring back the lost end behind it. The
         // upload fails and the chunk is not counted, so the file stays at 2 instead of being put
         // in place damaged.
         const Json failed = f.upload(f.ina, chunkOf(u"verloren"_s, bytes, 1));
         const Json counted = fieldOf(f.get(f.ina, u"verloren"_s), "chunksUploaded");
         const Json lastAlone = f.upload(f.ina, chunkOf(u"verloren"_s, bytes, 1));
         // Chunk 2 is already counted, yet its bytes are written again, which repairs the end. The
         // count stays at 2, so the download below is still a 404 until chunk 1 is sent once more
         // and makes it 3.
         f.upload(f.ina, chunkOf(u"verloren"_s, bytes, 2));
         return Json{{"failed", failed},
                     {"counted", counted},
                     {"lastAlone", lastAlone},
                     {"download", f.download(f.ina, u"verloren"_s, bytes)},
                     {"again", fieldOf(f.upload(f.ina, chunkOf(u"verloren"_s, bytes, 1)), "chunksUploaded")},
                     {"intact", fieldOf(f.download(f.ina, u"verloren"_s, bytes), "intact")},
                     {"part", partsOf(f.folder)}};
     },
     R"({"failed":"failed","counted":2,"lastAlone":"failed","download":"404 storage_file_not_found",)"
     R"("again":3,"intact":true,"part":[]})"},
    {"DeletedWithItsContents",
     [](Files &f) {
         // Kai may delete what Ina uploaded: deleting goes by team too, not by uploader. Each
         // deletion is tried twice, where the service answers 404 and the housekeeping false.
         // Ole's "brief" and Ina's "verloren" are the two files left.
         return Json{{"delete", f.remove(f.kai, u"brief"_s)},
                     {"again", f.remove(f.kai, u"brief"_s)},
                     {"housekeeping", f.service.removeOfTeam(kBucket, u"gross"_s, u"laden-a"_s)},
                     {"housekeepingAgain", f.service.removeOfTeam(kBucket, u"gross"_s, u"laden-a"_s)},
                     {"read", f.get(f.ina, u"gross"_s)},
                     {"otherTeamKeeps", f.name(f.ole, u"brief"_s)},
                     {"folder", folderNames(f.folder)}};
     },
     R"({"delete":"removed","again":"404 storage_file_not_found","housekeeping":true,"housekeepingAgain":false,)"
     R"("read":"404 storage_file_not_found","otherTeamKeeps":"gruss.txt","folder":["*","*"]})"},
    {"AnUnfinishedUploadIsDeletedWithItsPart",
     [](Files &f) {
         // During the upload the folder holds the two finished files and this part; the deletion
         // must take the part along and leave the other two.
         f.upload(f.ina, chunkOf(u"halb"_s, threeChunks(), 0));
         f.upload(f.ina, chunkOf(u"halb"_s, threeChunks(), 2));
         const Json during = folderNames(f.folder);
         return Json{{"during", during}, {"delete", f.remove(f.ina, u"halb"_s)}, {"after", folderNames(f.folder)}};
     },
     R"({"during":["*","*","*.part"],"delete":"removed","after":["*","*"]})"},
};

// Every step's answer on one service, at one fixed instant.
std::vector<std::string> answersOf(FilesService &service, const QString &folder)
{
    // Both databases run at the same instant, so any times in the answers cannot make them differ.
    const ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()));
    service.createTables();
    Files files{service, folder};
    std::vector<std::string> answers;
    for (const FileStep &step : kSteps)
        answers.push_back(dumpJson(step.run(files)).toStdString());
    // Answers are collected rather than checked here, so that one run can be compared both with
    // the table and with another database's run.
    return answers;
}

void expectHolds(const std::vector<std::string> &answers)
{
    // Stops before the loop if the counts differ, as the loop takes the step of each answer by its
    // index.
    ASSERT_EQ(answers.size(), std::size(kSteps));
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_NE(answers[i].find(kSteps[i].holds), std::string::npos) << kSteps[i].name << ": " << answers[i];
}

TEST(FileStoreSqlite, EveryOperationAnswers)
{
    QTemporaryDir folder;
    server::SqliteDatabase db(folder.filePath(u"store.db"_s));
    // Given the SQLite database itself, while the PostgreSQL tests hand the service a ready store.
    FilesService files(db, ProjectSchema::bundled(), folder.filePath(u"files"_s));
    expectHolds(answersOf(files, folder.filePath(u"files"_s)));
}

// A finished one-chunk file of the team, as a store keeps it.
server::StoredFile storedFile(const QString &id, const QString &teamId, const QString &uploaderId)
{
    // Describes a row only: no contents are written for it, which is enough where just the table
    // is tested.
    const QString bucket = QString::fromStdString(kBucket);
    return {id, bucket, u"x.png"_s, {}, {}, 1, 1, 1, u"[0]"_s, teamId, uploaderId, u"0123"_s, u"c"_s, u"u"_s};
}

// A file table of an older installation held ids unique per bucket and whole paths: its rows stay, their contents
// are read where they are, and an id becomes free in every other team.
TEST(FileStoreSqlite, AnOlderTableKeepsItsRowsUnderIdsPerTeam)
{
    QTemporaryDir folder;
    server::SqliteDatabase db(folder.filePath(u"store.db"_s));
    // Has to exist before the service creates its tables, so that `createTables` meets the older
    // form and not an empty database.
    db.exec("CREATE TABLE files (seq INTEGER PRIMARY KEY AUTOINCREMENT, bucket_id TEXT NOT NULL, "
            "id TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL DEFAULT '', signature TEXT NOT NULL "
            "DEFAULT '', size INTEGER NOT NULL, chunks_total INTEGER NOT NULL, chunks_uploaded INTEGER NOT NULL, "
            "chunks TEXT NOT NULL DEFAULT '[]', team_id TEXT NOT NULL, uploader_id TEXT NOT NULL, path TEXT NOT NULL, "
            "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (bucket_id, id))");
    db.prepare("INSERT INTO files (bucket_id, id, name, mime_type, signature, size, chunks_total, chunks_uploaded, "
               "chunks, team_id, uploader_id, path, created_at, updated_at) VALUES (?, 'logo', 'logo.png', "
               "'image/png', 'abc', 3, 1, 1, '[0]', 'laden-a', 'ina', '/alt/daten/files/0123', 'c', 'u')")
        .bind(1, kBucket)
        .run();
    FilesService files(db, ProjectSchema::bundled(), folder.filePath(u"files"_s));
    // Run inside a transaction, so adapting the older table must work there as well.
    db.transaction([&] { files.createTables(); });

    // Kai belongs to the team of the old row. Nothing lies at the old path; the service answers
    // the name and the path from the row without the service's own folder being put before it.
    const server::FileContent kept = files.content(member(u"kai"_s, u"laden-a"_s), kBucket, u"logo"_s);
    EXPECT_EQ(kept.name, u"logo.png"_s);
    EXPECT_EQ(kept.path, u"/alt/daten/files/0123"_s);
    server::SqliteFileStore store(db);
    EXPECT_TRUE(store.insert(storedFile(u"logo"_s, u"laden-b"_s, u"ole"_s))) << "free in another team";
    // A taken id is answered with false and not with an exception.
    EXPECT_FALSE(store.insert(storedFile(u"logo"_s, u"laden-a"_s, u"kai"_s))) << "still unique within the team";
    store.createTables(); // a later start leaves the table as it is
    // The old row of "laden-a" and the new one of "laden-b": the refused insert left nothing, and
    // creating the tables again lost nothing.
    EXPECT_EQ(store.filesWithId(QString::fromStdString(kBucket), u"logo"_s).size(), 2U);
}

class FileStorePostgres : public PostgresTest
{
protected:
    // A server's own connection and files, over the test's database and the folder every server mounts.
    struct Server
    {
        Server(const QString &uri, const QString &folder)
            : db(uri)
            , files(std::make_unique<PgFileStore>(db), ProjectSchema::bundled(), folder)
        {
            files.createTables();
        }
        // Declared before `files`, whose store works on this connection and has to be gone before
        // it closes.
        PgDatabase db;
        FilesService files;
    };

    // Each test gets its own fixture and so its own empty folder, which lets the tests expect
    // exact folder lists.
    QTemporaryDir m_shared;
    QString sharedFolder() const { return m_shared.filePath(u"files"_s); }
};

TEST_F(FileStorePostgres, EveryOperationAnswersAsOnSqlite)
{
    QTemporaryDir folder;
    server::SqliteDatabase sqliteDb(folder.filePath(u"store.db"_s));
    FilesService sqlite(sqliteDb, ProjectSchema::bundled(), folder.filePath(u"files"_s));
    PgDatabase postgresDb(m_uri);
    FilesService postgres(std::make_unique<PgFileStore>(postgresDb), ProjectSchema::bundled(), sharedFolder());

    // Each service has its own database and folder, so both runs start empty. The random parts of
    // the file names are already masked in the answers, otherwise no two runs could be equal.
    const std::vector<std::string> expected = answersOf(sqlite, folder.filePath(u"files"_s));
    const std::vector<std::string> answers = answersOf(postgres, sharedFolder());
    expectHolds(answers);
    ASSERT_EQ(answers.size(), expected.size());
    // Stricter than `expectHolds`: the whole text must agree, including what the table's pieces
    // leave out.
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], expected[i]) << kSteps[i].name;
}

// Behind a proxy each chunk may reach another server: the count is in the shared table, the chunks in the one
// `.part` of the shared folder, and whichever server counts the last one puts it in place.
TEST_F(FileStorePostgres, AnUploadWhoseChunksReachTwoServersIsJoined)
{
    Server first(m_uri, sharedFolder());
    Server second(m_uri, sharedFolder());
    Files a{first.files, sharedFolder()};
    Files b{second.files, sharedFolder()};

    // The chunks go to the servers in turn: 0 to the first, 2 to the second, 1 to the first again.
    // Each count continues the one made through the other server.
    EXPECT_EQ(a.upload(a.ina, chunkOf(u"gross"_s, threeChunks(), 0))["chunksUploaded"], 1);
    EXPECT_EQ(b.upload(b.ina, chunkOf(u"gross"_s, threeChunks(), 2))["chunksUploaded"], 2);
    EXPECT_EQ(a.download(a.ina, u"gross"_s, threeChunks()), "404 storage_file_not_found");
    EXPECT_EQ(a.upload(a.ina, chunkOf(u"gross"_s, threeChunks(), 1))["chunksUploaded"], 3);

    // The second server serves the file although the first one put it in place.
    EXPECT_EQ(b.download(b.kai, u"gross"_s, threeChunks())["intact"], true);
    EXPECT_EQ(b.get(b.ina, u"gross"_s), a.get(a.ina, u"gross"_s));
    EXPECT_EQ(folderNames(sharedFolder()), Json::array({"*"})) << "no `.part` is left once in place";
    EXPECT_EQ(b.remove(b.ina, u"gross"_s), "removed");
    EXPECT_EQ(a.get(a.ina, u"gross"_s), "404 storage_file_not_found");
    EXPECT_EQ(folderNames(sharedFolder()), Json::array());
}

// Two servers count chunks of one upload at the same instant: both count, and the upload completes. The test
// holds the file's row until both servers wait for it, so their counts meet every time; meanwhile both servers
// write other uploads into the same folder.
TEST_F(FileStorePostgres, ServersCountingChunksAtOnceLoseNone)
{
    // Four chunks, so that after the first one two can be counted at once and one is still left to
    // complete the file.
    const QByteArray fourChunks = patterned(3 * kChunk + 100, 11);
    Server first(m_uri, sharedFolder());
    Server second(m_uri, sharedFolder());
    Files a{first.files, sharedFolder()};
    Files b{second.files, sharedFolder()};
    // Creates the row that is locked below; without it there would be nothing for the servers to
    // wait for.
    ASSERT_EQ(a.upload(a.ina, chunkOf(u"gross"_s, fourChunks, 0))["chunksUploaded"], 1);

    std::array<Json, 2> counted;
    const auto send = [&](Files &files, int server, qint64 index) {
        // Each thread writes only its own place in `counted`, and the test reads them after
        // joining, so no lock is needed.
        counted.at(std::size_t(server)) = files.upload(files.ina, chunkOf(u"gross"_s, fourChunks, index));
        const QString otherId = u"neben"_s + QString::number(server);
        // One byte more than a chunk for server 0 and two for server 1, so the second chunk is
        // tiny. Size and seed differ, so contents mixed up between the two uploads would be
        // noticed.
        files.upload(files.kai, chunkOf(otherId, patterned(kChunk + 1 + server, server), 0));
        files.upload(files.kai, chunkOf(otherId, patterned(kChunk + 1 + server, server), 1));
    };
    PgDatabase holder(m_uri);
    // A connection of its own, outside the holder's open transaction, in which PostgreSQL would
    // keep showing the first state of `pg_stat_activity` it had read.
    PgDatabase watcher(m_uri);
    std::vector<std::thread> servers;
    holder.transaction([&] {
        // The lock lasts until the transaction ends, so neither thread can finish its count of
        // "gross" before that.
        holder.query("SELECT 1 FROM files WHERE id = 'gross' FOR UPDATE");
        servers.emplace_back(send, std::ref(a), 0, 1);
        servers.emplace_back(send, std::ref(b), 1, 2);
        // Exactly two sessions of this database waiting for a lock are the two servers. Only then
        // does the transaction end and let both go on.
        EXPECT_TRUE(waitUntil([&] {
            return watcher
                       .query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                              "wait_event_type = 'Lock'")
                       .integer(0, 0) == 2;
        })) << "both servers wait for the row";
    });
    // Joined after the transaction: inside it the threads would wait for the row and the test for
    // the threads, for ever.
    for (std::thread &server : servers)
        server.join();

    // Which server comes first is open, so the counts are compared as a set. If one count were
    // lost, both would answer 2 and the set would hold a single value.
    const std::set<Json> counts{counted[0]["chunksUploaded"], counted[1]["chunksUploaded"]};
    EXPECT_EQ(counts, (std::set<Json>{2, 3})) << counted[0] << ' ' << counted[1];
    // The fourth chunk completes the file only if both counts made at once were kept.
    EXPECT_EQ(b.upload(b.ina, chunkOf(u"gross"_s, fourChunks, 3))["chunksUploaded"], 4);
    EXPECT_EQ(a.download(a.ina, u"gross"_s, fourChunks)["intact"], true);
    for (int server = 0; server < 2; ++server) {
        // Written while "gross" was being counted, and read here through the second server,
        // whichever of the two had stored it.
        const QString otherId = u"neben"_s + QString::number(server);
        EXPECT_EQ(b.download(b.kai, otherId, patterned(kChunk + 1 + server, server))["intact"], true)
            << otherId.toStdString();
    }
    // The three names are "gross" and the two files "neben0" and "neben1".
    EXPECT_EQ(folderNames(sharedFolder()), Json::array({"*", "*", "*"})) << "no chunk or unfinished file is left";
}

} // namespace
} // namespace corvalind::testing
