// The e-mail texts page against the local server: the kinds switched on become bits of "customEmailEnable", the
// seven template documents are written whether a kind is on or not, an empty blind copy address is stored as none,
// and a kind switched on cannot be saved without its subject and content.
#include "appwrite/databases.h"
#include "components/custom_text_field.h"
#include "repositories/store_repository/store_ids.h"
#include "settings/settings_fixture.h"
#include "support/await_task.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Drives the settings page with clicks and typed text, then reads the store record and the
// template documents back from the server, so a result is judged by what was stored as well as by
// what the page shows. switchKind brings one kind into a wanted state and waits for the page to
// follow, because the kind's own fields can be filled in only after they appear. storedTemplates
// orders the documents by category, which lets a test address a template by its index.
class EmailTextsPageTest : public SettingsPageTest
{
protected:
    // The noun builds both names looked up here: "Status" finds the switch "Erweiterte Status
    // E-Mails" and the field "Status E-Mail Betreff". A click toggles, so it is sent only when the
    // state differs; asking for the present state changes nothing.
    static void switchKind(QWidget *page, const QString &noun, bool on)
    {
        auto *toggle = page->findChild<QAbstractButton *>(u"Erweiterte "_s + noun + u" E-Mails"_s);
        ASSERT_NE(toggle, nullptr) << noun.toStdString();
        if (toggle->isChecked() != on)
            QTest::mouseClick(toggle, Qt::LeftButton);
        // The kind's own subject shows while the switch is on.
        CustomTextField *subject = fieldOf(page, noun + u" E-Mail Betreff"_s);
        ASSERT_NE(subject, nullptr);
        // Hidden must be the opposite of on: with on true the wait ends once isHidden() is false.
        ASSERT_TRUE(waitUntil([&] { return subject->isHidden() != on; })) << noun.toStdString();
    }

    QList<EmailTemplate> storedTemplates()
    {
        appwrite::Databases databases(client());
        const appwrite::DocumentList list = await(
            databases.listDocuments(shop().databaseId, store_ids::emailTemplates()));
        QList<EmailTemplate> templates;
        for (const Json &document : list.documents)
            templates << EmailTemplate::fromJson(document);
        // The query asks for no order, so without this sort the indexes used by the tests would
        // mean nothing.
        std::sort(templates.begin(), templates.end(),
                  [](const auto &a, const auto &b) { return int(a.category) < int(b.category); });
        return templates;
    }
};

TEST_F(EmailTextsPageTest, TheKindsSwitchedOnAreBitsAndEveryTemplateIsWritten)
{
    // The old address is stored first so that a null after the save can only come from clearing
    // the field.
    writeStore({{"customEmailEnable", nullptr}, {"bccEmail", "alt@werkstatt.example"}});
    QWidget *page = openEntry(u"E-Mail-Einstellungen"_s);
    ASSERT_NE(page, nullptr);
    CustomTextField *jobShort = fieldOf(page, u"Auftrags E-Mail"_s);
    typeInto(jobShort, u"Danke für Auftrag {auftragsnummer}"_s);
    switchKind(page, u"Auftrags"_s, true);
    EXPECT_FALSE(jobShort->isVisible()) << "a kind switched on hides its short text";
    EXPECT_TRUE(fieldOf(page, u"Auftrags E-Mail Betreff"_s)->isVisible());
    switchKind(page, u"Auftrags"_s, false);
    EXPECT_TRUE(jobShort->isVisible());
    EXPECT_EQ(jobShort->text(), u"Danke für Auftrag {auftragsnummer}"_s) << "switching keeps the short text";

    // The kind was switched off again just above, so it has to be on once more before its subject
    // and content are typed.
    switchKind(page, u"Auftrags"_s, true);
    switchKind(page, u"Status"_s, true);
    typeInto(fieldOf(page, u"Auftrags E-Mail Betreff"_s), u"Ihr Auftrag {auftragsnummer}"_s);
    typeInto(fieldOf(page, u"Auftrags E-Mail (Erweitert)"_s), u"<p>Hallo {vorname}</p>{signatur}"_s);
    typeInto(fieldOf(page, u"Status E-Mail Betreff"_s), u"Neuer Status"_s);
    typeInto(fieldOf(page, u"Status E-Mail (Erweitert)"_s), u"<p>{status}</p>"_s);
    typeInto(fieldOf(page, u"BCC E-Mail"_s), QString());
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: die E-Mail-Einstellungen wurden erfolgreich gespeichert"_s);

    const Json stored = readStore();
    // 9 is 1 + 8, bits 0 and 3: the two kinds switched on, whose templates are found at the same
    // places, 0 and 3, in the sorted list.
    EXPECT_EQ(stored["customEmailEnable"], 9);
    EXPECT_TRUE(stored["bccEmail"].is_null()) << "an empty blind copy address is none";
    EXPECT_EQ(stored["jobEmail"], "Danke für Auftrag {auftragsnummer}");
    const QList<EmailTemplate> templates = storedTemplates();
    ASSERT_EQ(templates.size(), 7) << "each kind has its document, also those switched off";
    EXPECT_EQ(templates[0].subject, u"Ihr Auftrag {auftragsnummer}"_s);
    EXPECT_EQ(templates[3].content, u"<p>{status}</p>"_s);
    EXPECT_TRUE(templates[1].subject.isEmpty());
}

TEST_F(EmailTextsPageTest, AKindSwitchedOnNeedsItsSubjectAndContent)
{
    QWidget *page = openEntry(u"E-Mail-Einstellungen"_s);
    ASSERT_NE(page, nullptr);
    switchKind(page, u"B2B"_s, true);
    // Only the subject is filled in, so the content is the one thing that can stop the save.
    typeInto(fieldOf(page, u"B2B E-Mail Betreff"_s), u"Willkommen"_s);
    const Json before = readStore();
    QTest::mouseClick(page->findChild<QWidget *>(u"settingsSave"_s), Qt::LeftButton);
    EXPECT_EQ(fieldOf(page, u"B2B E-Mail (Erweitert)"_s)->errorText(),
              u"B2B E-Mail (Erweitert) kann nicht leer sein"_s);
    // That nothing is written cannot be waited for as a condition, so the test gives a wrongly
    // sent write time to reach the server before it reads the store.
    QTest::qWait(kUnansweredWriteMs);
    EXPECT_EQ(readStore()["customEmailEnable"], before["customEmailEnable"]) << "nothing was saved";
    EXPECT_TRUE(storedTemplates().isEmpty());

    // A kind switched off needs nothing of its template.
    switchKind(page, u"B2B"_s, false);
    // The subject typed earlier has no content beside it, and the save must still go through.
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: die E-Mail-Einstellungen wurden erfolgreich gespeichert"_s);
}

} // namespace
