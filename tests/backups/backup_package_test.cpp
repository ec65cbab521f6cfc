// A backup's parts read as text and sent on as they are: the check of every character agrees with the JSON parser,
// parts are cut at documents and chosen by family without changing a document, and a part damaged inside a
// document is refused before anything of the restore is written.

#include "backup_fixture.h"
#include "support/wait_until.h"

#include "appwrite/databases.h"
#include "core/utils/packed_package.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/user_message.h"
#include "repositories/file_handling_repository/backup_file.h"
#include "repositories/file_handling_repository/backup_package.h"
#include "repositories/file_handling_repository/json_scanner.h"
#include "repositories/file_handling_repository/parts_ahead.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace c = backend_ids::collection;

bool parserAccepts(const QByteArray &text) { return Json::accept(text.cbegin(), text.cend()); }

bool scannerAccepts(const QByteArray &text) { return JsonScanner(text).isJson(); }

TEST(JsonScanner, AcceptsWhatTheParserAcceptsCharacterByCharacter)
{
    const QByteArray cases[] = {
        "{}",
        " [ ] ",
        R"({"a":[1,-0,0.5,-12e3,1E+2,3e-1,true,false,null,"x"]})",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "--1",
        "+1",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "[\"\\u00e4\\n\\t\\/\\\\\\\"\"]",
        "[\"\\x41\"]",
        "[\"\\u12\"]",
        "[\"\\ud83d\\ude00\"]", // a pair of surrogates
        "[\"\\ud83d\"]", // a high surrogate alone
        "[\"\\ude00\"]", // a low surrogate alone
        "[\"\\ud83d\\u0041\"]",
        "[\"\xC3\xA4\"]", // ä
        "[\"\xC3\"]", // cut off
        "[\"\xC0\xAF\"]", // overlong
        "[\"\xED\xA0\x80\"]", // a surrogate in UTF-8
        "[\"\xF4\x90\x80\x80\"]", // past U+10FFFF
        "[\"\xF0\x9F\x98\x80\"]", // 😀
        "[\"\xEF\xBF\xBF\"]",
        "[\"\x7F\"]",
        "[\"a\tb\"]", // a control character unescaped
        "[\"a",
        "[tru]",
        "[nulll]",
        "",
        "   ",
        "{} {}",
        "[[[[[[[[]]]]]]]]",
    };
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(scannerAccepts(text), parserAccepts(text));
    }
}

// Changes of a real package at random places, each judged by both; a fixed seed keeps a failure repeatable.
TEST(JsonScanner, AgreesWithTheParserOnDamagedPackages)
{
    const QByteArray package = dumpJson(Json{
        {"jobs",
         Json::array({Json{{"$id", "auftrag1"}, {"modell", "Gerät \"Neu\"\n"}, {"price", -12.5e2}, {"done", true}},
                      Json{{"$id", "auftrag2"}, {"items", Json::array({1, 2, Json::object()})}, {"note", nullptr}}})},
        {"settings", Json::array({Json{{"storeName", "Werkstatt \xF0\x9F\x94\xA7"}, {"pin", "0042"}}})}});
    // No NUL: the parser takes one for the end of its input, this check of a whole text does not.
    const QByteArray alphabet = "\"\\{}[],:0123456789-+.eEtrunlfasu /\t\n\xC3\xA4\xED\xA0\xF4\x90\x1F\x7F";
    std::mt19937 random(20261217);
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray text = package;
        const int changes = 1 + int(random() % 3);
        for (int change = 0; change < changes; ++change) {
            const qsizetype at = qsizetype(random() % std::uint32_t(text.size()));
            const char byte = alphabet.at(qsizetype(random() % std::uint32_t(alphabet.size())));
            switch (random() % 3) {
            case 0:
                text[at] = byte;
                break;
            case 1:
                text.insert(at, byte);
                break;
            default:
                text.remove(at, 1);
            }
        }
        const bool parsed = parserAccepts(text);
        ASSERT_EQ(scannerAccepts(text), parsed) << text.toStdString();
        refused += parsed ? 0 : 1;
    }
    EXPECT_GT(refused, 5000) << "the changes hardly damaged anything";
}

TEST(JsonScanner, RefusesNestingPastItsDepthWithoutExhaustingTheStack)
{
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(scannerAccepts(nested(JsonScanner::kMaxDepth)));
    EXPECT_FALSE(scannerAccepts(nested(JsonScanner::kMaxDepth + 1)));
    EXPECT_FALSE(scannerAccepts(nested(1'000'000)));
}

struct ReadCase
{
    const char *name;
    QByteArray text;
    bool json; // whether it is JSON at all
    QString refusal; // why JSON is no package; empty for a package
    QStringList keys;
};

TEST(BackupPackage, IsReadAsTheParserReadsItAndRefusedWithItsReason)
{
    const QString noObject = u"Die Datei enthält kein Backup-Objekt"_s;
    const auto noList = [](const char *key) {
        return u"Der Eintrag \""_s + QString::fromLatin1(key) + u"\" ist keine Liste von Objekten"_s;
    };
    const ReadCase cases[] = {
        {"empty package", "{}", true, {}, {}},
        {"families in file order",
         R"({"jobs":[{"a":1}],"customers":[],"devices":[{}]})",
         true,
         {},
         {u"jobs"_s, u"customers"_s, u"devices"_s}},
        {"white space around everything", " \r\n{ \"jobs\" : [ { } , {\"a\" : [1]} ] }\n", true, {}, {u"jobs"_s}},
        {"byte order mark", "\xEF\xBB\xBF{\"jobs\":[]}", true, {}, {u"jobs"_s}},
        {"escaped key", R"({"j\u006fbs":[]})", true, {}, {u"jobs"_s}},
        {"key named twice", R"({"jobs":[{"a":1}],"devices":[],"jobs":[]})", true, {}, {u"jobs"_s, u"devices"_s}},
        {"a list", "[]", true, noObject, {}},
        {"a member of numbers", R"({"jobs":[{},1]})", true, noList("jobs"), {}},
        {"a null member", R"({"jobs":[],"kvas":null})", true, noList("kvas"), {}},
        {"not JSON", "{kein json", false, {}, {}},
        {"misshapen and then cut off", R"({"jobs":[1,2)", false, {}, {}},
        {"bad UTF-8 inside a document", "{\"jobs\":[{\"modell\":\"Ger\xE4t\"}]}", false, {}, {}},
        {"a lone surrogate inside a document", R"({"jobs":[{"modell":"\udc00"}]})", false, {}, {}},
        {"something after the package", R"({"jobs":[]} {})", false, {}, {}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BackupPackage> package;
        QString refusal;
        try {
            package = BackupPackage::read(c.text);
        } catch (const UserMessage &message) {
            refusal = message.message();
        }
        EXPECT_EQ(package || !refusal.isEmpty(), c.json);
        EXPECT_EQ(refusal, c.refusal);
        if (package) {
            EXPECT_EQ(package->keys(), c.keys);
        }
    }
}

// The documents of the texts, by family, in order: what the server reads of them.
std::map<std::string, Json> documentsOf(const std::vector<QByteArray> &texts, qint64 partBytes)
{
    std::map<std::string, Json> families;
    for (const QByteArray &text : texts) {
        const Json part = parseJson(text);
        EXPECT_TRUE(part.is_object());
        EXPECT_TRUE(text.size() <= partBytes || (part.size() == 1 && part.begin()->size() == 1))
            << "a text of " << text.size() << " bytes holds more than one document";
        for (const auto &[family, documents] : part.items()) {
            Json &all = families.try_emplace(family, Json::array()).first->second;
            all.insert(all.end(), documents.begin(), documents.end());
        }
    }
    return families;
}

TEST(BackupPackage, GoesAsItIsOrCutAtDocumentsKeepingEveryDocument)
{
    Json whole{{"jobs", Json::array()},
               {"settings", Json::array({Json{{"customSMTP", Json{{"host", "mail"}}}}})},
               {"customers", Json::array()}};
    for (int i = 0; i < 60; ++i)
        whole["jobs"].push_back(Json{{"$id", "auftrag" + std::to_string(i)}, {"modell", "Gerät " + std::to_string(i)}});
    whole["customers"].push_back(Json{{"$id", "gross"}, {"note", std::string(900, 'x')}});
    // Written with spaces, as an editor may leave it: only a text sent whole keeps them.
    const QByteArray text = QByteArray::fromStdString(whole.dump(1));

    const BackupPackage package = *BackupPackage::read(text);
    EXPECT_EQ(package.texts(text.size()), std::vector<QByteArray>{text}) << "a package that fits goes as it is";
    EXPECT_EQ(package.family("settings"), whole.at("settings"));
    EXPECT_TRUE(package.family("devices").is_null());

    constexpr qint64 kSmall = 512;
    const std::vector<QByteArray> cut = package.texts(kSmall);
    EXPECT_GT(cut.size(), 4u);
    std::map<std::string, Json> expected;
    for (const auto &[family, documents] : whole.items())
        expected[family] = documents;
    EXPECT_EQ(documentsOf(cut, kSmall), expected);

    BackupPackage chosen = package;
    chosen.keepOnly({u"jobs"_s, u"devices"_s});
    EXPECT_EQ(chosen.keys(), QStringList{u"jobs"_s});
    EXPECT_TRUE(chosen.family("settings").is_null());
    EXPECT_EQ(documentsOf(chosen.texts(text.size()), text.size()),
              (std::map<std::string, Json>{{"jobs", whole.at("jobs")}}));

    BackupPackage none = package;
    none.keepOnly({});
    EXPECT_EQ(none.texts(kSmall), std::vector<QByteArray>{"{}"});
}

// A backup holds every customer's address: under a desktop's usual umask (022) it is still its owner's alone.
TEST(BackupFileWriting, TheFileIsTheOwnersAloneWhateverTheUmask)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"privat.cvd"_s);
    const mode_t before = ::umask(022);
    {
        BackupFileWriter writer(path, {1, {u"customers"_s}});
        writer.add(Json{{"customers", Json::array()}});
        writer.commit();
    }
    ::umask(before);
    struct stat status
    { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(BackupFileReading, ReadsEveryPartOfAFileWithLinesLongerThanAReadAndNoLastBreak)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"lang.cvd"_s);
    std::vector<Json> parts;
    for (const std::size_t length : {std::size_t(10), std::size_t(9'000'000), std::size_t(3)})
        parts.push_back(Json{{"jobs", Json::array({Json{{"note", std::string(length, 'n')}}})}});
    {
        BackupFileWriter writer(path, {int(parts.size()), {u"jobs"_s}});
        for (const Json &part : parts)
            writer.add(part);
        writer.commit();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() - 1)) << "the last part's line break taken away";
    file.close();

    BackupFileReader reader(path);
    for (const Json &part : parts) {
        const std::optional<BackupPackage> read = reader.nextPart();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->family("jobs"), part.at("jobs"));
    }
    EXPECT_FALSE(reader.nextPart());
}

// A source of `parts` packages of jobs that counts its calls and whether any came on the event loop's thread, and
// throws at the call numbered `failAt` (0: never).
struct CountingSource
{
    int parts = 0;
    int failAt = 0;
    std::atomic<int> calls = 0;
    std::atomic<bool> onEventLoop = false;

    FileHandlingRepository::BackupPartSource source()
    {
        return [this]() -> std::optional<BackupPackage> {
            const int call = ++calls;
            onEventLoop = onEventLoop || QThread::currentThread() == QCoreApplication::instance()->thread();
            if (call == failAt)
                throw UserMessage(u"Teil %1 von %2 der Backup-Datei ist kein gültiges JSON"_s.arg(call).arg(parts));
            if (call > parts)
                return std::nullopt;
            return package(call);
        };
    }

    static BackupPackage package(int part)
    {
        Json jobs = Json::array();
        for (int i = 0; i < 60; ++i)
            jobs.push_back(Json{{"$id", "teil" + std::to_string(part) + "auftrag" + std::to_string(i)},
                                {"modell", "Gerät " + std::to_string(i)}});
        return BackupPackage::of(Json{{"jobs", std::move(jobs)}});
    }
};

// Each part is taken from the source off the event loop, cut as before and packed; the next part is made while one
// uploads, and never more than that one.
TEST(PartsAhead, MakesThePartAfterTheOneAtHandOffTheEventLoopPacked)
{
    constexpr qint64 kPartBytes = 2048; // cuts each part's text in two
    CountingSource counted{.parts = 3};
    PartsAhead ahead(counted.source(), kPartBytes);
    for (int part = 1; part <= counted.parts; ++part) {
        SCOPED_TRACE(part);
        const std::optional<std::vector<QByteArray>> texts = await(ahead.next());
        ASSERT_TRUE(texts);
        const std::vector<QByteArray> plain = CountingSource::package(part).texts(kPartBytes);
        ASSERT_EQ(texts->size(), plain.size());
        ASSERT_GT(plain.size(), 1u);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_TRUE(isPackedPackage(texts->at(i)));
            EXPECT_EQ(unpackPackageText(texts->at(i), kPartBytes), plain[i]);
        }
        // The next part is made while this one uploads; however long the upload takes, only that one.
        ASSERT_TRUE(waitUntil([&] { return counted.calls >= part + 1; }));
        // A part made too early would come from the worker with nothing to wait for: only a time lets it show.
        constexpr unsigned long kNoFurtherPartMs = 50;
        QThread::msleep(kNoFurtherPartMs);
        EXPECT_EQ(counted.calls, part + 1);
    }
    EXPECT_EQ(await(ahead.next()), std::nullopt);
    await(ahead.settle());
    EXPECT_EQ(counted.calls, counted.parts + 1) << "the source is not asked again after its last part";
    EXPECT_FALSE(counted.onEventLoop);
}

// A source that threw is never asked again, and its refusal reaches the caller where its part would have come.
TEST(PartsAhead, ASourceThatThrewIsNotAskedAgain)
{
    CountingSource counted{.parts = 3, .failAt = 2};
    PartsAhead ahead(counted.source(), AppwriteFileHandlingRepository::kPartBytes);
    EXPECT_TRUE(await(ahead.next()));
    try {
        await(ahead.next());
        ADD_FAILURE() << "the second part was taken";
    } catch (const UserMessage &refused) {
        EXPECT_EQ(refused.message(), u"Teil 2 von 3 der Backup-Datei ist kein gültiges JSON"_s);
    }
    await(ahead.settle());
    EXPECT_EQ(counted.calls, 2);
}

// Whatever its caller's frame holds stays valid while the source runs: PartsAhead ends only once no part is made.
TEST(PartsAhead, EndsOnlyOnceThePartBeingMadeIsMade)
{
    // A part that takes a while to make, so that the end comes while it is being made: the time is the work here.
    constexpr unsigned long kSlowPartMs = 200;
    bool finished = false;
    {
        PartsAhead ahead(
            [&finished]() -> std::optional<BackupPackage> {
                QThread::msleep(kSlowPartMs);
                finished = true;
                return std::nullopt;
            },
            AppwriteFileHandlingRepository::kPartBytes);
    }
    EXPECT_TRUE(finished);
}

int filesUnder(const QString &folder)
{
    int count = 0;
    for (QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories); files.hasNext(); files.next())
        ++count;
    return count;
}

std::vector<Json> jobsOf(const std::shared_ptr<StoreScope> &scope)
{
    appwrite::Databases databases(scope->client());
    std::vector<Json> jobs;
    await(databases.forEachPage(scope->databaseId(), QString::fromLatin1(c::kJobs), {},
                                [&](std::vector<Json> &page) { jobs.insert(jobs.end(), page.begin(), page.end()); }));
    return jobs;
}

class BackupPackageRestoreTest : public ::testing::Test
{
protected:
    std::shared_ptr<StoreScope> newShop(const QString &name)
    {
        ++m_shops;
        return m_server.ownerScope(
            m_server.createShop(name, u"inhaber%1@paket.example"_s.arg(m_shops), u"geheim-123"_s));
    }

    QString writeFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    TestServer m_server;
    ScopedAppPaths m_paths;
    QTemporaryDir m_folder;
    int m_shops = 0;
};

// The damage in the second part, which only a check of every character finds, refuses the restore when the file is
// read for the question before it: nothing is written and no upload is left behind.
TEST_F(BackupPackageRestoreTest, APartDamagedInsideADocumentIsRefusedAndNothingIsWritten)
{
    const std::shared_ptr<StoreScope> shop = newShop(u"Werkstatt mit Auftrag"_s);
    const Json before{{"jobs", Json::array({Json{{"$id", "bleibt"}, {"modell", "Alt"}}})}};
    await(fileHandling(shop)->uploadCvd(before, false));
    const QString uploads = m_server.dataFolder() + u"/files"_s;
    const int filesBefore = filesUnder(uploads);

    const QByteArray damaged = "{\"jobs\":[{\"$id\":\"neu2\",\"modell\":\"Ger\xE4t\"}]}";
    const QByteArray text = R"({"corvalindBackupParts":3,"keys":["jobs"]})"
                            "\n"
                            R"({"jobs":[{"$id":"neu1","modell":"Neu"}]})"
                            "\n" +
        damaged + "\n" + R"({"jobs":[{"$id":"neu3","modell":"Neu"}]})" + "\n";
    BackupDriver restorer(shop);
    const BackupState failed = restorer.restore(writeFile(u"beschaedigt.cvd"_s, text));

    EXPECT_EQ(failed.status, BackupStatus::error);
    EXPECT_EQ(failed.message,
              u"Fehler beim Hochladen des Backups (Teil 2 von 3 der Backup-Datei ist kein gültiges JSON)"_s);
    const std::vector<Json> jobs = jobsOf(shop);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.front().at("$id"), "bleibt");
    EXPECT_EQ(filesUnder(uploads), filesBefore) << "an uploaded part was left behind";
}

// A backup of `parts` lists of jobs ("neu0", "neu1", … counted over every part), with `damage` done to them.
QByteArray jobsBackup(const std::vector<int> &parts, const std::function<void(std::vector<Json> &parts)> &damage)
{
    std::vector<Json> lists;
    int next = 0;
    for (const int jobs : parts) {
        Json list = Json::array();
        for (int i = 0; i < jobs; ++i, ++next)
            list.push_back(Json{{"$id", "neu" + std::to_string(next)}, {"modell", "Gerät " + std::to_string(next)}});
        lists.push_back(std::move(list));
    }
    damage(lists);
    QByteArray text = QByteArray::fromStdString(
        Json{{"corvalindBackupParts", parts.size()}, {"keys", Json::array({"jobs"})}}.dump() + '\n');
    for (Json &list : lists)
        text += QByteArray::fromStdString(Json{{"jobs", std::move(list)}}.dump() + '\n');
    return text;
}

// The server reads a restore's records a slice at a time (a thousand records) while it writes the ones before.
// A record it refuses, in the first slice or far past it, refuses the whole restore with the record's place
// counted over every part; whatever the slices before it wrote, and the overwrite they began, is taken back.
TEST_F(BackupPackageRestoreTest, ARefusedRecordAnywhereInTheSlicesTakesBackTheWholeRestore)
{
    struct Case
    {
        const char *name;
        std::vector<int> parts;
        std::function<void(std::vector<Json> &parts)> damage;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"an id no document may have, in a later slice of the second part",
         {1500, 1200},
         [](std::vector<Json> &parts) { parts[1][1100]["$id"] = "kein gültiger Name!"; },
         u"Ungültige ID \"kein gültiger Name!\"."_s},
        // Nothing is looked up in a collection the restore emptied: the second time is found by the write.
        {"an id named again a slice later",
         {1500},
         [](std::vector<Json> &parts) { parts[0][1300]["$id"] = "neu5"; },
         u"Datensatz 1301 von jobs: Die ID \"neu5\" kommt im Datenpaket mehrfach vor."_s},
        {"an id named again in the next part",
         {1200, 300},
         [](std::vector<Json> &parts) { parts[1][10]["$id"] = "neu1100"; },
         u"Datensatz 1211 von jobs: Die ID \"neu1100\" kommt im Datenpaket mehrfach vor."_s},
        // Refused by the writer while the slices after it are still being read.
        {"a value of the wrong type in the first slice",
         {3000},
         [](std::vector<Json> &parts) { parts[0][10]["modell"] = 5; },
         u"Datensatz 11 von jobs: Invalid document structure: Attribute \"modell\" has invalid type."_s},
    };
    for (const Case &refused : cases) {
        SCOPED_TRACE(refused.name);
        const std::shared_ptr<StoreScope> shop = newShop(QString::fromLatin1(refused.name));
        await(fileHandling(shop)->uploadCvd(Json{{"jobs", Json::array({Json{{"$id", "bleibt"}}})}}, false));

        BackupDriver restorer(shop);
        const BackupState failed = restorer.restore(
            writeFile(u"abgelehnt%1.cvd"_s.arg(m_shops), jobsBackup(refused.parts, refused.damage)));

        EXPECT_EQ(failed.status, BackupStatus::error);
        EXPECT_TRUE(failed.message.contains(refused.refusal)) << failed.message.toStdString();
        const std::vector<Json> jobs = jobsOf(shop);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs.front().at("$id"), "bleibt");
    }
}

// A backup in one part larger than an upload takes is cut at its documents, and the families left out stay.
TEST_F(BackupPackageRestoreTest, ALargeOnePartBackupIsCutAndRestoresTheChosenFamiliesOnly)
{
    const std::shared_ptr<StoreScope> shop = newShop(u"Werkstatt im Ganzen"_s);
    const Json condition{{"$id", "bleibtZustand"}, {"index", 1}, {"name", "Alt"}};
    await(fileHandling(shop)->uploadCvd(Json{{"conditions", Json::array({condition})}}, false));

    Json backup{{"jobs", Json::array()}, {"conditions", Json::array({Json{{"$id", "neuerZustand"}, {"index", 2}}})}};
    for (int i = 0; i < 200; ++i)
        backup["jobs"].push_back(
            Json{{"$id", "auftrag" + std::to_string(i)}, {"modell", "Gerät " + std::to_string(i)}});
    constexpr qint64 kSmallParts = 4 * 1024;
    const QByteArray text = QByteArray::fromStdString(backup.dump(2));
    ASSERT_GT(text.size(), 2 * kSmallParts);
    BackupDriver restorer(shop, kSmallParts);
    const BackupState restored = restorer.restore(writeFile(u"ganz.cvd"_s, text), {u"Zustände"_s});
    ASSERT_EQ(restored.status, BackupStatus::success) << restored.message.toStdString();

    std::set<std::string> ids;
    for (const Json &job : jobsOf(shop))
        ids.insert(job.at("$id").get<std::string>());
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_TRUE(ids.contains("auftrag0") && ids.contains("auftrag199"));
    appwrite::Databases databases(shop->client());
    const Json kept = await(
        databases.getDocument(shop->databaseId(), QString::fromLatin1(c::kConditions), u"bleibtZustand"_s));
    EXPECT_EQ(kept.at("name"), "Alt");
}

} // namespace
