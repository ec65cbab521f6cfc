// The number ranges page against the local server: the next numbers follow the stored counters, a typed number not
// above the highest in use (compared as numbers, so 99999 < 100000) opens the conflict dialog instead of being
// written, and the dialog's two ways out write what they say.
#include "appwrite/databases.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "repositories/store_repository/store_ids.h"
#include "settings/settings_fixture.h"
#include "support/await_task.h"
#include "support/screen_probes.h"
#include "support/wait_until.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The four labels are matched whole by fieldOf, so they have to equal the page's label text to the
// letter. A label that differs makes fieldOf give null, which the tests then dereference.
const QString kCustomer = u"Kundennummer (nächster Kunde)"_s;
const QString kVendor = u"Lieferantennummer (nächster Lieferant)"_s;
const QString kJob = u"Auftragsnummer (nächster Auftrag)"_s;
const QString kInvoice = u"Rechnungsnummer (nächste Rechnung)"_s;

class NumbersPageTest : public SettingsPageTest
{
protected:
    // The numbers are stored as text, which lets a case put in values such as "A-17" or an empty
    // string. Each document is awaited before the next, so all jobs exist by the time the page is
    // opened.
    void addJobs(const QStringList &numbers)
    {
        appwrite::Databases databases(client());
        for (const QString &number : numbers)
            await(databases.createDocument(shop().databaseId, store_ids::jobs(), u"unique()"_s,
                                           {{"number", number.toStdString()}}));
    }

    // Opens the page and types all four next numbers without saving. Call addJobs first if the
    // test needs numbers in use. The page it returns is meant for saveIntoDialog.
    QWidget *openWith(qint64 customer, qint64 vendor, qint64 job, qint64 invoice)
    {
        // A counter holds the last number given out and the field shows the one after it, so 4
        // stored here appears as 5. That 5 is the sign that the page has read the store.
        writeStore({{"jobNumber", 4}});
        QWidget *page = openEntry(u"Nummernkreise"_s);
        // Typing has to wait for this, because counters that arrive later could replace what was
        // typed.
        EXPECT_TRUE(waitUntil([&] { return fieldOf(page, kJob)->text() == u"5"_s; })) << "the counters were read";
        typeInto(fieldOf(page, kCustomer), QString::number(customer));
        typeInto(fieldOf(page, kVendor), QString::number(vendor));
        typeInto(fieldOf(page, kJob), QString::number(job));
        typeInto(fieldOf(page, kInvoice), QString::number(invoice));
        return page;
    }

    // Presses save and gives the conflict cards shown ("name: expected / requested"), none when no dialog opened.
    static std::optional<QStringList> saveIntoDialog(QWidget *page)
    {
        QTest::mouseClick(page->findChild<QWidget *>(u"settingsSave"_s), Qt::LeftButton);
        QWidget *dialog = nullptr;
        // Two things end the wait: a visible dialog, or a notice on the page, which is how a save
        // without a conflict reports back. An empty result also comes when neither appears in
        // time, so a caller that expects a write has to check the store too.
        waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<DialogWindow *>(top); window && window->isVisible())
                    dialog = window;
            return dialog != nullptr || !noticeTexts(page).isEmpty();
        });
        if (!dialog)
            return std::nullopt;
        // A conflict gives three labels: the range's name, the expected number and the requested
        // one. The prefix "Nächste Nummer" catches both number lines. They keep the order in which
        // findChildren returns them, and the tests compare that order.
        QStringList cards;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text().startsWith(u"Nächste Nummer"_s) || label->text().startsWith(u"Nummernkreis:"_s))
                cards << label->text();
        return cards;
    }

    // The dialog's buttons are found by object name, which is the same text as their caption.
    static void choose(const QString &button)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<DialogWindow *>(top); window && window->isVisible())
                QTest::mouseClick(window->findChild<ContainerIconButton *>(button), Qt::LeftButton);
    }
};

// Two counters are stored and two are null. The stored ones show one more (70010 gives 70011,
// 120500 gives 120501), while the null ones show the fixed start numbers 23002 and 1200002. The
// vendor range is stored under deliveryNumber.
TEST_F(NumbersPageTest, TheFieldsShowTheNumbersAfterTheStoredCounters)
{
    writeStore(
        {{"customerNumber", nullptr}, {"deliveryNumber", 70010}, {"jobNumber", 120500}, {"invoiceNumber", nullptr}});
    QWidget *page = openEntry(u"Nummernkreise"_s);
    ASSERT_TRUE(waitUntil([&] { return fieldOf(page, kJob)->text() == u"120501"_s; }));
    EXPECT_EQ(fieldOf(page, kCustomer)->text(), u"23002"_s);
    EXPECT_EQ(fieldOf(page, kVendor)->text(), u"70011"_s);
    EXPECT_EQ(fieldOf(page, kInvoice)->text(), u"1200002"_s);
}

// One typed job number against a set of jobs in use. lowestAllowed is the highest number in use
// plus one, and it is set only where the typed number lies below it.
struct ConflictCase
{
    const char *name;
    QStringList jobsInUse;
    qint64 typedJob;
    std::optional<qint64> lowestAllowed; // none: no conflict, written as typed
};

class JobConflictTest
    : public NumbersPageTest
    , public ::testing::WithParamInterface<ConflictCase>
{ };

TEST_P(JobConflictTest, NumbersInUseAreComparedAsNumbers)
{
    const ConflictCase &c = GetParam();
    addJobs(c.jobsInUse);
    // The customer, vendor and invoice numbers collide with nothing in the test's own shop, so the
    // job range alone decides whether the dialog opens.
    QWidget *page = openWith(23100, 70100, c.typedJob, 1200100);
    const std::optional<QStringList> cards = saveIntoDialog(page);
    if (!c.lowestAllowed) {
        EXPECT_FALSE(cards.has_value()) << cards.value_or(QStringList()).join(u" | "_s).toStdString();
        // The write lands some time after the press, so the store is polled. A typed 100001 is
        // stored as the counter 100000.
        EXPECT_TRUE(waitUntil([&] { return readStore()["jobNumber"] == c.typedJob - 1; }));
        return;
    }
    ASSERT_TRUE(cards.has_value());
    // With 99999 and 100000 in use and 99999 typed, the cards read 100001 expected and 99999
    // requested. The exact comparison also proves that no other range is listed.
    EXPECT_EQ(*cards,
              (QStringList{u"Nummernkreis: Auftragsnummer"_s,
                           u"Nächste Nummer (erwartet): "_s + QString::number(*c.lowestAllowed),
                           u"Nächste Nummer: "_s + QString::number(c.typedJob)}));
    // One conflict holds back the whole save. The customer number has none, yet its counter must
    // not have become 23099 at this point.
    EXPECT_NE(readStore()["customerNumber"], 23099) << "nothing is written while the dialog asks";

    const QStringList notices = noticesAfter([] { choose(u"Anpassen & speichern"_s); }, 1);
    EXPECT_EQ(notices, QStringList{u"Gespeichert: die Nummernkreise wurden erfolgreich gespeichert"_s});
    const Json stored = readStore();
    // Adjusting replaces the typed job number with the lowest allowed one, and the counter is
    // again one less: 100001 is stored as 100000.
    EXPECT_EQ(stored["jobNumber"], *c.lowestAllowed - 1);
    EXPECT_EQ(stored["customerNumber"], 23099) << "the ranges without a conflict keep what was typed";
    EXPECT_EQ(stored["deliveryNumber"], 70099);
    EXPECT_EQ(stored["invoiceNumber"], 1200099);
    // The field has to follow the adjustment, or the page would show a number that differs from
    // the stored one.
    EXPECT_EQ(fieldOf(page, kJob)->text(), QString::number(*c.lowestAllowed));
}

// Compared as text, "99999" would rank above "100000" and the lowest allowed number would be
// 100000, so a typed 100000 would pass. The second case catches that. The fourth shows that equal
// already counts as a conflict, and the last that text which is no number sets no lower limit.
INSTANTIATE_TEST_SUITE_P(
    Ranges, JobConflictTest,
    ::testing::Values(ConflictCase{"aboveTheLongerNumber", {u"99999"_s, u"100000"_s}, 100001, std::nullopt},
                      ConflictCase{"equalToTheLongerNumber", {u"99999"_s, u"100000"_s}, 100000, 100001},
                      ConflictCase{"belowTheLongerNumber", {u"99999"_s, u"100000"_s}, 99999, 100001},
                      ConflictCase{"equalIsAConflict", {u"99999"_s}, 99999, 100000},
                      ConflictCase{"notANumberCountsAsNone", {u"A-17"_s, u""_s}, 5, std::nullopt}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The job is added before the customer, yet the customer card must come first, so the order is
// that of the ranges and not of the data. Both typed numbers lie below one in use: 23400 under
// 23500, and 120040 under 120050.
TEST_F(NumbersPageTest, SeveralConflictsAreListedInRangeOrderAndSaveAnywayWritesTheTypedNumbers)
{
    addJobs({u"120050"_s});
    appwrite::Databases databases(client());
    await(databases.createDocument(shop().databaseId, store_ids::customers(), u"unique()"_s,
                                   {{"number", "23500"}, {"category", "Kunde"}}));
    QWidget *page = openWith(23400, 70100, 120040, 1200100);
    const std::optional<QStringList> cards = saveIntoDialog(page);
    ASSERT_TRUE(cards.has_value());
    // Filtering on the title line leaves one entry for each conflict and drops the number lines.
    EXPECT_EQ(cards->filter(u"Nummernkreis:"_s),
              (QStringList{u"Nummernkreis: Kundennummer"_s, u"Nummernkreis: Auftragsnummer"_s}));
    const QStringList notices = noticesAfter([] { choose(u"Trotzdem speichern"_s); }, 1);
    EXPECT_EQ(notices, QStringList{u"Gespeichert: die Nummernkreise wurden erfolgreich gespeichert"_s});
    // Saving anyway skips the adjustment but still stores one less than typed: 23400 becomes 23399
    // and 120040 becomes 120039, though higher numbers are in use.
    EXPECT_EQ(readStore()["customerNumber"], 23399);
    EXPECT_EQ(readStore()["jobNumber"], 120039);
}

// The job in use, 120050, lies above the typed 120040, so the dialog is certain to be due.
TEST_F(NumbersPageTest, ClosingTheDialogWritesNothingAndKeepsTheFields)
{
    addJobs({u"120050"_s});
    QWidget *page = openWith(23400, 70100, 120040, 1200100);
    // Read after typing and before the press, so a difference found later can come only from the
    // save or from closing the dialog.
    const Json before = readStore();
    ASSERT_TRUE(saveIntoDialog(page).has_value());
    // Escape or a press beside the dialog rejects it.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DialogWindow *>(top); window && window->isVisible())
            window->reject();
    ASSERT_TRUE(waitUntil([] { return !dialogShown(); }));
    // Closing brings no notice to wait for, so a write sent in error gets a fixed time to land
    // before the store is read.
    QTest::qWait(kUnansweredWriteMs);
    EXPECT_EQ(readStore()["jobNumber"], before["jobNumber"]);
    EXPECT_EQ(readStore()["customerNumber"], before["customerNumber"]);
    EXPECT_EQ(fieldOf(page, kJob)->text(), u"120040"_s);
}

} // namespace
