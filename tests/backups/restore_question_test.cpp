// The question before a restore, against the local server: it names what the restore replaces with the shop's
// counts (past the backend's 5,000), "Abbrechen" leaves every record in place, "Einspielen" restores, and a count
// that cannot be read restores nothing. The CSV import's overwrite count reaches as far.

#include "backup_fixture.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "bloc/testing/bloc_recorder.h"
#include "components/tappable_card.h"
#include "corvalind/backend_ids.h"
#include "features/backups/screens/backup_screen.h"
#include "repositories/common/store_scope.h"
#include "support/screen_probes.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <map>
#include <set>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace c = backend_ids::collection;

// More jobs than the backend's totals and offsets reach.
constexpr int kLateJobs = 5002;

std::set<std::string> idsOf(const std::shared_ptr<StoreScope> &scope, const char *collection)
{
    appwrite::Databases databases(scope->client());
    std::set<std::string> ids;
    await(databases.forEachId(scope->databaseId(), QString::fromLatin1(collection), {},
                              [&ids](const QString &id) { ids.insert(id.toStdString()); }));
    return ids;
}

Json records(const char *prefix, int count, const char *key, const char *value)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(Json{{"$id", prefix + std::to_string(i)}, {key, value + std::to_string(i)}});
    return list;
}

// A shop with customers and jobs, backed up with its settings and its (still empty) conditions; after the backup it
// gained a customer, more jobs than one count of the backend reaches, and two conditions.
class RestoreQuestionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope = m_server.ownerScope(
            m_server.createShop(u"Werkstatt"_s, u"chef@rueckfrage.example"_s, u"geheim-123"_s));
        const std::shared_ptr<AppwriteFileHandlingRepository> files = fileHandling(m_scope);
        await(files->uploadCvd(Json{{"customers", records("kunde", 2, "number", "2300")},
                                    {"jobs", records("auftrag", 3, "modell", "Alt ")}},
                               false));
        const BackupState made = BackupDriver(m_scope).create(
            {u"Einstellungen"_s, u"Kunden"_s, u"Aufträge"_s, u"Zustände"_s});
        ASSERT_EQ(made.status, BackupStatus::success) << made.message.toStdString();
        m_path = *made.savedPath;
        await(files->uploadCvd(Json{{"customers", records("kundeNeu", 1, "number", "2400")},
                                    {"jobs", records("auftragNeu", kLateJobs, "modell", "Neu ")},
                                    {"conditions", records("zustandNeu", 2, "name", "Zustand ")}},
                               false));
        m_before = shopIds();
    }

    std::map<std::string, std::set<std::string>> shopIds() const
    {
        return {{"customers", idsOf(m_scope, c::kCustomersAndSuppliers)},
                {"jobs", idsOf(m_scope, c::kJobs)},
                {"conditions", idsOf(m_scope, c::kConditions)}};
    }

    ScopedAppPaths m_paths;
    TestServer m_server;
    std::shared_ptr<StoreScope> m_scope;
    QString m_path;
    std::map<std::string, std::set<std::string>> m_before;
};

const QList<ReplacedCategory> kExpected = {
    {u"Einstellungen"_s, false, 0, 0},
    {u"Kunden"_s, true, 3, 1},
    {u"Aufträge"_s, true, 3 + kLateJobs, kLateJobs},
    {u"Zustände"_s, true, 2, 2},
};

TEST_F(RestoreQuestionTest, TheQuestionCountsWhatTheRestoreReplacesAndNoLeavesTheShopAsItIs)
{
    ASSERT_EQ(m_before.at("jobs").size(), std::size_t(3 + kLateJobs));
    BackupDriver restorer(m_scope);
    BlocRecorder<BackupBloc> states(restorer.bloc());
    const BackupState asked = restorer.ask(m_path);

    ASSERT_EQ(asked.status, BackupStatus::confirmRestore) << asked.message.toStdString();
    EXPECT_EQ(asked.replaced, kExpected);
    EXPECT_EQ(asked.message,
              u"Diese Daten des Geschäfts werden durch den Inhalt des Backups ersetzt:\n"
              u"• Einstellungen: werden durch die des Backups ersetzt\n"
              u"• Kunden und Lieferanten: 3 Einträge im Geschäft, davon 1 nicht im Backup (wird gelöscht)\n"
              u"• Aufträge: 5.005 Einträge im Geschäft, davon 5.002 nicht im Backup (werden gelöscht)\n"
              u"• Zustände: 2 Einträge im Geschäft, davon 2 nicht im Backup (werden gelöscht)\n"
              u"Einträge, die das Backup nicht enthält, werden gelöscht. Alle anderen Daten bleiben unverändert. "
              u"Dies kann nicht rückgängig gemacht werden."_s);
    EXPECT_TRUE(std::ranges::any_of(states.states(), [](const BackupState &state) {
        return state.status == BackupStatus::loading && state.message == backup_texts::kCounting;
    })) << "no busy state while counting";

    restorer.bloc()->add(backup::CancelRestore{});
    ASSERT_TRUE(waitUntil([&] { return restorer.state().status == BackupStatus::loaded; }));
    // A "yes" that comes after the question was answered with no restores nothing either.
    restorer.bloc()->add(backup::LoadBackup{.confirmed = true});
    ASSERT_TRUE(waitUntil([&] { return restorer.state().status == BackupStatus::confirmRestore; }, 60000));
    restorer.bloc()->add(backup::CancelRestore{});
    ASSERT_TRUE(waitUntil([&] { return restorer.bloc()->isIdle(); }));
    EXPECT_EQ(shopIds(), m_before);
}

// On the page by mouse: the page says what a restore replaces, "Abbrechen" keeps every record, "Einspielen"
// restores the backup's.
TEST_F(RestoreQuestionTest, OnThePageAbbrechenKeepsEveryRecordAndEinspielenRestoresTheBackup)
{
    BackupScreen page(std::make_shared<BackupBloc>(fileHandling(m_scope)),
                      BackupScreenInputs{.currentStore = [this] { return std::optional(storeOf(m_scope)); },
                                         .pickFile = [this](QWidget *) { return std::optional(m_path); }});
    page.resize(1200, 900);
    page.show();
    QTest::mouseClick(page.loadCard(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.fileButton() != nullptr; }));
    // The page says what a restore does before anything is chosen.
    EXPECT_TRUE(std::ranges::any_of(page.findChildren<QLabel *>(), [](const QLabel *label) {
        return label->text() == backup_texts::kRestoreExplained;
    }));
    EXPECT_TRUE(backup_texts::kRestoreExplained.contains(u"die das Backup nicht enthält, werden gelöscht"_s));
    QTest::mouseClick(page.fileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.actionButton() != nullptr; }));
    const auto &state = [&page]() -> const BackupState & { return page.bloc()->state(); };

    QTest::mouseClick(page.actionButton(), Qt::LeftButton);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr) << state().message.toStdString();
    const auto *message = dialog->findChild<QLabel *>(u"message"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(u"Aufträge: 5.005 Einträge im Geschäft, davon 5.002 nicht im Backup"_s))
        << message->text().toStdString();
    ASSERT_EQ(answerQuestion(false), u"Backup einspielen?"_s);
    ASSERT_TRUE(waitUntil([&] { return state().status == BackupStatus::loaded && page.bloc()->isIdle(); }));
    EXPECT_EQ(shopIds(), m_before);

    QTest::mouseClick(page.actionButton(), Qt::LeftButton);
    ASSERT_EQ(answerQuestion(true), u"Backup einspielen?"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return state().status == BackupStatus::success || state().status == BackupStatus::error; }, 60000));
    ASSERT_EQ(state().status, BackupStatus::success) << state().message.toStdString();
    const std::map<std::string, std::set<std::string>> restored{
        {"customers", {"kunde1", "kunde2"}}, {"jobs", {"auftrag1", "auftrag2", "auftrag3"}}, {"conditions", {}}};
    EXPECT_EQ(shopIds(), restored);
}

// A count that cannot be read names its cause, asks nothing and restores nothing.
TEST_F(RestoreQuestionTest, ACountThatCannotBeReadNamesItsCauseAndRestoresNothing)
{
    // A port nobody listens on any more: the count's request is refused.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    appwrite::ClientSettings settings = m_server.clientSettings();
    settings.endpoint = u"http://127.0.0.1:%1/v1"_s.arg(gone.serverPort());
    gone.close();
    auto unreachable = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(settings), m_scope->databaseId(),
                                                    m_scope->storeId());
    BackupDriver restorer(unreachable);
    const BackupState failed = restorer.ask(m_path);

    EXPECT_EQ(failed.status, BackupStatus::error);
    EXPECT_EQ(failed.message, backup_texts::kNotCounted + u"Der Server ist nicht erreichbar)"_s);
    EXPECT_TRUE(failed.replaced.isEmpty());
    EXPECT_EQ(shopIds(), m_before);
}

// The CSV import's overwrite question counts the same way: past the backend's 5,000.
TEST_F(RestoreQuestionTest, TheCsvOverwriteCountGoesPastTheBackendsCap)
{
    EXPECT_EQ(await(fileHandling(m_scope)->countRecords(QString::fromLatin1(c::kJobs))), qint64(3 + kLateJobs));
}

} // namespace
