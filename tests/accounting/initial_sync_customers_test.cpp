/*
 * Tests how customers from the accounting service are compared with the shop's and taken over.
 * Each test puts contacts at the service, most also seed shop records, and then LoadCustomers and
 * SyncCustomers run on a bloc or through the page. The results are read back from the shop's
 * repository, and the counters in m_files show how much was sent. Loading comes first, since it
 * makes the rows that the sync works on.
 */
#include "accounting/sync_world.h"
#include "support/at_rest.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "features/initial_sync/blocs/sync_packages.h"
#include "features/initial_sync/screens/initial_sync_screen.h"
#include "repositories/customer_repository/entities/customer_entity.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace initial_sync;
using testing::await;
using testing::InitialSyncTest;

// Seeded as the code of shop customers and compared after the sync, to show that the shop's own
// value survives.
const QString kCodeHash = u"$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA"_s;

class InitialSyncCustomersTest : public InitialSyncTest
{
protected:
    // Turns a customer into an entry for seedShop() that carries no id from its source. The
    // customer is taken by value, so the caller's stays as it was.
    Json shopCopy(Customer customer) const
    {
        customer.id.clear();
        Json entry = CustomerEntity::toJson(customer, shop().storeId, true, false);
        entry["$id"] = "";
        return entry;
    }
    // The shop's customers by their contact at the service. Those without a contact are left out,
    // and two with the same contact fall together into one entry, so a map smaller than expected
    // also reveals a duplicate.
    QMap<QString, Customer> shopByContact()
    {
        QMap<QString, Customer> found;
        for (const Customer &customer : await(m_customers->listAllCustomers())) {
            if (customer.lexContactId)
                found.insert(*customer.lexContactId, customer);
        }
        return found;
    }
};

// 300 contacts: 10 only at the service, 20 that the shop changed and keeps its own fields of (ten of them
// known only by number, written with leading zeros), the rest alike; 10 customers only the shop has.
TEST_F(InitialSyncCustomersTest, TakesOverWhatDiffersAndKeepsWhatOnlyTheShopKnows)
{
    for (int i = 0; i < 300; ++i)
        addServiceContact(i);
    const QList<Customer> atService = await(m_customers->listAllLexofficeCustomers());
    ASSERT_EQ(atService.size(), 300);
    Json seed = Json::array();
    // Starting at 10 leaves the first ten contacts out of the shop. Positions 10 to 29 are changed
    // below and 30 to 299 are copied as they are, which makes 290 entries.
    for (qsizetype j = 10; j < atService.size(); ++j) {
        Customer local = atService.at(j);
        if (j < 30) {
            local.street = u"Alte Straße 1"_s;
            local.code = kCodeHash;
            local.parentCustomers = {u"eltern1"_s};
            local.worker = u"Lena"_s;
            local.notice = u"Stammkunde seit 2019"_s;
        }
        // Without the contact id only the number can pair these ten with the service, and the two
        // zeros in front make a plain text comparison fail.
        if (j < 20) {
            local.lexContactId = std::nullopt;
            local.number = u"00"_s + local.number;
        }
        seed.push_back(shopCopy(local));
    }
    // Ten customers the service does not know bring the seed to 300 entries. Their last names,
    // Kunde1 to Kunde10, let the check further down find them again.
    for (int k = 1; k <= 10; ++k) {
        Customer own = Customer::empty();
        own.number = QString::number(k);
        own.firstName = u"Laden"_s;
        own.lastName = u"Kunde%1"_s.arg(k);
        own.code = kCodeHash;
        seed.push_back(shopCopy(own));
    }
    seedShop("customers", seed);

    auto bloc = makeBloc();
    const InitialSyncState &loaded = run(bloc, LoadCustomers{});
    ASSERT_EQ(loaded.status, InitialSyncStatus::loaded) << loaded.message.value_or(QString()).toStdString();
    // One row for each contact at the service; the ten customers only the shop has get none.
    ASSERT_EQ(loaded.customers.size(), 300);
    const auto count = [&](auto predicate) {
        return std::count_if(loaded.customers.cbegin(), loaded.customers.cend(), predicate);
    };
    // The three groups add up to the 300 rows: 270 alike, 10 new and 20 that differ.
    EXPECT_EQ(count([](const CustomerRow &r) { return r.isEqual; }), 270);
    EXPECT_EQ(count([](const CustomerRow &r) { return r.isNew(); }), 10);
    EXPECT_EQ(count([](const CustomerRow &r) { return !r.isNew() && !r.isEqual; }), 20);
    if (const QString shots = qEnvironmentVariable("CORVALIND_ACCOUNTING_SHOTS"); !shots.isEmpty()) {
        InitialSyncScreen page(bloc); // pictures only when asked for
        page.resize(1000, 800);
        page.show();
        page.grab().save(shots + u"/sync_customers_new.png"_s);
        if (auto *scroll = page.findChild<QScrollArea *>()) {
            scroll->verticalScrollBar()->setValue(1750); // past the ten new rows, to the differing ones
            page.grab().save(shots + u"/sync_customers_conflicts.png"_s);
        }
    }

    const InitialSyncState &synced = run(bloc, SyncCustomers{});
    ASSERT_EQ(synced.status, InitialSyncStatus::successCustomer) << synced.message.value_or(QString()).toStdString();
    EXPECT_TRUE(synced.customers.isEmpty());
    // Only the 10 new and the 20 differing rows travel, together in one upload.
    EXPECT_EQ(m_files->uploads, 1);
    EXPECT_EQ(m_files->sentEntries, 30);

    const QList<Customer> all = await(m_customers->listAllCustomers());
    // The 300 seeded customers and the 10 new ones. Had one of the ten zero-padded numbers not
    // been paired, a second record would raise this.
    EXPECT_EQ(all.size(), 310);
    const QMap<QString, Customer> byContact = shopByContact();
    EXPECT_EQ(byContact.size(), 300);
    // The rows that were sent. The service wins for number, street and version, so the padded
    // numbers and the old street are gone.
    for (qsizetype j = 0; j < 30; ++j) {
        const Customer &service = atService.at(j);
        SCOPED_TRACE(service.number.toStdString());
        ASSERT_TRUE(byContact.contains(*service.lexContactId));
        const Customer &local = byContact[*service.lexContactId];
        EXPECT_EQ(local.number, service.number);
        EXPECT_EQ(local.street, service.street);
        EXPECT_EQ(local.version, service.version);
        // The first ten were new to the shop and have no fields of its own to keep; the other
        // twenty must still have theirs.
        if (j >= 10) {
            EXPECT_EQ(local.code, kCodeHash);
            EXPECT_EQ(local.parentCustomers, QStringList{u"eltern1"_s});
            EXPECT_EQ(local.worker, u"Lena"_s);
            EXPECT_EQ(local.notice, u"Stammkunde seit 2019"_s);
        }
    }
    // The shop's own customers must come through with their code and still without a contact.
    const qsizetype ownKept = std::count_if(all.cbegin(), all.cend(), [](const Customer &c) {
        return c.lastName.startsWith(u"Kunde"_s) && c.code == kCodeHash && !c.lexContactId;
    });
    EXPECT_EQ(ownKept, 10);
    const StatisticDocument figures = await(m_statistics->loadStatisticDocument(StatisticsCategory::newCustomers));
    // The list holds one figure per month from January on, so in March it needs at least 3 entries
    // and the figure stands at index 2. The assertion guards that access.
    ASSERT_GE(figures.newCustomers.size(), Clock::today().month());
    EXPECT_EQ(figures.newCustomers.at(Clock::today().month() - 1), 310);
    // The store's document keeps a customer count of its own, which must agree with the figure
    // above.
    const Json store = await(appwrite::Databases(client()).getDocument(
        QString::fromLatin1(backend_ids::database::kMain), QString::fromLatin1(backend_ids::collection::kStores),
        shop().storeId));
    EXPECT_EQ(jsonInt(store, "customerCount", -1), 310);

    // Everything taken over: a second run finds every row alike and sends nothing.
    auto again = makeBloc();
    const InitialSyncState &reloaded = run(again, LoadCustomers{});
    ASSERT_EQ(reloaded.customers.size(), 300);
    EXPECT_TRUE(std::all_of(reloaded.customers.cbegin(), reloaded.customers.cend(),
                            [](const CustomerRow &r) { return r.isEqual; }));
    // With nothing to send the sync still ends in success, and the upload counter stays at 1 from
    // the first run.
    EXPECT_EQ(run(again, SyncCustomers{}).status, InitialSyncStatus::successCustomer);
    EXPECT_EQ(m_files->uploads, 1);
}

// A run cut off after half its package, then started again, and a package sent twice because its answer was
// lost: no customer exists twice.
TEST_F(InitialSyncCustomersTest, RestartedRunCreatesNothingTwice)
{
    for (int i = 0; i < 40; ++i)
        addServiceContact(i);
    auto first = makeBloc();
    // The rows are copied out of the bloc's state, since the package entries are built from them
    // afterwards.
    const QList<CustomerRow> rows = run(first, LoadCustomers{}).customers;
    ASSERT_EQ(rows.size(), 40);
    // These are the entries a real package would hold, so seeding them leaves the shop as a sync
    // would.
    const Json entries = customerPackageEntries(rows, shop().storeId);
    ASSERT_EQ(entries.size(), 40u);
    // The first 20 of 40 entries stand for the half that was written before the run broke off.
    seedShop("customers", Json(std::vector<Json>(entries.begin(), entries.begin() + 20)));

    auto restarted = makeBloc();
    const InitialSyncState &loaded = run(restarted, LoadCustomers{});
    EXPECT_EQ(std::count_if(loaded.customers.cbegin(), loaded.customers.cend(),
                            [](const CustomerRow &r) { return r.isEqual; }),
              20);
    ASSERT_EQ(run(restarted, SyncCustomers{}).status, InitialSyncStatus::successCustomer);
    // The 20 rows already written are found alike, so only the other half is sent.
    EXPECT_EQ(m_files->sentEntries, 20);
    // The whole package arrives once more, now that all 40 customers exist.
    seedShop("customers", entries);

    // Both counts are needed: 40 records rule out extra ones, and 40 different contacts show that
    // none is missing or doubled.
    EXPECT_EQ(await(m_customers->listAllCustomers()).size(), 40);
    EXPECT_EQ(shopByContact().size(), 40);
}

// Deselected rows stay out of the package; equal rows can be neither chosen nor sent.
TEST_F(InitialSyncCustomersTest, SelectionDecidesWhatIsSent)
{
    for (int i = 0; i < 4; ++i)
        addServiceContact(i);
    const QList<Customer> atService = await(m_customers->listAllLexofficeCustomers());
    // The first contact is in the shop unchanged, so its row is equal and the other three are new.
    seedShop("customers", Json::array({shopCopy(atService.at(0))}));
    auto bloc = makeBloc();
    ASSERT_EQ(run(bloc, LoadCustomers{}).customers.size(), 4);
    ASSERT_TRUE(bloc->state().customers.at(0).isEqual);
    // Tries to deselect the equal row 0 and then row 2. The first request must change nothing, so
    // there is only the second to wait for.
    bloc->add(ChangeSelection{false, 0, true});
    bloc->add(ChangeSelection{false, 2, true});
    ASSERT_TRUE(testing::waitUntil([&] { return !bloc->state().customers.at(2).selected; }));
    EXPECT_TRUE(bloc->state().customers.at(0).selected);
    ASSERT_EQ(run(bloc, SyncCustomers{}).status, InitialSyncStatus::successCustomer);
    // Four rows less the equal one and the deselected one.
    EXPECT_EQ(m_files->sentEntries, 2);
    const QMap<QString, Customer> byContact = shopByContact();
    // Row 2 was left out and must be missing from the shop, while its neighbour, row 3, has
    // arrived.
    EXPECT_FALSE(byContact.contains(*atService.at(2).lexContactId));
    EXPECT_TRUE(byContact.contains(*atService.at(3).lexContactId));
}

// The page counts every row, hides the equal ones until asked, and offers no box for them.
TEST_F(InitialSyncCustomersTest, PageShowsConflictsAndChoosesRows)
{
    for (int i = 0; i < 3; ++i)
        addServiceContact(i);
    const QList<Customer> atService = await(m_customers->listAllLexofficeCustomers());
    seedShop("customers", Json::array({shopCopy(atService.at(0))}));
    auto bloc = makeBloc();
    InitialSyncScreen page(bloc);
    page.resize(1000, 800);
    page.show();
    // Searches the page anew at each call, because buttons come and go with its state; null when
    // none bears the text.
    const auto buttonNamed = [&](const QString &text) -> QPushButton * {
        for (QPushButton *button : page.findChildren<QPushButton *>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    };
    ASSERT_NE(buttonNamed(u"Kunden laden"_s), nullptr);
    QTest::mouseClick(buttonNamed(u"Kunden laden"_s), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return buttonNamed(u"Konfliktlose einblenden"_s) != nullptr; }, 10000));
    const auto labelled = [&](const QString &text) {
        const QList<QLabel *> labels = page.findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->text() == text; });
    };
    // The heading counts the hidden equal row too.
    EXPECT_TRUE(labelled(u"Kunden (3)"_s));
    EXPECT_EQ(page.findChildren<QCheckBox *>().size(), 2) << "the equal row is hidden";

    QTest::mouseClick(buttonNamed(u"Konfliktlose einblenden"_s), Qt::LeftButton);
    // Showing the equal row adds a third box, and that one is disabled.
    ASSERT_TRUE(testing::waitUntil([&] { return page.findChildren<QCheckBox *>().size() == 3; }));
    const QList<QCheckBox *> boxes = page.findChildren<QCheckBox *>();
    EXPECT_EQ(std::count_if(boxes.cbegin(), boxes.cend(), [](QCheckBox *b) { return !b->isEnabled(); }), 1);
    QCheckBox *first = *std::find_if(boxes.cbegin(), boxes.cend(), [](QCheckBox *b) { return b->isEnabled(); });
    // A QPointer turns null when its box is destroyed, so these tell later whether the page kept
    // its rows or built new ones. The plain pointer in first also relies on the rows being kept.
    QList<QPointer<QCheckBox>> shown(boxes.cbegin(), boxes.cend());
    // A click lands in the middle of the box as laid out: before its row's layout ran, that is beside the tick.
    ASSERT_TRUE(testing::atRest(page));
    QTest::mouseClick(first, Qt::LeftButton);
    // The equal row stays selected in the state, so exactly one deselected row means the click
    // reached it and nothing else.
    ASSERT_TRUE(testing::waitUntil([&] {
        return std::count_if(bloc->state().customers.cbegin(), bloc->state().customers.cend(),
                             [](const CustomerRow &r) { return !r.selected; }) == 1;
    }));
    // A tick keeps the rows: with thousands of them, building the page anew took seconds per tick.
    EXPECT_TRUE(std::all_of(shown.cbegin(), shown.cend(), [](const QPointer<QCheckBox> &b) { return !b.isNull(); }));
    EXPECT_FALSE(first->isChecked());
    // A choice made elsewhere than in the box still shows in it.
    const auto rowOf = [&](bool selected) {
        return std::find_if(bloc->state().customers.cbegin(), bloc->state().customers.cend(),
                            [&](const CustomerRow &r) { return !r.isEqual && r.selected == selected; });
    };
    // The wait above made sure that one row is deselected, so the iterator can be dereferenced.
    // Selecting it through the bloc must tick the box again.
    bloc->add(ChangeSelection{true, rowOf(false)->index, true});
    ASSERT_TRUE(testing::waitUntil([&] { return first->isChecked(); }));
    EXPECT_TRUE(std::all_of(shown.cbegin(), shown.cend(), [](const QPointer<QCheckBox> &b) { return !b.isNull(); }));
    QTest::mouseClick(first, Qt::LeftButton);
    // The second click deselects the row again; the sync must not start before the bloc knows of
    // it.
    ASSERT_TRUE(testing::waitUntil([&] { return rowOf(false) != bloc->state().customers.cend(); }));
    QTest::mouseClick(buttonNamed(u"Synchronisieren"_s), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return bloc->state().status == InitialSyncStatus::successCustomer; }, 10000));
    // Of three rows one is equal and one deselected, which leaves one to send.
    EXPECT_EQ(m_files->sentEntries, 1);
    EXPECT_NE(buttonNamed(u"Kunden laden"_s), nullptr) << "the list is emptied";
}

// The records are written but their figures cannot be recomputed: the page ends in a failure that says so,
// never in an endless loading.
TEST_F(InitialSyncCustomersTest, FailedStatisticsEndInFailure)
{
    addServiceContact(1);
    // The statistics get a scope of their own whose session is then deleted. Their calls fail,
    // while the customers still go through the fixture's session.
    const std::shared_ptr<StoreScope> other = server().ownerScope(shop());
    auto statistics = std::make_shared<AppwriteStatisticsRepository>(other);
    await(appwrite::Account(other->client()).deleteSession(u"current"_s));
    auto bloc = makeBloc(statistics);
    ASSERT_EQ(run(bloc, LoadCustomers{}).customers.size(), 1);
    const InitialSyncState &ended = run(bloc, SyncCustomers{});
    EXPECT_EQ(ended.status, InitialSyncStatus::failure);
    ASSERT_TRUE(ended.message.has_value());
    EXPECT_TRUE(ended.message->startsWith(kStatisticsFailed)) << ended.message->toStdString();
    // The failure does not undo the sync: the customer is in the shop.
    EXPECT_EQ(await(m_customers->listAllCustomers()).size(), 1);
}

// Numbers pair when they differ only in leading zeros or a trailing blank, so "0042" matches "42"
// and "000" matches "0". Zeros after a letter count, which keeps "A012" and "A12" apart, and an
// empty number is not zero.
TEST(SyncNumbers, NumbersPairAsNumbers)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {{"0042", "42", true}, {"42", "42 ", true},  {"0", "000", true},     {"10", "9", false},
                 {"100", "10", false}, {"A12", "A12", true}, {"A012", "A12", false}, {"", "0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(numberKey(QString::fromLatin1(c.a)) == numberKey(QString::fromLatin1(c.b)), c.same);
    }
}

} // namespace
} // namespace corvalind
