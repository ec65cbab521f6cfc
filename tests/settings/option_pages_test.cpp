// The cost-estimate and kiosk option pages against the local server: switching keeps what was typed, the fee takes a
// decimal comma, an empty note blocks the save, and the kiosk link names the store.
#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "settings/settings_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

using OptionPagesTest = SettingsPageTest;

// Both labels are looked up with fieldOf and have to match the page's text exactly.
const QString kNote = u"KVA Hinweis"_s;
const QString kFee = u"Preis für abgelehnten KVA (in €)"_s;

TEST_F(OptionPagesTest, TheExtendedEstimatesSwitchKeepsWhatWasTyped)
{
    // The stored note differs from the one typed below, so a field refilled from the store after
    // the switch would show the old note and fail the test. The null fee has to appear as an empty
    // field, not as zero.
    writeStore({{"kvaFooter", "Gespeicherter Hinweis"}, {"kvaCost", nullptr}, {"advancedKva", false}});
    QWidget *page = openEntry(u"Kostenvoranschläge"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(fieldOf(page, kFee)->text(), QString()) << "a store without a fee shows none it never set";
    typeInto(fieldOf(page, kNote), u"Neuer Hinweis"_s);
    typeInto(fieldOf(page, kFee), u"15,5"_s);
    // The switch is found by its object name. It is pressed after typing and before saving, while
    // the typed text exists only in the fields.
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"Erweiterte Kostenvoranschläge"_s), Qt::LeftButton);
    EXPECT_EQ(fieldOf(page, kNote)->text(), u"Neuer Hinweis"_s);
    EXPECT_EQ(fieldOf(page, kFee)->text(), u"15,5"_s);
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: die Kostenvoranschlag-Einstellungen wurden erfolgreich gespeichert"_s);
    // The page's state holder took the switch before the save: the fields still hold what was typed.
    EXPECT_EQ(fieldOf(page, kNote)->text(), u"Neuer Hinweis"_s);
    EXPECT_EQ(fieldOf(page, kFee)->text(), u"15,5"_s);
    const Json stored = readStore();
    EXPECT_EQ(stored["kvaFooter"], "Neuer Hinweis");
    // The fee is stored as a number, not as the typed text: "15,5" becomes 15.5.
    EXPECT_DOUBLE_EQ(stored["kvaCost"].get<double>(), 15.5);
    EXPECT_EQ(stored["advancedKva"], true);
}

// A typed fee and the number it should be stored as.
struct FeeCase
{
    const char *name;
    QString typed;
    std::optional<double> stored; // none: refused
};

class FeeTest
    : public SettingsPageTest
    , public ::testing::WithParamInterface<FeeCase>
{ };

TEST_P(FeeTest, TheFeeTakesACommaOrAPoint)
{
    const FeeCase &c = GetParam();
    // 29.95 differs from all the typed fees, so every case is a change the page can save, and a
    // refused one is recognised by 29.95 still being stored.
    writeStore({{"kvaFooter", "Hinweis"}, {"kvaCost", 29.95}});
    QWidget *page = openEntry(u"Kostenvoranschläge"_s);
    ASSERT_NE(page, nullptr);
    typeInto(fieldOf(page, kFee), c.typed);
    if (c.stored) {
        EXPECT_TRUE(saveAndWait(page).startsWith(u"Gespeichert"_s));
        EXPECT_DOUBLE_EQ(readStore()["kvaCost"].get<double>(), *c.stored);
        return;
    }
    // The button is pressed directly, since saveAndWait would wait for a notice that a refused
    // save does not bring. The error text is there as soon as the press returns.
    QTest::mouseClick(page->findChild<QWidget *>(u"settingsSave"_s), Qt::LeftButton);
    EXPECT_FALSE(fieldOf(page, kFee)->errorText().isEmpty());
    QTest::qWait(kUnansweredWriteMs);
    EXPECT_DOUBLE_EQ(readStore()["kvaCost"].get<double>(), 29.95);
}

// An empty optional marks a refused input. "1,2,3" is no number whichever sign is the decimal one,
// and an empty fee is refused rather than stored as zero or null.
INSTANTIATE_TEST_SUITE_P(Fees, FeeTest,
                         ::testing::Values(FeeCase{"comma", u"12,5"_s, 12.5}, FeeCase{"point", u"7.25"_s, 7.25},
                                           FeeCase{"whole", u"20"_s, 20.0}, FeeCase{"twoCommas", u"1,2,3"_s, {}},
                                           FeeCase{"empty", u""_s, {}}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(OptionPagesTest, AnEmptyNoteOrPinBlocksTheSave)
{
    // Stored ones, so that emptying them is a change the page offers to save.
    writeStore({{"kvaFooter", "Hinweis"}, {"invoiceText", "Vielen Dank"}, {"addCustomerPin", "4711"}});
    // Each pair names a settings entry and the required field on its page. openEntry replaces the
    // window on every round, so a page from an earlier round must not be used again.
    for (const auto &[entry, label] :
         {std::pair{u"Kostenvoranschläge"_s, kNote}, std::pair{u"Rechnungen"_s, u"Rechnungshinweis"_s},
          std::pair{u"Kioskmodus"_s, u"Kioskmodus Pin"_s}}) {
        QWidget *page = openEntry(entry);
        ASSERT_NE(page, nullptr);
        typeInto(fieldOf(page, label), QString());
        const Json before = readStore();
        QTest::mouseClick(page->findChild<QWidget *>(u"settingsSave"_s), Qt::LeftButton);
        // The message begins with the field's own label, so one expectation serves all three
        // pages.
        EXPECT_EQ(fieldOf(page, label)->errorText(), label + u" kann nicht leer sein"_s);
        QTest::qWait(kUnansweredWriteMs);
        // The whole store is compared, not just the emptied key, so a partial save of the page's
        // other fields would show as well.
        EXPECT_TRUE(changedKeys(before, readStore()).isEmpty()) << entry.toStdString();
    }
}

TEST_F(OptionPagesTest, TheKioskLinkNamesTheStoreEvenWhileTheWebKioskIsOff)
{
    // Set before openEntry, which hands the address to the page when it opens it. The address ends
    // in a slash, and the expected link has a single one before "frontend", so the page must not
    // double it.
    m_webAddress = u"https://web.werkstatt.example/"_s;
    writeStore({{"enableExternalKiosk", false}});
    QWidget *page = openEntry(u"Kioskmodus"_s);
    ASSERT_NE(page, nullptr);
    const QStringList notices = noticesAfter(
        [&] { QTest::mouseClick(page->findChild<ContainerIconButton *>(u"copyKioskLink"_s), Qt::LeftButton); }, 1);
    EXPECT_EQ(notices, QStringList{u"Kopiert: Der Link wurde kopiert."_s});
    // The link ends in the id of the test's own shop, and it is copied although
    // enableExternalKiosk is stored as false.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              u"https://web.werkstatt.example/frontend/kiosk/store/"_s + shop().storeId);
}

} // namespace
