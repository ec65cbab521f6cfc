// The first-run wizard against the local server, driven through its page: from an empty shop to a shop with
// catalogues, its own data and a first job; a failed catalogue import can be tried again or skipped.

#include "components/custom_text_field.h"
#include "components/tappable_card.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "features/onboarding/screens/onboarding_page.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "server/server_app.h"
#include "support/await_task.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

namespace c = backend_ids::collection;

// Gives each test a server, a new shop and an open wizard page of its own. The tests act through
// the page's buttons, fields and cards, read progress from the bloc's state, and check the outcome
// by asking the server again, so a value that only reached the page does not pass.
class OnboardingTest : public ::testing::Test
{
protected:
    // Builds from the bottom up: shop, owner's scope, store record, then bloc and page. The bloc
    // gets the store record by value of this moment, so the record must be read before the page is
    // made.
    void SetUp() override
    {
        ++s_shops;
        const TestShop shop = m_server.createShop(u"Neuer Laden"_s, u"neu%1@onboarding.example"_s.arg(s_shops),
                                                  u"geheim-123"_s);
        m_scope = m_server.ownerScope(shop);
        m_stores = std::make_shared<AppwriteStoreRepository>(m_scope);
        const Store store = await(m_stores->getStoreById(m_scope->storeId()));
        // The wizard's starting point, without which the later checks that the flag turns false
        // would prove nothing. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(store.firstTime);
        // Short pauses keep the tests quick, while 600 rounds of 50 ms still leave an import up to
        // about 30 seconds.
        auto files = std::make_shared<AppwriteFileHandlingRepository>(
            m_scope, AppwriteFileHandlingRepository::Polling{.interval = 50ms, .rounds = 600, .firstPause = 10ms});
        const ShopBasicsRepositories basics = ShopBasicsRepositories::over(m_scope);
        // The page reports its end through this callback. The tests wait on `m_closed` to know
        // that the last step has done its work.
        m_page = std::make_unique<OnboardingPage>(std::make_shared<OnboardingBloc>(files, m_stores, basics, store),
                                                  [this] { m_closed = true; });
        m_page->resize(1100, 900);
        m_page->show();
    }

    // Read from the bloc, not from the widgets, so it can be ahead of what the page has drawn.
    OnboardingStatus step() const { return m_page->bloc()->state().status; }

    // The page's accessors answer null for a button or card that is not there, so this reports a
    // failure instead of clicking on null. The assertion returns from this helper only; the
    // calling test goes on.
    void press(QWidget *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Presses the step's forward button and waits for the step to be shown.
    void forwardTo(OnboardingStatus target)
    {
        press(m_page->forwardButton());
        // The step alone is not enough: the selection steps load their catalogues first, and a
        // card looked up while `loading` is still set may not exist yet.
        ASSERT_TRUE(waitUntil([&] { return step() == target && !m_page->bloc()->state().loading; }, 20000))
            << "still on step " << int(step());
        // Leaves the page a moment to follow the state, since callers look up the new step's
        // widgets next.
        waitUntil([] { return false; }, 20);
    }

    // Replaces what the field holds. An empty text types nothing after the clearing and so leaves
    // the field empty.
    void type(const QString &label, const QString &text)
    {
        CustomTextField *field = m_page->field(label);
        ASSERT_NE(field, nullptr) << label.toStdString();
        // Clears by key as well: QLineEdit reports `textEdited` for a user's edit but not for
        // `setText`.
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        // Key by key, umlauts included, as typed on a keyboard.
        for (const QChar character : text)
            QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(character), Qt::NoModifier);
    }

    // Counts the documents in a single answer, with no query for a larger page. That is enough for
    // the handful of records expected here, five at most.
    qsizetype count(const char *collection)
    {
        appwrite::Databases databases(m_scope->client());
        return qsizetype(await(databases.listDocuments(m_scope->databaseId(), QString::fromLatin1(collection), {}))
                             .documents.size());
    }

    // Chooses the named catalogues on the two selection steps and starts the import.
    void chooseAndUpload(const QStringList &devices, const QStringList &faults)
    {
        // Jumps past the shop data, which these tests do not need, then goes on with real clicks
        // so that the catalogues load and are chosen as a user would do it.
        m_page->bloc()->add(onboarding::MoveToScreen{OnboardingStatus::moreSettings});
        ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::moreSettings; }));
        forwardTo(OnboardingStatus::selectDevicesToLoad);
        for (const QString &name : devices)
            press(m_page->catalogueCard(name));
        forwardTo(OnboardingStatus::selectErrorsToLoad);
        for (const QString &name : faults)
            press(m_page->catalogueCard(name));
        // Not `forwardTo`, because the outcome differs by test: the import may finish or stop on
        // the upload step with an error. The caller waits for the one it expects.
        press(m_page->forwardButton());
    }

    // Static because googletest builds a new fixture for each test; an ordinary member would start
    // again at 0 and every shop would get the same number.
    static inline int s_shops = 0;
    // Members are built in this order and destroyed in reverse, so the paths are in place before
    // the server starts and outlast it.
    ScopedAppPaths m_paths;
    TestServer m_server;
    std::shared_ptr<StoreScope> m_scope;
    std::shared_ptr<AppwriteStoreRepository> m_stores;
    // Declared after the server, the scope and the repository, so the page is destroyed while they
    // still exist.
    std::unique_ptr<OnboardingPage> m_page;
    bool m_closed = false;
};

// One long walk, because each part rests on the one before: refused input, corrected input, going
// back, the import, the saved shop data and at last a job that uses the imported catalogue.
TEST_F(OnboardingTest, FromAnEmptyShopToCataloguesItsDataAndAFirstJob)
{
    // The wizard opens on its welcome step, which has nothing before it and so offers no way back.
    EXPECT_EQ(m_page->heading(), u"Willkommen bei Corvalind"_s);
    EXPECT_FALSE(m_page->backButton()->isVisibleTo(m_page.get()));
    forwardTo(OnboardingStatus::generalLayout);
    EXPECT_TRUE(m_page->backButton()->isVisibleTo(m_page.get()));
    // The tour shows the jobs page it talks about, within 80 % of the page's width.
    const QWidget *picture = m_page->findChild<QWidget *>(u"tourPicture"_s);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->accessibleName(), u"Bild der Auftragsliste"_s);
    // A plain QWidget answers -1 here, so the lower bound also shows that the height really
    // follows from a picture's proportions.
    EXPECT_GT(picture->heightForWidth(m_page->width()), 100) << "the picture was not found";
    EXPECT_LE(picture->heightForWidth(m_page->width()), 600);
    forwardTo(OnboardingStatus::store);

    // The "ü" is there on purpose: this name is refused below, and "Sued" replaces it.
    type(u"Shop-Name"_s, u"Reparatur Süd"_s);
    type(u"Straße und Hausnummer"_s, u"Hauptstraße 5"_s);
    // The field drops the letters as they are typed, so 80ab331 becomes 80331. That value is
    // checked in the field below and in the saved shop at the end.
    type(u"Postleitzahl"_s, u"80ab331"_s);
    type(u"Ort"_s, QString());
    type(u"Telefonnummer"_s, u"089 123456"_s);
    type(u"E-Mail"_s, u"info@reparatur-sued.example"_s);
    EXPECT_EQ(m_page->field(u"Postleitzahl"_s)->text(), u"80331"_s) << "letters were taken as a postcode";
    // An empty "Ort" and a name the shop data page would refuse keep the step; an empty "Website" does not.
    press(m_page->forwardButton());
    // The step is expected not to change, so there is no condition to wait for; a fixed pause
    // gives a wrong move time to happen.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(step(), OnboardingStatus::store);
    EXPECT_EQ(m_page->field(u"Ort"_s)->errorText(), u"Ort kann nicht leer sein"_s);
    EXPECT_TRUE(m_page->field(u"Shop-Name"_s)->errorText().startsWith(u"Der Name enthält ungültige Zeichen"_s));
    type(u"Ort"_s, u"München"_s);
    type(u"Shop-Name"_s, u"Reparatur Sued"_s);
    forwardTo(OnboardingStatus::numbers);
    forwardTo(OnboardingStatus::moreSettings);
    // Back and forth keeps what was typed; nothing is written before "Fertig".
    press(m_page->backButton());
    ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::numbers; }));
    press(m_page->backButton());
    ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::store; }));
    EXPECT_EQ(m_page->field(u"Ort"_s)->text(), u"München"_s);
    // Asked of the server, not the bloc, so it shows that walking through the steps has saved
    // nothing so far.
    EXPECT_TRUE(await(m_stores->getStoreById(m_scope->storeId())).firstTime);
    // Passes the store step a second time without typing, so the kept values must still satisfy
    // its checks.
    forwardTo(OnboardingStatus::numbers);
    forwardTo(OnboardingStatus::moreSettings);

    forwardTo(OnboardingStatus::selectDevicesToLoad);
    ASSERT_NE(m_page->catalogueCard(u"Tablets"_s), nullptr);
    // Tablets is chosen and dropped again, which leaves Smartphones as the only device catalogue
    // to import.
    press(m_page->catalogueCard(u"Smartphones"_s));
    press(m_page->catalogueCard(u"Tablets"_s));
    press(m_page->catalogueCard(u"Tablets"_s)); // chosen again: no longer chosen
    forwardTo(OnboardingStatus::selectErrorsToLoad);
    press(m_page->catalogueCard(u"Smartphone-Fehler"_s));
    // Looks the card up on each try, since a choice replaces the card. Waiting also makes sure the
    // choice has arrived before the import starts.
    EXPECT_TRUE(waitUntil([&] { return m_page->catalogueCard(u"Smartphone-Fehler"_s)->isChosen(); }));
    press(m_page->forwardButton());
    ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::finished; }, 30000))
        << m_page->bloc()->state().message.value_or(QString()).toStdString();
    // Five is the Smartphones catalogue alone, the same count as in the retry test, so the dropped
    // Tablets added nothing.
    EXPECT_EQ(count(c::kDevices), 5);
    EXPECT_EQ(count(c::kFaults), 4);
    press(m_page->forwardButton()); // "Fertig"
    // The callback marks the end of the final save; reading the shop earlier could still find the
    // old record.
    ASSERT_TRUE(waitUntil([&] { return m_closed; }, 20000));

    const Store store = await(m_stores->getStoreById(m_scope->storeId()));
    EXPECT_FALSE(store.firstTime);
    EXPECT_EQ(store.storeName, u"Reparatur Sued"_s);
    EXPECT_EQ(store.plz, u"80331"_s);
    EXPECT_EQ(store.city, u"München"_s);
    EXPECT_EQ(store.email, u"info@reparatur-sued.example"_s);

    // The shop takes its first job with its first number and a device of the imported catalogue.
    AppwriteStatusRepository statuses(m_scope);
    const QList<Status> known = await(statuses.listAllStatus());
    // Stops here if the shop has no status, because `front()` on an empty list is undefined.
    ASSERT_FALSE(known.isEmpty());
    Job job;
    job.manufacturer = u"Apple"_s;
    job.modell = u"iPhone 15"_s;
    job.group = u"Smartphone"_s;
    job.deviceID = u"tplIphone15"_s;
    job.historie = QList<JobHistorie>();
    // The status and its id come from the same record, so the two cannot disagree.
    job.status = known.front();
    job.statusId = known.front().id;
    Customer customer;
    customer.id = u"ersterKunde"_s;
    customer.lastName = u"Erster"_s;
    AppwriteJobRepository jobs(m_scope);
    // Takes the store as just read back, with the wizard's data in it, not the copy from before
    // the wizard.
    const Job created = await(jobs.createJob(job, customer, std::nullopt, u"Inhaber"_s, store));
    EXPECT_EQ(created.number, u"120001"_s);
    EXPECT_EQ(count(c::kJobs), 1);
}

// A screen reader finds the catalogues as check boxes that say whether they are chosen, and chooses one with its
// own action: the card is drawn anew for every choice, so each answer is read from the card now shown.
TEST_F(OnboardingTest, ACatalogueCardIsACheckBoxAScreenReaderToggles)
{
    m_page->bloc()->add(onboarding::MoveToScreen{OnboardingStatus::moreSettings});
    ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::moreSettings; }));
    forwardTo(OnboardingStatus::selectDevicesToLoad);
    // Looks the card up on every call, as a kept pointer would dangle after a redraw. It answers
    // null while no such card is shown, which is why the wait in the loop tests `card()` first.
    const auto card = [&] {
        TappableCard *shown = m_page->catalogueCard(u"Tablets"_s);
        return shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    };
    // The bloc's own count, read beside the card's state so that what is announced and what will
    // be imported must agree.
    const auto chosen = [&] { return m_page->bloc()->state().selectedDeviceCategories.size(); };
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(card()->role(), QAccessible::CheckBox);
    EXPECT_EQ(card()->text(QAccessible::Name), u"Tablets"_s);
    EXPECT_TRUE(card()->state().checkable);
    EXPECT_TRUE(card()->state().focusable);
    EXPECT_FALSE(card()->state().checked);
    // Fatal, because the next line goes through this pointer.
    ASSERT_NE(card()->actionInterface(), nullptr);
    const QStringList actions = card()->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction())) << actions.join(u", "_s).toStdString();
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction())) << actions.join(u", "_s).toStdString();

    struct Case
    {
        QString action;
        bool checked;
    };
    // Each case starts where the one before ended: unchecked, toggled to checked, pressed to
    // unchecked, pressed to checked. The bloc's count goes 1, 0, 1, so both actions must flip the
    // choice and not merely set it.
    const QList<Case> cases = {{QAccessibleActionInterface::toggleAction(), true},
                               {QAccessibleActionInterface::pressAction(), false},
                               {QAccessibleActionInterface::pressAction(), true}};
    // Inside the loop `c` is the case and hides the alias for the collections.
    for (const Case &c : cases) {
        card()->actionInterface()->doAction(c.action);
        EXPECT_TRUE(waitUntil([&] { return card() && card()->state().checked == c.checked; }))
            << c.action.toStdString() << " to " << c.checked;
        EXPECT_EQ(chosen(), c.checked ? 1 : 0);
    }
}

TEST_F(OnboardingTest, AFailedImportCanBeTriedAgain)
{
    // Only the next write to the devices fails, so the second attempt can succeed without the
    // server being reset.
    m_server.backend().databases().failNextWrite(c::kDevices);
    chooseAndUpload({u"Smartphones"_s}, {u"Allgemeine Fehler"_s});
    // The button exists only once the import has failed, so its appearance is the sign to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return m_page->retryButton() != nullptr; }, 20000));
    EXPECT_EQ(step(), OnboardingStatus::uploading);
    // Compares the beginning only: the cause follows in the brackets and is not fixed here.
    EXPECT_TRUE(
        m_page->uploadText()->text().startsWith(u"Fehler beim Hochladen der Gerätedatenbank für Smartphones ("_s))
        << m_page->uploadText()->text().toStdString();
    EXPECT_EQ(count(c::kDevices), 0);
    EXPECT_EQ(count(c::kFaults), 0) << "a fault catalogue was imported after the failure";
    press(m_page->retryButton());
    ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::finished; }, 20000));
    // Exactly five: the second attempt imports the whole catalogue and leaves no record double.
    // The fault catalogue the failure held back follows with its two.
    EXPECT_EQ(count(c::kDevices), 5);
    EXPECT_EQ(count(c::kFaults), 2);
}

// A skipped import must not trap the user in the wizard: it still reaches its last step, closes
// and marks the shop as set up.
TEST_F(OnboardingTest, AFailedImportCanBeSkipped)
{
    m_server.backend().databases().failNextWrite(c::kDevices);
    chooseAndUpload({u"Tablets"_s}, {});
    ASSERT_TRUE(waitUntil([&] { return m_page->skipButton() != nullptr; }, 20000));
    press(m_page->skipButton());
    ASSERT_TRUE(waitUntil([&] { return step() == OnboardingStatus::finished; }, 20000));
    // Still empty, so skipping did not quietly try the import again.
    EXPECT_EQ(count(c::kDevices), 0);
    press(m_page->forwardButton());
    ASSERT_TRUE(waitUntil([&] { return m_closed; }, 20000));
    // The flag is cleared although no catalogue was imported, so the shop no longer counts as new.
    EXPECT_FALSE(await(m_stores->getStoreById(m_scope->storeId())).firstTime);
}

} // namespace
