// The tax-rate page against the local server, offscreen: a save applies exactly the differences between the
// loaded rates and the rows on the page, and the page then shows the rates as stored.
#include "appwrite/databases.h"
#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "features/settings/blocs/tax_rates/tax_bloc.h"
#include "features/settings/screens/tax_rates/tax_screen.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_fixture.h"
#include "support/route_stage.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives the tax-rate page and compares what the backend holds afterwards with what was entered.
// The page tests go through m_parts for the starting rates, open the page with openPage(), edit
// rows by key presses or bloc events, save, and wait in saved() before they read the rates again.
// Page and test share one bloc, so a wait on its state tells when an edit or a save has arrived. A
// subscription that sets m_savedOnce must be in place before the save, or saved() times out.
// Parsing and formatting of the texts are checked without a page.
class TaxRatesPageTest : public RouteStageTest<StoreTest>
{
protected:
    void SetUp() override
    {
        RouteStageTest<StoreTest>::SetUp();
        m_parts = std::make_shared<AppwritePartRepository>(scope());
    }

    // Rates as stored, by value.
    QMap<double, QString> storedRates()
    {
        // Keyed by the rate, so keys() comes out ascending and two equal rates collapse into one
        // entry. A test that cares about duplicates has to look at listTaxRates() itself.
        QMap<double, QString> rates;
        for (const Tax &rate : await(m_parts->listTaxRates()).second)
            rates.insert(rate.tax, rate.id);
        return rates;
    }
    // Reads the raw document instead of a Tax, because the tests compare its "$updatedAt" to tell
    // whether a rate was written.
    Json rateDocument(const QString &id)
    {
        return await(appwrite::Databases(client()).getDocument(
            shop().databaseId, QString::fromLatin1(backend_ids::collection::kTaxRates), id));
    }

    // The bloc takes whatever repository m_parts holds at this moment, so a test that swaps the
    // repository must do it before this call. Returns once the stored rates are loaded; edits sent
    // earlier would have no rows to work on.
    GeneralSettingsTaxScreen *openPage()
    {
        m_bloc = std::make_shared<TaxBloc>(m_parts, *m_store->state().store);
        m_bloc->add(tax::LoadTax{});
        auto *page = new GeneralSettingsTaxScreen(m_bloc);
        m_stack.push(page);
        EXPECT_TRUE(waitUntil([this] { return m_bloc->state().status == TaxStatus::loaded; }));
        return page;
    }
    static void type(CustomTextField *field, const QString &text)
    {
        field->lineEdit()->setFocus();
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // The status is already "loaded" before a save starts, so status and an empty deletedItems
    // alone could be true at once. m_savedOnce adds the proof that "saved" was passed on the way
    // back to "loaded".
    bool saved()
    {
        return waitUntil([this] {
            return m_bloc->state().status == TaxStatus::loaded && m_bloc->state().deletedItems.isEmpty() && m_savedOnce;
        });
    }

    std::shared_ptr<AppwritePartRepository> m_parts;
    std::shared_ptr<TaxBloc> m_bloc;
    // Not reset anywhere: GoogleTest builds a new fixture for each test, so it starts false and
    // serves one successful save per test.
    bool m_savedOnce = false;
};

TEST_F(TaxRatesPageTest, ASaveWritesOnlyWhatDiffersFromTheLoadedRates)
{
    await(m_parts->updateTaxRates({}, {Tax{19.0, {}}, Tax{7.0, {}}, Tax{16.0, {}}, Tax{5.0, {}}}, {}));
    const QMap<double, QString> before = storedRates();
    // Both documents are fetched before the page opens; their timestamps are the reference for
    // "not written" after the save.
    const Json fullBefore = rateDocument(before[19.0]);
    const Json reducedBefore = rateDocument(before[7.0]);

    GeneralSettingsTaxScreen *page = openPage();
    ASSERT_EQ(page->rateFields().size(), 4);
    // Finds a row by its shown text, so it matches only while the text has the stored format: 7.0
    // is found as "7,00", not as "7". It asks the page for its fields at each call and therefore
    // sees rows added or removed since.
    const auto fieldOf = [&](double rate) {
        for (CustomTextField *field : page->rateFields())
            if (field->text() == formatTaxRate(rate))
                return field;
        return static_cast<CustomTextField *>(nullptr);
    };
    EXPECT_NE(fieldOf(19.0), nullptr) << "rates show with two decimals and a comma: 19,00";

    // 7 is changed and changed back before the save: no write. 16 becomes 10,5. 5 is removed.
    CustomTextField *reduced = fieldOf(7.0);
    ASSERT_NE(reduced, nullptr);
    type(reduced, u"8"_s);
    QTest::keyClick(reduced->lineEdit(), Qt::Key_Return);
    // Waiting for 8.0 in the state makes sure the detour really reached the bloc. Without it,
    // typing 7,00 straight afterwards could pass without a change ever having been made.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(m_bloc->state().taxItems.cbegin(), m_bloc->state().taxItems.cend(),
                           [](const Tax &rate) { return rate.tax == 8.0; });
    }));
    type(reduced, u"7,00"_s);
    // The spaces and the decimal comma are part of the case: the rate has to arrive as 10.5.
    type(fieldOf(16.0), u" 10,5 "_s);
    // A row added and removed again writes nothing; a row added and left empty is stored as 0.
    QTest::mouseClick(page->addButton()->findChild<QToolButton *>(), Qt::LeftButton);
    QTest::mouseClick(page->addButton()->findChild<QToolButton *>(), Qt::LeftButton);
    // Four loaded rows and two new ones make six, so the new ones have the indexes 4 and 5. Row 4
    // is emptied and row 5 removed again.
    ASSERT_TRUE(waitUntil([&] { return page->rateFields().size() == 6; }));
    page->rateFields().at(4)->lineEdit()->clear();
    m_bloc->add(tax::RemoveElement{5});
    ASSERT_TRUE(waitUntil([&] { return page->rateFields().size() == 5; }));
    CustomTextField *five = fieldOf(5.0);
    ASSERT_NE(five, nullptr);
    QTest::mouseClick(five->findChild<QToolButton *>(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->rateFields().size() == 4; }));

    // "saved" gives way to "loaded" after the save, so a later look at the state could miss it.
    // The subscription has to exist before the click.
    m_bloc->subscribe(page, [this](const TaxState &, const TaxState &next) {
        if (next.status == TaxStatus::saved)
            m_savedOnce = true;
    });
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved());

    const QMap<double, QString> after = storedRates();
    // From 19, 7, 16 and 5: 16 became 10.5, 5 is gone, and the emptied row adds 0.
    EXPECT_EQ(after.keys(), (QList<double>{0.0, 7.0, 10.5, 19.0}));
    EXPECT_EQ(after[10.5], before[16.0]) << "a changed rate keeps its document";
    EXPECT_EQ(rateDocument(before[19.0])["$updatedAt"], fullBefore["$updatedAt"]) << "an unchanged rate is not written";
    EXPECT_EQ(rateDocument(before[7.0])["$updatedAt"], reducedBefore["$updatedAt"])
        << "a rate changed back to its loaded value is not written";
    // The page shows the rates as stored, the new one with the id the backend gave it.
    QStringList shownIds;
    for (const Tax &rate : m_bloc->state().taxItems)
        shownIds << rate.id;
    EXPECT_FALSE(shownIds.contains(QString()));
    // Equal lists mean that the next save would find no difference to write.
    EXPECT_EQ(m_bloc->state().savedItems, m_bloc->state().taxItems);
}

TEST_F(TaxRatesPageTest, TwoEqualRatesAreStoredAsTwoAndAWrongNumberIsRefused)
{
    GeneralSettingsTaxScreen *page = openPage();
    ASSERT_TRUE(page->rateFields().isEmpty());
    m_bloc->add(tax::AddElement{});
    m_bloc->add(tax::AddElement{});
    ASSERT_TRUE(waitUntil([&] { return page->rateFields().size() == 2; }));
    type(page->rateFields().at(0), u"19"_s);
    type(page->rateFields().at(1), u"1,,9"_s);
    // parseTaxRate() turns "1,,9" into 0.0, the same as an empty text. The page therefore has to
    // judge the text itself, or the typing error would be stored as a rate of 0.
    EXPECT_FALSE(page->save()) << "a text that reads as no number stops the save";
    EXPECT_EQ(page->rateFields().at(1)->errorText(), u"Bitte eine gültige Dezimalzahl eingeben"_s);
    type(page->rateFields().at(1), u"19.0"_s);
    m_bloc->subscribe(page, [this](const TaxState &, const TaxState &next) {
        if (next.status == TaxStatus::saved)
            m_savedOnce = true;
    });
    ASSERT_TRUE(page->save());
    ASSERT_TRUE(saved());
    // The list is read directly because storedRates() would merge the two rates of 19.
    const RecordPage<Tax> stored = await(m_parts->listTaxRates());
    ASSERT_EQ(stored.first, 2);
    EXPECT_EQ(stored.second.at(0).tax, 19.0);
    EXPECT_EQ(stored.second.at(1).tax, 19.0);
}

// The tax rates of the shop, whose first save breaks off before its last row, as a lost connection would.
class BreakingOnce : public AppwritePartRepository
{
public:
    using AppwritePartRepository::AppwritePartRepository;
    // The first call carries out the removals and all edited rows but the last, then throws; later
    // calls pass straight through. The edited list of that first call must not be empty, since
    // removeLast() needs an element.
    QCoro::Task<void> updateTaxRates(QList<Tax> stored, QList<Tax> edited, QList<Tax> removed) override
    {
        if (!m_broken) {
            m_broken = true;
            QList<Tax> reached = edited;
            reached.removeLast();
            co_await AppwritePartRepository::updateTaxRates(stored, reached, removed);
            throw std::runtime_error("connection lost");
        }
        co_await AppwritePartRepository::updateTaxRates(std::move(stored), std::move(edited), std::move(removed));
    }

private:
    bool m_broken = false;
};

TEST_F(TaxRatesPageTest, ASaveThatBrokeOffIsFinishedByTheNextWithoutDoingAnythingTwice)
{
    await(m_parts->updateTaxRates({}, {Tax{19.0, {}}, Tax{7.0, {}}, Tax{5.0, {}}}, {}));
    // Swapped after the starting rates are stored, so that this write does not use up the one
    // break.
    m_parts = std::make_shared<BreakingOnce>(scope());
    GeneralSettingsTaxScreen *page = openPage();
    ASSERT_EQ(page->rateFields().size(), 3);
    const auto indexOf = [this](double rate) {
        const QList<Tax> &rows = m_bloc->state().taxItems;
        for (int index = 0; index < rows.size(); ++index)
            if (rows[index].tax == rate)
                return index;
        return -1;
    };
    m_bloc->add(tax::RemoveElement{indexOf(5.0)});
    m_bloc->add(tax::EditElement{.index = indexOf(7.0), .tax = 8.0});
    m_bloc->add(tax::AddElement{});
    m_bloc->add(tax::AddElement{});
    ASSERT_TRUE(waitUntil([&] { return page->rateFields().size() == 4; }));
    // One of three rows is removed and two are added, so the new rows sit at 2 and 3. Row 2 gets
    // 10; row 3 stays at 0 and, being last, is the one the broken save does not reach.
    m_bloc->add(tax::EditElement{.index = 2, .tax = 10.0});
    ASSERT_TRUE(waitUntil([&] { return indexOf(10.0) == 2; }));

    m_bloc->add(tax::EditTax{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().status == TaxStatus::error; }));
    // The first save deleted 5, changed 7 to 8 and created 10 before it broke off.
    EXPECT_EQ(storedRates().keys(), (QList<double>{8.0, 10.0, 19.0}));

    m_bloc->subscribe(page, [this](const TaxState &, const TaxState &next) {
        if (next.status == TaxStatus::saved)
            m_savedOnce = true;
    });
    m_bloc->add(tax::EditTax{});
    ASSERT_TRUE(saved());
    const RecordPage<Tax> stored = await(m_parts->listTaxRates());
    // Counted from the list, as a second 10 would vanish in the map of storedRates().
    EXPECT_EQ(stored.first, 4) << "no rate was created twice";
    EXPECT_EQ(storedRates().keys(), (QList<double>{0.0, 8.0, 10.0, 19.0}));
}

TEST(TaxRateTextTest, FieldTextsReadAsRates)
{
    // Texts that are no number read as 0.0, just like an empty one, so the result alone cannot
    // tell an error from a real zero.
    const QList<std::pair<QString, double>> cases = {{u"19"_s, 19.0},  {u"7,5"_s, 7.5}, {u" 16.0 "_s, 16.0},
                                                     {QString(), 0.0}, {u"abc"_s, 0.0}, {u"1,,9"_s, 0.0}};
    for (const auto &[text, rate] : cases)
        EXPECT_EQ(parseTaxRate(text), rate) << text.toStdString();
    EXPECT_EQ(formatTaxRate(19), u"19,00"_s);
    EXPECT_EQ(formatTaxRate(5.5), u"5,50"_s);
}

} // namespace
