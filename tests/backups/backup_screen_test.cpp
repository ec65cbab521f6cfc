// The backups page offscreen against the local server: its three views, the file's categories, and the notices
// of a restore, the SMTP password's included.

#include "backup_fixture.h"

#include "appwrite/databases.h"
#include "components/tappable_card.h"
#include "features/backups/screens/backup_screen.h"
#include "support/screen_probes.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own server, shop and page, so what one restores is not seen by the next. The
// page gets its surroundings as callbacks, which lets the tests run without a file dialog or the
// rest of the app.
class BackupScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scope = m_server.ownerScope(
            m_server.createShop(u"Werkstatt"_s, u"chef@backup-seite.example"_s, u"geheim-123"_s));
        m_path = m_folder.filePath(u"backup.cvd"_s);
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // No jobs in the file; settings naming an own mail server, without its password.
        file.write(R"({"settings":[{"storeName":"Aus dem Backup","customSMTP":{"host":"mail.example","userName":"w",
            "password":"","port":587,"ssl":true}}],"customers":[],"kvas":[],"invoices":[],"invoiceOpen":[],
            "invoicePayments":[],"storno":[],"conditions":[{"$id":"zustandA","index":1,"name":"Neu"}]})");
        // Closed here so that the whole text is on disk before the page reads it.
        file.close();
        // The store is read anew on each request, leaving is only counted, and the file choice
        // answers at once with the prepared path.
        m_page = std::make_unique<BackupScreen>(
            std::make_shared<BackupBloc>(fileHandling(m_scope)),
            BackupScreenInputs{.currentStore = [this] { return std::optional(storeOf(m_scope)); },
                               .leave = [this] { ++m_left; },
                               .pickFile = [this](QWidget *) { return std::optional(m_path); }});
        m_page->resize(1200, 900);
        m_page->show();
    }

    const BackupState &state() const { return m_page->bloc()->state(); }
    void settle()
    {
        // The condition never holds, so the wait runs to its limit. It is used where nothing new
        // may appear and there is thus no change to wait for.
        waitUntil([] { return false; }, 50);
    }

    // Members are destroyed in reverse order, so the page goes before the scope and the server it
    // works with. Keep it declared after them.
    ScopedAppPaths m_paths;
    TestServer m_server;
    QTemporaryDir m_folder;
    QString m_path;
    std::shared_ptr<StoreScope> m_scope;
    std::unique_ptr<BackupScreen> m_page;
    int m_left = 0;
};

TEST_F(BackupScreenTest, TheBackArrowLeadsFromEachViewToTheChoiceAndFromThereToTheSettings)
{
    EXPECT_EQ(m_page->title(), u"Backups"_s);
    QTest::mouseClick(m_page->createCard(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_page->title(), u"Backup erstellen"_s);
    EXPECT_NE(m_page->categoryBox(u"Leihgeräte"_s), nullptr);
    QTest::mouseClick(m_page->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_page->title(), u"Backups"_s);
    // Going back from a view only returns to the choice; the settings are not reached yet.
    EXPECT_EQ(m_left, 0);

    QTest::mouseClick(m_page->loadCard(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_page->title(), u"Backup hochladen"_s);
    EXPECT_EQ(m_page->categoryBox(u"Kunden"_s), nullptr) << "a list before a file was read";
    QTest::mouseClick(m_page->fileButton(), Qt::LeftButton);
    // The file is read after the click has returned, so the test waits for the list to appear.
    ASSERT_TRUE(waitUntil([&] { return m_page->categoryBox(u"Aufträge"_s) != nullptr; }));
    // The back arrow drops the file: choosing again shows no list until a file is read.
    QTest::mouseClick(m_page->backButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(m_page->loadCard(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_page->categoryBox(u"Aufträge"_s), nullptr);
    QTest::mouseClick(m_page->backButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(m_page->backButton(), Qt::LeftButton);
    // Exactly one means that the step from the upload view to the choice did not count, only the
    // last one from the choice itself.
    EXPECT_EQ(m_left, 1);
}

TEST_F(BackupScreenTest, ARestoreFromThePageSaysThatTheSmtpPasswordMustBeTypedAgain)
{
    QTest::mouseClick(m_page->loadCard(), Qt::LeftButton);
    settle();
    QTest::mouseClick(m_page->fileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_page->categoryBox(u"Aufträge"_s) != nullptr; }));
    // The file has no jobs member, so the box can be neither ticked nor used. Invoices are ticked
    // although their lists are empty: it is the presence of the keys that counts.
    EXPECT_FALSE(m_page->categoryBox(u"Aufträge"_s)->isEnabled());
    EXPECT_FALSE(m_page->categoryBox(u"Aufträge"_s)->isChecked());
    EXPECT_TRUE(m_page->categoryBox(u"Rechnungen"_s)->isChecked());
    EXPECT_TRUE(m_page->categoryBox(u"Zustände"_s)->isChecked());
    // Unticked, the conditions of the file stay out of the shop.
    m_page->categoryBox(u"Zustände"_s)->click();
    // The restore uses the choice held in the state, so the test waits until the click has arrived
    // there before starting it.
    ASSERT_TRUE(waitUntil([&] { return !state().isChosen(u"Zustände"_s); }));
    QTest::mouseClick(m_page->actionButton(), Qt::LeftButton);
    ASSERT_EQ(answerQuestion(true), u"Backup einspielen?"_s);
    // Waiting for either end lets a failed restore show its message at once instead of running
    // into the time limit.
    ASSERT_TRUE(waitUntil(
        [&] { return state().status == BackupStatus::success || state().status == BackupStatus::error; }, 30000));
    ASSERT_EQ(state().status, BackupStatus::success) << state().message.toStdString();
    const QStringList notices = noticeTexts(m_page.get());
    // Success and the missing password share one notice, so a second one would be a mistake.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.front(),
              u"Hochgeladen: Das Backup wurde erfolgreich hochgeladen\n"_s + backup_texts::kSmtpPasswordMissing);
    const Store restored = storeOf(m_scope);
    EXPECT_EQ(restored.storeName, u"Aus dem Backup"_s);
    ASSERT_TRUE(restored.customSMTP);
    EXPECT_EQ(restored.customSMTP->host, u"mail.example"_s);
    appwrite::Databases databases(m_scope->client());
    // The file holds the condition zustandA, so an empty collection shows that unticking the
    // category kept it out.
    EXPECT_TRUE(await(databases.listDocuments(m_scope->databaseId(),
                                              QString::fromLatin1(backend_ids::collection::kConditions), {}))
                    .documents.empty());
}

} // namespace
