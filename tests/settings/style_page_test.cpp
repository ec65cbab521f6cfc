// The display and style page against the local server, offscreen: storage places can be switched off only while no
// storage place holds a job, checked on every save, and a refused save writes nothing.
#include "appwrite/databases.h"
#include "features/settings/screens/style/style_screen.h"
#include "repositories/store_repository/store_ids.h"
#include "settings/settings_fixture.h"
#include "support/wait_until.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Tests the style page's save with storage places that are occupied or empty, the defaults it
// shows, and the preview that follows the chosen style. occupy and release change a place directly
// in the database, so the page learns of it only when a save asks. Two tests open the page through
// its settings entry; the last builds it around a counting repository to see whether the question
// is asked at all.
class StylePageTest : public SettingsPageTest
{
protected:
    // Puts a job into the place as a job's save does: both links set.
    void occupy(const StoragePlace &place, const QString &jobId)
    {
        // Only the two links are sent, so the update leaves the place's other attributes alone.
        Json data = Json::object();
        data["jobID"] = jobId.toStdString();
        data["connectedJob"] = jobId.toStdString();
        await(appwrite::Databases(client()).updateDocument(shop().databaseId, store_ids::storagePlaces(), place.id,
                                                           data));
    }
    // The counterpart of occupy: both links become empty strings, so that neither still points to
    // the job.
    void release(const StoragePlace &place)
    {
        Json data = Json::object();
        data["jobID"] = "";
        data["connectedJob"] = "";
        await(appwrite::Databases(client()).updateDocument(shop().databaseId, store_ids::storagePlaces(), place.id,
                                                           data));
    }
};

TEST_F(StylePageTest, StoragePlacesCanBeSwitchedOffOnlyWhileEveryPlaceIsEmpty)
{
    // An empty place comes first, so the refusal has to name the place that is really held, "Fach
    // B7", and not just the first one.
    createPlace(1, u"Fach A1"_s);
    const StoragePlace held = createPlace(2, u"Fach B7"_s);
    occupy(held, u"job-4711"_s);
    writeStore({{"useStoragePlaces", true}, {"showIMEI", true}});

    // The cast is unchecked: the null test below catches a missing entry, but not an entry that
    // opens another screen.
    auto *page = static_cast<GeneralSettingsStyleScreen *>(openEntry(u"Anzeige / Darstellung"_s));
    ASSERT_NE(page, nullptr);
    page->toggle(GeneralSettingsStyleScreen::Switch::storagePlaces)->click();
    // Changing the IMEI switch would be allowed by itself. It is included to show that a refusal
    // holds back the whole save, not only the storage places key.
    page->toggle(GeneralSettingsStyleScreen::Switch::imei)->click();
    EXPECT_EQ(saveAndWait(page),
              u"Fehler: beim Speichern der Anzeige / Style Einstellungen ist ein Fehler aufgetreten "
              u"(das Lagerfach \"Fach B7\" muss leer sein, damit Sie das Lagerfachfeature "
              u"deaktivieren können)"_s);
    const Json refused = readStore();
    EXPECT_EQ(refused["useStoragePlaces"], true);
    EXPECT_EQ(refused["showIMEI"], true) << "a refused save writes none of the page's keys";
    EXPECT_FALSE(page->toggle(GeneralSettingsStyleScreen::Switch::storagePlaces)->isChecked())
        << "the switch stays off, so the user can empty the place and save again";

    // The same page is saved again without being reopened or changed, which works only if the
    // place is looked up anew on each save.
    release(held);
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: die Anzeige / Style Einstellungen wurden erfolgreich gespeichert"_s);
    EXPECT_EQ(readStore()["useStoragePlaces"], false);
    EXPECT_EQ(readStore()["showIMEI"], false);
    EXPECT_FALSE(page->findChild<QWidget *>(u"settingsSave"_s)->isEnabled()) << "what the page shows is stored";
}

TEST_F(StylePageTest, AStoreWithoutTheKeysOpensWithTheDefaultsAndTheStyleChoiceChangesThePreview)
{
    auto *page = static_cast<GeneralSettingsStyleScreen *>(openEntry(u"Anzeige / Darstellung"_s));
    ASSERT_NE(page, nullptr);
    using Switch = GeneralSettingsStyleScreen::Switch;
    EXPECT_TRUE(page->toggle(Switch::repeatTime)->isChecked());
    EXPECT_TRUE(page->toggle(Switch::imei)->isChecked());
    EXPECT_FALSE(page->toggle(Switch::reducedColor)->isChecked());
    EXPECT_TRUE(page->toggle(Switch::storagePlaces)->isChecked());
    EXPECT_TRUE(page->toggle(Switch::noCode)->isChecked());
    // Rows count from 0 while the stored styles count from 1, so a marked row 0 is style 1.
    EXPECT_EQ(page->labelStyles()->markedRow(), 0);
    EXPECT_EQ(page->estimateStyles()->markedRow(), 0);
    EXPECT_TRUE(page->estimatePreview()->text().contains(u"zwischen 3 Optionen"_s));

    // Picks the second estimate style. The mark moves asynchronously, so the preview is read only
    // after the wait; its text then goes from 3 options to 2.
    QTest::mouseClick(page->estimateStyles()->row(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->estimateStyles()->markedRow() == 1; }));
    EXPECT_TRUE(page->estimatePreview()->text().contains(u"zwischen 2 Optionen"_s));
    EXPECT_TRUE(page->estimatePreview()->text().contains(u"Gerät unrepariert zurück)"_s));
}

// The shop's store, counting how often a save asks whether storage places may be switched off.
class CountingStores : public AppwriteStoreRepository
{
public:
    using AppwriteStoreRepository::AppwriteStoreRepository;
    // Counts the question and then passes it to the real repository, so the answer stays the true
    // one.
    QCoro::Task<std::optional<QString>> allowDisableStoragePlaces() override
    {
        ++asked;
        return AppwriteStoreRepository::allowDisableStoragePlaces();
    }
    int asked = 0;
};

TEST_F(StylePageTest, ASaveWithStoragePlacesOnNeverAsksAboutThem)
{
    const StoragePlace held = createPlace(1, u"Fach A1"_s);
    // The held place makes an unneeded question harmful as well: the real check would find it
    // occupied.
    occupy(held, u"job-1"_s);
    auto stores = std::make_shared<CountingStores>(scope());
    // Built by hand, because the bloc has to be given the counting repository.
    auto *page = new GeneralSettingsStyleScreen(makeStyleBloc(stores, loadStore()));
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // The layout makes the window the page's parent, so the page is deleted with the window when
    // the test ends.
    column->addWidget(page);
    window.show();
    QCoreApplication::processEvents();
    // Changes an unrelated switch, so there is something to save while storage places stay on.
    page->toggle(GeneralSettingsStyleScreen::Switch::reducedColor)->click();
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: die Anzeige / Style Einstellungen wurden erfolgreich gespeichert"_s);
    EXPECT_EQ(stores->asked, 0);
    EXPECT_EQ(readStore()["reducedColor"], true);
}

} // namespace
