// Every store settings page against the local server: what the user changes on the page reaches exactly the
// store document's keys that page owns, with the values typed, and no other key changes. One row per page.
#include "components/container_icon_button.h"
#include "components/custom_list_tile.h"
#include "components/custom_text_field.h"
#include "settings/settings_fixture.h"
#include "support/wait_until.h"
#include "widgets/toggle_switch.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs one shared test over a table of settings pages, where each row holds the store's starting
// values, the user's edits and the values expected after the save. The test writes the starting
// values, opens the page, writes another device's changes behind its back, takes a snapshot, then
// edits and saves. The store read afterwards is compared with both the row and the snapshot. That
// order carries the test: the page must have loaded before the concurrent write, and the snapshot
// must come after it, or the other device's changes would count as the page's own. Small helpers
// find the widgets by name, label or text and operate them as a user would.
struct PageKeysCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores.
    const char *name;
    QString entry; // the general settings' entry that opens the page
    Json before; // written on the store first, so every key the page owns gets a new value
    std::function<void(QWidget *page)> edit; // what the user changes
    // Also the list of keys the save may touch: a key that changes without being listed here fails
    // the test.
    Json expected; // the keys the page writes, with their values after the save
    // Other pages' keys that another device changes while the page is open: the save must leave them.
    Json concurrent = Json::object();
};

// gtest finds this through the argument's namespace and prints the row's name in its output
// instead of the raw bytes of the struct.
void PrintTo(const PageKeysCase &row, std::ostream *out) { *out << row.name; }

// A fatal assertion leaves only this helper, not the row's edit function that called it, so the
// remaining edits still run after a missing button. The same holds for the other helpers.
void clickButton(QWidget *page, const QString &objectName)
{
    auto *button = page->findChild<ContainerIconButton *>(objectName);
    ASSERT_NE(button, nullptr) << objectName.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The box is looked up by its object name, which has to equal the given text. The argument is the
// wanted end state: a box that already has it is not clicked, so a row need not know how the box
// starts.
void check(QWidget *page, const QString &text, bool on)
{
    auto *box = page->findChild<QCheckBox *>(text);
    ASSERT_NE(box, nullptr) << text.toStdString();
    // A checkbox reacts only over its indicator and label. In a box stretched across the page the
    // middle can lie outside both, so the click goes to the left edge at half height.
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
}

// Like check(), this sets an end state and clicks only on a difference. The default click
// position, the middle of the button, is enough here.
void toggle(QWidget *page, const QString &title, bool on)
{
    auto *toggle = page->findChild<QAbstractButton *>(title);
    ASSERT_NE(toggle, nullptr) << title.toStdString();
    if (toggle->isChecked() != on)
        QTest::mouseClick(toggle, Qt::LeftButton);
}

void type(QWidget *page, const QString &label, const QString &text)
{
    CustomTextField *field = fieldOf(page, label);
    ASSERT_NE(field, nullptr) << label.toStdString();
    typeInto(field, text);
}

// FirstTime is false before and after: the page may write the key but must not turn it on. The
// address and contact keys have no starting value in this row, so only their end values are fixed.
// The pin and the invoice text change elsewhere while the page is open and must survive the save.
const PageKeysCase kShopData{"shopData",
                             u"Shop-Daten"_s,
                             {{"appColor", "Color.fromARGB(255, 1, 2, 3)"},
                              {"secondaryColor", "Color.fromARGB(255, 4, 5, 6)"},
                              {"vatFree", false},
                              {"FirstTime", false},
                              {"url", nullptr},
                              {"taxNumber", nullptr},
                              {"jobOffset", 0}},
                             [](QWidget *page) {
                                 type(page, u"Shop-Name"_s, u"Werkstatt Nord-2"_s);
                                 type(page, u"Straße und Hausnummer"_s, u"Hafenweg 7"_s);
                                 type(page, u"Postleitzahl"_s, u"20457"_s);
                                 type(page, u"Ort"_s, u"Hamburg"_s);
                                 type(page, u"Telefonnummer"_s, u"040 123456"_s);
                                 type(page, u"E-Mail"_s, u"post@nord.example"_s);
                                 type(page, u"Website"_s, u"https://nord.example"_s);
                                 type(page, u"Steuernummer oder USt-IdNr."_s, u"22/815/08154"_s);
                                 // Typed as text but stored as a number: "1250" has to arrive as
                                 // 1250, starting from 0.
                                 type(page, u"Anzahl externer Aufträge"_s, u"1250"_s);
                                 check(page, u"Kleinunternehmer"_s, true);
                                 // The resets are visible only because the row starts with other
                                 // colours: 1, 2, 3 becomes 64, 66, 226 here, and the secondary
                                 // colour goes from 4, 5, 6 to 231, 58, 96.
                                 clickButton(page, u"resetPrimary"_s);
                                 clickButton(page, u"resetSecondary"_s);
                             },
                             {{"storeName", "Werkstatt Nord-2"},
                              {"street", "Hafenweg 7"},
                              {"plz", "20457"},
                              {"city", "Hamburg"},
                              {"telephoneNumber", "040 123456"},
                              {"email", "post@nord.example"},
                              {"url", "https://nord.example"},
                              {"taxNumber", "22/815/08154"},
                              {"jobOffset", 1250},
                              {"vatFree", true},
                              {"FirstTime", false},
                              {"appColor", "Color.fromARGB(255, 64, 66, 226)"},
                              {"secondaryColor", "Color.fromARGB(255, 231, 58, 96)"}},
                             {{"addCustomerPin", "7777"}, {"invoiceText", "Neu"}}};

// Flips the switch of that name.
void flip(QWidget *page, const QString &name)
{
    // Unlike toggle(), this inverts whatever state it finds, so the result depends on the row's
    // starting values. It returns after the first match, and reaching the end of the loop means
    // that no switch has the name.
    for (ToggleSwitch *toggle : page->findChildren<ToggleSwitch *>()) {
        if (toggle->accessibleName() == name) {
            toggle->click();
            return;
        }
    }
    FAIL() << "no switch " << name.toStdString();
}

// Taps the row of that text in a list of choices.
void choose(QWidget *page, const QString &option)
{
    // Searches every list on the page and takes the first row whose first label has the text, so
    // an option's text must be unique across the lists. "Etikett Style 2" and "KVA Style 2" meet
    // this.
    for (CustomListTileList *list : page->findChildren<CustomListTileList *>()) {
        for (int row = 0; row < list->rowCount(); ++row) {
            // A row may hold no label, so the pointer is tested before its text is read.
            if (list->row(row)->findChild<QLabel *>() && list->row(row)->findChild<QLabel *>()->text() == option) {
                QTest::mouseClick(list->row(row), Qt::LeftButton);
                return;
            }
        }
    }
    FAIL() << "no choice " << option.toStdString();
}

// Each switch starts at the opposite of its expected value, because flip() only inverts: showIMEI
// goes from true to false, reducedColor from false to true. Both style numbers start at 1 so that
// choosing the second style is a change.
const PageKeysCase kStyle{"style",
                          u"Anzeige / Darstellung"_s,
                          {{"showRepeatTime", true},
                           {"repeatColor", "Color.fromARGB(255, 1, 2, 3)"},
                           {"showIMEI", true},
                           {"reducedColor", false},
                           {"useStoragePlaces", true},
                           {"enableNoCode", true},
                           {"etikettStyle", 1},
                           {"kvaStyle", 1}},
                          [](QWidget *page) {
                              flip(page, u"Wiedervorlage anzeigen"_s);
                              flip(page, u"\"IMEI / Seriennummer\" anzeigen"_s);
                              flip(page, u"Reduzierte Farben"_s);
                              flip(page, u"Lagerfächer verwenden"_s);
                              flip(page, u"\"Code nicht angeben\" Option"_s);
                              clickButton(page, u"resetRepeatColor"_s);
                              choose(page, u"Etikett Style 2"_s);
                              choose(page, u"KVA Style 2"_s);
                          },
                          {{"showRepeatTime", false},
                           {"repeatColor", "Color.fromARGB(255, 33, 150, 243)"},
                           {"showIMEI", false},
                           {"reducedColor", true},
                           {"useStoragePlaces", false},
                           {"enableNoCode", false},
                           {"etikettStyle", 2},
                           {"kvaStyle", 2}},
                          {{"invoiceText", "Neu"}}};

// Presses the page's tool button of that name.
void press(QWidget *page, const QString &name)
{
    // Tool buttons are matched by their accessible name, while clickButton() goes by object name.
    for (QToolButton *button : page->findChildren<QToolButton *>()) {
        if (button->accessibleName() == name) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    FAIL() << "no button " << name.toStdString();
}

// The checklist page keeps a renamed criterion's results and notes and appends a new one with none.
const PageKeysCase kChecklist{
    "checklist",
    u"Checkliste"_s,
    {{"checklist", Json::array({R"({"startValue":1,"endValue":2,"name":"Display","notes":"Kratzer"})"})}},
    [](QWidget *page) {
        // Fields are numbered from 1. Only the name is typed, so the start value 1, the end value
        // 2 and the note "Kratzer" must come back unchanged in the same entry.
        type(page, u"Kriterium 1"_s, u"Display / Glas"_s);
        // The new entry is expected with the name "Neues Kriterium", 0 for both values and an
        // empty note. Entries are JSON text inside strings, so the comparison also covers the
        // order of their fields.
        press(page, u"Kriterium hinzufügen"_s);
        // The result is not asserted, since nothing is typed into the new field; a criterion that
        // was not added shows up when the stored list is compared.
        waitUntil([page] { return fieldOf(page, u"Kriterium 2"_s) != nullptr; });
    },
    {{"checklist",
      Json::array({R"({"startValue":1,"endValue":2,"name":"Display / Glas","notes":"Kratzer"})",
                   R"({"startValue":0,"endValue":0,"name":"Neues Kriterium","notes":""})"})}},
    {{"kvaFooter", "Neu"}}};

// A notice added on the footer page applies to every job until a rule is given.
const PageKeysCase kFooter{
    "footer",
    u"Fußzeilen"_s,
    {{"storeNotices", Json::array({R"({"groups":"","message":"Alt","errorBased":false})"})}},
    [](QWidget *page) {
        // Replaces the text "Alt" of the only stored notice; its groups and errorBased values must
        // stay as they were.
        type(page, u"Fußzeile 1"_s, u"Geräte ohne Abholung gehen nach 3 Monaten in den Besitz über"_s);
        press(page, u"Neuen Abschnitt hinzufügen"_s);
        // The second field exists only once the new section is built, so typing has to wait for
        // it. On a timeout the assertion leaves the edit function before the field is used.
        ASSERT_TRUE(waitUntil([page] { return fieldOf(page, u"Fußzeile 2"_s) != nullptr; }));
        type(page, u"Fußzeile 2"_s, u"Abholung nur mit Ausweis"_s);
    },
    {{"storeNotices",
      Json::array(
          {R"({"groups":"","message":"Geräte ohne Abholung gehen nach 3 Monaten in den Besitz über","errorBased":false})",
           R"({"groups":"","message":"Abholung nur mit Ausweis","errorBased":false})"})}},
    {{"storeName", "Anderswo"}}};

// The stored value is a string of JSON text, so the expected one is made by serialising a
// CustomSMTP instead of being written by hand. The port typed as "587" is a number in it, and the
// password is expected empty although one was typed.
const PageKeysCase kSmtp{
    "smtp",
    u"SMTP-Client"_s,
    {{"customSMTP", nullptr}},
    [](QWidget *page) {
        type(page, u"Benutzername"_s, u"post@nord.example"_s);
        type(page, u"Passwort"_s, u"postfach-123"_s);
        type(page, u"Host"_s, u"mail.nord.example"_s);
        type(page, u"Port"_s, u"587"_s);
        // Clicks only if the switch is on, so the row ends with SSL off whatever the page shows at
        // first.
        toggle(page, u"SSL verwenden"_s, false);
    },
    // As the server keeps it: the typed password stays there, the store says only that one is set.
    {{"customSMTP",
      dumpJson(CustomSMTP{u"post@nord.example"_s, QString(), u"mail.nord.example"_s, 587, false, true}.toJson())
          .toStdString()}},
    {{"storeName", "Anderswo"}}};

// invoiceText is "Alt" when the page loads and is replaced while the page is open. A save that
// sent back every loaded value would restore "Alt" and fail.
const PageKeysCase kKva{"kva",
                        u"Kostenvoranschläge"_s,
                        {{"kvaFooter", "Alt"}, {"kvaCost", 29.95}, {"advancedKva", false}, {"invoiceText", "Alt"}},
                        [](QWidget *page) {
                            type(page, u"KVA Hinweis"_s, u"Prüfung dauert 3 Tage"_s);
                            // Typed with a decimal comma and expected as the number 12.5.
                            type(page, u"Preis für abgelehnten KVA (in €)"_s, u"12,5"_s);
                            toggle(page, u"Erweiterte Kostenvoranschläge"_s, true);
                        },
                        {{"kvaFooter", "Prüfung dauert 3 Tage"}, {"kvaCost", 12.5}, {"advancedKva", true}},
                        {{"invoiceText", "Zahlbar in 14 Tagen, {anrede} {nachname}"}}};

// The counterpart of kKva: the three keys changed behind this page's back are the ones that page
// owns. The placeholder and the line break must be stored exactly as typed, not filled in or
// dropped.
const PageKeysCase kInvoiceText{
    "invoiceText",
    u"Rechnungen"_s,
    {{"invoiceText", "Alt"}, {"kvaFooter", "Alt"}},
    [](QWidget *page) { type(page, u"Rechnungshinweis"_s, u"Rechnung {rechnungsnummer}\nDanke"_s); },
    {{"invoiceText", "Rechnung {rechnungsnummer}\nDanke"}},
    {{"kvaFooter", "Neu vom Tablet"}, {"kvaCost", 19.0}, {"advancedKva", true}}};

// Owns a single key, so a change to any other key fails. The concurrent showPrices belongs to the
// kiosk row, which in turn uses coffeeMode as its foreign key.
const PageKeysCase kMaintenance{
    "maintenance",           u"Wartungen"_s,
    {{"coffeeMode", false}}, [](QWidget *page) { toggle(page, u"Wartungen aktivieren"_s, true); },
    {{"coffeeMode", true}},  {{"showPrices", true}}};

// The pin is text, so its digits stay a string, "0000" before and "4711" after, unlike jobOffset
// in the shop data. The three switches start off and must all end on.
const PageKeysCase kKiosk{
    "kiosk",
    u"Kioskmodus"_s,
    {{"addCustomerPin", "0000"}, {"enableExternalKiosk", false}, {"showPrices", false}, {"forcePin", false}},
    [](QWidget *page) {
        type(page, u"Kioskmodus Pin"_s, u"4711"_s);
        toggle(page, u"Externen Kioskmodus aktivieren"_s, true);
        toggle(page, u"Preise anzeigen"_s, true);
        toggle(page, u"Passwort / Pin als Pflichtfeld"_s, true);
    },
    {{"addCustomerPin", "4711"}, {"enableExternalKiosk", true}, {"showPrices", true}, {"forcePin", true}},
    {{"coffeeMode", true}}};

// customEmailEnable is a number, not a boolean: switching on the one toggle used here takes it
// from 0 to 16.
const PageKeysCase kEmailTexts{"emailTexts",
                               u"E-Mail-Einstellungen"_s,
                               {{"customEmailEnable", 0}, {"bccEmail", nullptr}},
                               [](QWidget *page) {
                                   type(page, u"BCC E-Mail"_s, u"archiv@nord.example"_s);
                                   type(page, u"E-Mail Signatur"_s, u"Ihr Team Nord"_s);
                                   type(page, u"Auftrags E-Mail"_s, u"Auftrag {auftragsnummer}"_s);
                                   type(page, u"KVA E-Mail"_s, u"KVA {auftragsnummer}"_s);
                                   type(page, u"Rechnungs E-Mail"_s, u"Rechnung"_s);
                                   toggle(page, u"Erweiterte Wartungs E-Mails"_s, true);
                                   type(page, u"Wartungs E-Mail Betreff"_s, u"Wartung fällig"_s);
                                   type(page, u"Wartungs E-Mail (Erweitert)"_s, u"<p>{wartungsdatum}</p>"_s);
                               },
                               {{"bccEmail", "archiv@nord.example"},
                                {"email_signature", "Ihr Team Nord"},
                                {"jobEmail", "Auftrag {auftragsnummer}"},
                                {"kvaEmail", "KVA {auftragsnummer}"},
                                {"invoiceEmail", "Rechnung"},
                                {"customEmailEnable", 16}},
                               {{"kvaFooter", "Neu"}, {"storeName", "Anderswo"}}};

// SettingsPageTest brings the store and page helpers, and WithParamInterface makes the row
// available through GetParam().
class StoreKeysTest
    : public SettingsPageTest
    , public ::testing::WithParamInterface<PageKeysCase>
{ };

TEST_P(StoreKeysTest, ThePageWritesExactlyItsOwnKeys)
{
    const PageKeysCase &row = GetParam();
    // Has to come before the page is opened, so that the page loads these values and the edits are
    // real changes.
    writeStore(row.before);
    QWidget *page = openEntry(row.entry);
    ASSERT_NE(page, nullptr) << "no entry " << row.entry.toStdString();
    // The page is already open and still holds the older values, as when a second device saves in
    // the meantime.
    writeStore(row.concurrent);
    // Taken after the concurrent write, so that a later difference comes from the page's own save.
    const Json before = readStore();
    row.edit(page);
    // Only the start of the message is compared, because the rest is worded differently from page
    // to page.
    EXPECT_TRUE(saveAndWait(page).startsWith(u"Gespeichert"_s));
    const Json after = readStore();

    QStringList owned;
    for (const auto &[key, value] : row.expected.items()) {
        owned << QString::fromStdString(key);
        // A missing key reads as null and so fails with its name, unless null is what the row
        // expects.
        EXPECT_EQ(after.value(key, Json()), value) << key;
    }
    // Checked in one direction only: a changed key must be owned, but an owned key may stay the
    // same, as FirstTime does in the shop data row.
    for (const QString &key : changedKeys(before, after))
        EXPECT_TRUE(owned.contains(key)) << "the page changed another page's key " << key.toStdString();
    for (const auto &[key, value] : row.concurrent.items())
        EXPECT_EQ(after.value(key, Json()), value) << "a newer value of another page was overwritten: " << key;
}

// A row runs only if it is listed here. The lambda turns its name into the test's suffix, for
// example Pages/StoreKeysTest.ThePageWritesExactlyItsOwnKeys/smtp, which can be used to run one
// page alone.
INSTANTIATE_TEST_SUITE_P(Pages, StoreKeysTest,
                         ::testing::Values(kShopData, kSmtp, kKva, kInvoiceText, kMaintenance, kKiosk, kEmailTexts,
                                           kStyle, kChecklist, kFooter),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
