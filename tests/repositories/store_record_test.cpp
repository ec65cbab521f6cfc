/*
 * Checks how a store's document is turned into a Store and back, along with the smaller records
 * nested in it, without a server. Most tests take the document from requiredOnly(), add, replace
 * or remove keys and hand it to StoreEntity::fromJson; a value that cannot be read must end in a
 * DocumentError. The writing tests send the result through StoreEntity::toJson, in its full or its
 * backup form, and compare the keys in order with two lists kept here. The tests share only those
 * constant lists and build their documents anew, so they can run in any order.
 */
#include "repositories/common/document_reader.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/models/email_template.h"
#include "repositories/store_repository/models/numbers_error.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// A document without the optional keys that still reads successfully. Tests rely on that: whatever
// they then change is the only possible cause of a failure or of a value that is not the default.
Json requiredOnly()
{
    // The raw string needs its own delimiter J, because a colour such as "Color.fromARGB(255, 10,
    // 20, 30)" contains a closing bracket followed by a quote, which would end a plain raw string.
    return parseJson(QByteArrayView(R"J({
        "storeName": "Werkstatt Nord", "street": "Hafenstr. 3", "plz": "24103", "city": "Kiel",
        "telephoneNumber": "0431 1234", "email": "info@nord.example",
        "appColor": "Color.fromARGB(255, 10, 20, 30)", "secondaryColor": "Color.fromARGB(128, 1, 2, 3)",
        "teamID": "team1", "storeSpecificDatabase": "db1", "storeNumber": 7, "addCustomerPin": "4711",
        "userProfilePics": ["u1;;;f1"],
        "$id": "store1", "$updatedAt": "2024-10-17T08:00:00.000+00:00", "$createdAt": "2024-01-02T03:04:05.000+00:00"
    })J"));
}

// Returns a list and not a set, because the order in which the keys are written is part of what
// the tests compare.
std::vector<std::string> keysOf(const Json &json)
{
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    return keys;
}

// The keys of the backup form in the order they are written. The full form starts with the same
// keys, so a key added to the backup form belongs at the same position here and is then expected
// in both.
const std::vector<std::string> kBackupKeys = {"storeName",
                                              "street",
                                              "plz",
                                              "city",
                                              "telephoneNumber",
                                              "email",
                                              "storeNotices",
                                              "customSMTP",
                                              "appColor",
                                              "secondaryColor",
                                              "addCustomerPin",
                                              "jobEmail",
                                              "kvaEmail",
                                              "invoiceEmail",
                                              "invoiceText",
                                              "kvaFooter",
                                              "checklist",
                                              "showRepeatTime",
                                              "enableExternalKiosk",
                                              "showPrices",
                                              "kvaCost",
                                              "coffeeMode",
                                              "showIMEI",
                                              "reducedColor",
                                              "etikettStyle",
                                              "kvaStyle",
                                              "url",
                                              "taxNumber",
                                              "forcePin",
                                              "jobOffset",
                                              "useStoragePlaces",
                                              "email_signature",
                                              "lastActiveVersion",
                                              "customNames",
                                              "advancedKva",
                                              "enableNoCode",
                                              "extraField"};
// The keys that only the full form has, written after all the backup keys. 2Ready is the key
// behind dataMigrated. Neither list has repeatColor, although reading accepts it.
const std::vector<std::string> kFullOnlyKeys = {"customerCount",     "supplierCount",    "2Ready",
                                                "lexOrganizationId", "FirstTime",        "logo",
                                                "pdfLetter",         "teamID",           "storeSpecificDatabase",
                                                "storeNumber",       "userProfilePics",  "vatFree",
                                                "bccEmail",          "customEmailEnable"};

} // namespace

TEST(StoreRecord, MissingOptionalKeysTakeTheirDefaults)
{
    const Store store = StoreEntity::fromJson(requiredOnly());
    // rgba() packs the channels as alpha, red, green, blue, so the default is opaque with red 0x21
    // = 33, green 0x96 = 150 and blue 0xF3 = 243.
    EXPECT_EQ(store.repeatColor.rgba(), 0xFF2196F3u);
    // The stored text names alpha first and QColor takes it last, so a mix-up of the two orders
    // would show here; the second colour's 128 proves that the alpha is really read.
    EXPECT_EQ(store.appColor, QColor(10, 20, 30, 255));
    EXPECT_EQ(store.secondaryColor.alpha(), 128);
    EXPECT_FALSE(store.kvaCost.has_value()) << "no estimate fee the shop never set";
    // A missing flag does not simply mean false: the five checked true here are on unless the
    // document says otherwise, the two after them are off.
    EXPECT_TRUE(store.showRepeatTime);
    EXPECT_TRUE(store.firstTime);
    EXPECT_TRUE(store.showIMEI);
    EXPECT_TRUE(store.useStoragePlaces);
    EXPECT_TRUE(store.enableNoCode);
    EXPECT_FALSE(store.enableMaintenance);
    EXPECT_FALSE(store.dataMigrated);
    EXPECT_EQ(store.etikettStyle, 1);
    EXPECT_EQ(store.kvaStyle, 1);
    EXPECT_EQ(store.jobEmail, StoreEntity::defaultJobEmail());
    EXPECT_EQ(store.kvaEmail, StoreEntity::defaultKvaEmail());
    EXPECT_EQ(store.invoiceEmail, StoreEntity::defaultInvoiceEmail());
    // The default signature is put together from the store's own name, address, telephone number
    // and e-mail, so it follows the required values given above.
    EXPECT_EQ(store.emailSignature,
              QStringLiteral("Mit freundlichen Grüßen\nIhr Werkstatt Nord Team\n\nWerkstatt Nord\nAdresse: Hafenstr. 3 "
                             "24103 Kiel\nTelefon: 0431 1234\nE-Mail: info@nord.example"));
    // A missing list or record stays unset and does not become an empty one, while extraField,
    // which is not optional, becomes an empty list.
    EXPECT_FALSE(store.storeNotices.has_value());
    EXPECT_FALSE(store.checklist.has_value());
    EXPECT_FALSE(store.customSMTP.has_value());
    EXPECT_FALSE(store.customNames.has_value());
    EXPECT_TRUE(store.extraField.isEmpty());
    EXPECT_EQ(store.userProfilePics, QStringList{QStringLiteral("u1;;;f1")});
    EXPECT_EQ(store.updatedAt, QDateTime(QDate(2024, 10, 17), QTime(8, 0), Qt::UTC));
}

TEST(StoreRecord, StoredValuesOverDefaults)
{
    // One key laid over the minimal document, and the check of the field it ends up in.
    struct Case
    {
        const char *key;
        Json value;
        std::function<void(const Store &)> check;
    };
    // Empty text is not treated alike everywhere: an empty jobEmail falls back to the default
    // text, while an empty signature stays empty, so a shop can do without one. For customSMTP
    // both an empty text and the text "null" mean that nothing is set. A whole number such as 30
    // is accepted for kvaCost and read as 30.0.
    const std::vector<Case> cases = {
        {"jobEmail", "", [](const Store &s) { EXPECT_EQ(s.jobEmail, StoreEntity::defaultJobEmail()); }},
        {"kvaEmail", "Hallo", [](const Store &s) { EXPECT_EQ(s.kvaEmail, QStringLiteral("Hallo")); }},
        {"email_signature", "", [](const Store &s) { EXPECT_EQ(s.emailSignature, QString()); }},
        {"kvaCost", 30, [](const Store &s) { EXPECT_EQ(s.kvaCost, std::optional(30.0)); }},
        {"customSMTP", "null", [](const Store &s) { EXPECT_FALSE(s.customSMTP.has_value()); }},
        {"customSMTP", "", [](const Store &s) { EXPECT_FALSE(s.customSMTP.has_value()); }},
        {"customSMTP", R"({"userName":"u","password":"p","host":"h","port":465})",
         [](const Store &s) {
             // The input names neither ssl nor passwordSet: the fifth value falls back to false,
             // and the last becomes true because a password is present.
             EXPECT_EQ(s.customSMTP,
                       (CustomSMTP{QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("h"), 465, false, true}));
         }},
        // As the server sends it: the password stays there, the settings only say that it is set.
        {"customSMTP", R"({"userName":"u","host":"h","port":465,"ssl":true,"passwordSet":true})",
         [](const Store &s) {
             // Here the password is empty, and the last value comes from passwordSet alone.
             EXPECT_EQ(s.customSMTP,
                       (CustomSMTP{QStringLiteral("u"), QString(), QStringLiteral("h"), 465, true, true}));
         }},
        {"customNames", "null", [](const Store &s) { EXPECT_FALSE(s.customNames.has_value()); }},
        {"repeatColor", "Color.fromARGB(255, 0, 0, 255)",
         [](const Store &s) { EXPECT_EQ(s.repeatColor, QColor(0, 0, 255)); }},
        {"coffeeMode", true, [](const Store &s) { EXPECT_TRUE(s.enableMaintenance); }},
        {"2Ready", true, [](const Store &s) { EXPECT_TRUE(s.dataMigrated); }},
        {"extraField", nullptr, [](const Store &s) { EXPECT_TRUE(s.extraField.isEmpty()); }},
        {"storeNotices", Json::array({R"({"groups":" Handy;;Tablet ","message":"m","errorBased":false})"}),
         [](const Store &s) {
             // The outer spaces are gone and the text is split at the double semicolon, leaving
             // two groups.
             EXPECT_EQ(s.storeNotices->front().groups, (QStringList{u"Handy"_s, u"Tablet"_s}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Each row starts from a fresh document, so a value set for one row cannot influence the
        // next.
        Json json = requiredOnly();
        json[c.key] = c.value;
        c.check(StoreEntity::fromJson(json));
    }
}

TEST(StoreRecord, UnreadableDocumentsFail)
{
    // A nullptr in a row means that the key is taken out, not that null is stored. The other rows
    // keep the key with an unusable value: text where a number or a flag is expected, 1.5 for a
    // style that must be whole, SMTP settings without a host, or an extra field with category 7.
    const std::vector<std::pair<const char *, Json>> cases = {
        {"storeName", nullptr},
        {"street", nullptr},
        {"city", nullptr},
        {"telephoneNumber", nullptr},
        {"teamID", nullptr},
        {"storeSpecificDatabase", nullptr},
        {"addCustomerPin", nullptr},
        {"userProfilePics", nullptr},
        {"$id", nullptr},
        {"$createdAt", nullptr},
        {"storeNumber", "7"},
        {"showPrices", "true"},
        {"kvaCost", "29,95"},
        {"appColor", "#ff0000"},
        {"secondaryColor", 42},
        {"etikettStyle", 1.5},
        {"customSMTP", "{kein json"},
        {"customSMTP", R"({"userName":"u","password":"p","port":25})"},
        {"customNames", R"({"Gerät":3})"},
        {"storeNotices", Json::array({1})},
        {"checklist", "nicht-liste"},
        {"extraField", Json::array({R"({"domain":"job","field_name":"x","category":7})"})},
        {"$updatedAt", "gestern"},
    };
    for (const auto &[key, value] : cases) {
        SCOPED_TRACE(key);
        Json json = requiredOnly();
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
        // Whatever the cause, broken nested JSON included, the failure must arrive as a
        // DocumentError; an exception of an unrelated type fails the row.
        EXPECT_THROW(StoreEntity::fromJson(json), DocumentError);
    }
}

TEST(StoreRecord, BothWriteFormsKeepKeyOrderAndRoundTrip)
{
    // The nested records are put in as JSON text inside strings, the way the document stores them.
    // Seriennummer stands before Gerät on purpose for the test: sorting the names would swap them
    // and break the comparison further down.
    Json json = requiredOnly();
    json["customSMTP"] = R"({"userName":"werkstatt","password":"geheim","host":"smtp.example","port":587,"ssl":true})";
    json["customNames"] = R"({"Seriennummer":"FIN","Gerät":"Fahrzeug"})";
    json["checklist"] = Json::array({R"({"startValue":0,"endValue":2,"name":"Display","notes":""})"});
    json["extraField"] = Json::array(
        {R"({"domain":"job","field_name":"Farbe","description":"Lackfarbe","category":2,"required":true,"options":["rot","blau"]})"});
    json["logo"] = "logo1";
    json["taxNumber"] = "22/815/08154";
    const Store store = StoreEntity::fromJson(json);

    // The second argument selects the backup form.
    const Json backup = StoreEntity::toJson(store, true);
    EXPECT_EQ(keysOf(backup), kBackupKeys);
    // The backup holds the mail settings as a nested object, whereas the full form writes them as
    // text.
    EXPECT_TRUE(backup["customSMTP"].is_object());
    EXPECT_EQ(backup["customSMTP"]["password"], "") << "a backup file must not carry the mail password";
    EXPECT_EQ(backup["addCustomerPin"], "") << "a backup file must not carry the kiosk exit PIN";
    // Blanking the PIN is limited to the backup; the full form of the same store still has it,
    // otherwise an ordinary save would erase it.
    EXPECT_EQ(StoreEntity::toJson(store)["addCustomerPin"], "4711");
    EXPECT_EQ(backup["customSMTP"]["userName"], "werkstatt");
    EXPECT_EQ(backup["taxNumber"], "22/815/08154") << "a restored shop prints its tax number again";
    EXPECT_EQ(backup["customNames"], R"({"Seriennummer":"FIN","Gerät":"Fahrzeug"})");
    EXPECT_EQ(
        backup["extraField"][0],
        R"({"domain":"job","field_name":"Farbe","description":"Lackfarbe","category":2,"required":true,"options":["rot","blau"]})");

    const Json full = StoreEntity::toJson(store);
    std::vector<std::string> expected = kBackupKeys;
    expected.insert(expected.end(), kFullOnlyKeys.begin(), kFullOnlyKeys.end());
    EXPECT_EQ(keysOf(full), expected);
    // Compared as text, so the order of the nested keys and the spacing must come out as they were
    // read, password included.
    EXPECT_EQ(full["customSMTP"], json["customSMTP"]);
    EXPECT_EQ(full["appColor"], "Color.fromARGB(255, 10, 20, 30)");

    // The written form has no "$" keys, so the id and both dates are put back before reading;
    // without $id or $createdAt the read would fail. The last comparison then covers the whole
    // store and not just single fields.
    Json reread = full;
    reread["$id"] = "store1";
    reread["$updatedAt"] = json["$updatedAt"];
    reread["$createdAt"] = json["$createdAt"];
    EXPECT_EQ(StoreEntity::fromJson(reread), store);
}

TEST(StoreRecord, AFailedReadNeverQuotesTheMailPassword)
{
    Json json = requiredOnly();
    // Only the port is wrong, being text and not a number. The password sits in the same nested
    // text, so an error message that quoted its source would reveal it.
    json["customSMTP"] = R"({"userName":"u","password":"streng-geheim","host":"h","port":"25"})";
    try {
        StoreEntity::fromJson(json);
        FAIL() << "a port given as text must fail the read";
    } catch (const DocumentError &error) {
        // npos means the password does not occur in the message.
        EXPECT_EQ(std::string(error.what()).find("streng-geheim"), std::string::npos) << error.what();
    }
}

TEST(StoreRecord, AShopWithoutOwnNamesReadsBackAfterWriting)
{
    Json full = StoreEntity::toJson(StoreEntity::fromJson(requiredOnly()));
    // Unset names are written as the text "null" and the key is not left out, so reading must turn
    // exactly this text back into an unset value.
    EXPECT_EQ(full["customNames"], "null");
    full["$id"] = "store1";
    full["$updatedAt"] = requiredOnly()["$updatedAt"];
    full["$createdAt"] = requiredOnly()["$createdAt"];
    EXPECT_FALSE(StoreEntity::fromJson(full).customNames.has_value());
}

TEST(StoreRecord, CustomNames)
{
    // One store has no list of names at all, the other has a list without an entry for the serial
    // number; both must fall back in the same way.
    Store plain;
    Store named;
    named.customNames = CustomNames{{QStringLiteral("Gerät"), QStringLiteral("Fahrzeug")}};
    const QString device = QStringLiteral("Gerät");
    const QString serial = QStringLiteral("Seriennummer");
    const QString imeiLabel = QStringLiteral("IMEI / Seriennummer");
    // An own name wins even when a label is passed as second argument: Gerät gives Fahrzeug either
    // way. Without an own name the label is returned, and without a label the name that was asked
    // for.
    EXPECT_EQ(plain.getCustomName(device), device);
    EXPECT_EQ(plain.getCustomName(serial, imeiLabel), imeiLabel);
    EXPECT_EQ(named.getCustomName(device), QStringLiteral("Fahrzeug"));
    EXPECT_EQ(named.getCustomName(device, imeiLabel), QStringLiteral("Fahrzeug"));
    EXPECT_EQ(named.getCustomName(serial), serial);
    EXPECT_EQ(named.getCustomName(serial, imeiLabel), imeiLabel);
}

TEST(StoreRecord, CopyWithChangesOnlyTheGivenSettings)
{
    Json json = requiredOnly();
    json["logo"] = "logo1";
    json["taxNumber"] = "22/815/08154";
    json["kvaCost"] = 29.95;
    const Store store = StoreEntity::fromJson(json);
    // An empty QString is a given value and clears the logo, while a nullopt, checked below,
    // leaves the field as it was. To empty a text field a caller must therefore pass empty text.
    const Store changed = store.copyWith({.kvaCost = 35.0, .logo = QString()});
    EXPECT_EQ(changed.logo, QString());
    EXPECT_EQ(changed.kvaCost, std::optional(35.0));
    EXPECT_EQ(changed.copyWith({.logo = std::nullopt}).logo, QString()) << "no argument keeps the field";
    // Putting the two old values back must give a store equal to the first one, which shows that
    // the earlier copy changed no other compared field.
    EXPECT_EQ(changed.copyWith({.kvaCost = store.kvaCost, .logo = store.logo}), store);
}

TEST(StoreNotice, GroupsText)
{
    // The text is trimmed once as a whole and then split, so spaces next to a separator stay:
    // "Handy ;; Tablet" gives "Handy " and " Tablet". An empty text gives no groups, not one empty
    // group.
    const std::vector<std::pair<const char *, QStringList>> cases = {
        {"", {}},
        {" Handy;;Tablet ", {u"Handy"_s, u"Tablet"_s}},
        {"Handy ;; Tablet", {u"Handy "_s, u" Tablet"_s}},
        {"Laptop", {u"Laptop"_s}},
    };
    for (const auto &[text, groups] : cases) {
        SCOPED_TRACE(text);
        const StoreNotice notice = StoreNotice::fromJson({{"groups", text}, {"message", "m"}, {"errorBased", true}});
        EXPECT_EQ(notice.groups, groups);
    }
    // Writing joins the groups with the separator that reading splits at.
    const StoreNotice notice{{u"Handy"_s, u"Tablet"_s}, QStringLiteral("Hinweis"), true};
    EXPECT_EQ(dumpJsonString(notice.toJson()),
              QStringLiteral(R"({"groups":"Handy;;Tablet","message":"Hinweis","errorBased":true})"));
    // errorBased has no default; a notice without it cannot be read, even though its groups may be
    // empty.
    EXPECT_THROW(StoreNotice::fromJson({{"groups", ""}, {"message", "m"}}), DocumentError);
}

TEST(StoreRecord, NestedSettingsRecords)
{
    // Comparing the dumped text also fixes the order of the keys, which a comparison of single
    // values would miss.
    EXPECT_EQ(dumpJsonString(ChecklistItem::newCriterion().toJson()),
              QStringLiteral(R"({"startValue":0,"endValue":0,"name":"Neues Kriterium","notes":""})"));
    EXPECT_EQ(toString(ExtraFieldCategory::toggle), QStringLiteral("ExtraFieldCategory.toggle"));
    // The two unset fields are written differently: the description appears as null, the options
    // are left out entirely. Reading must take both as unset again for the field to equal itself
    // below. The category is written as a number, 1 for multiline.
    const ExtraField field{
        QStringLiteral("job"), QStringLiteral("Notiz"), std::nullopt, ExtraFieldCategory::multiline, false,
        std::nullopt};
    EXPECT_EQ(
        dumpJsonString(field.toJson()),
        QStringLiteral(R"({"domain":"job","field_name":"Notiz","description":null,"category":1,"required":false})"));
    EXPECT_EQ(ExtraField::fromJson(field.toJson()), field);

    // The category of a template is not a field of its own but follows from the document id: "7"
    // is read as thirdPartyKva, and job is kept under "1". An id without a category, such as "8",
    // fails the read.
    const EmailTemplate mail = EmailTemplate::fromJson({{"$id", "7"}, {"subject", "S"}, {"content", "C"}});
    EXPECT_EQ(mail.category, EmailCategory::thirdPartyKva);
    EXPECT_EQ(EmailTemplate::documentId(EmailCategory::job), QStringLiteral("1"));
    EXPECT_THROW(EmailTemplate::fromJson({{"$id", "8"}, {"subject", "S"}, {"content", "C"}}), DocumentError);
}

TEST(NumbersError, TextFollowsTheNumberOfRanges)
{
    // The second value is the expected number, as the last check shows with 51 for the invoice.
    const NumberError job{QStringLiteral("Auftragsnummer"), 120, 100};
    const NumberError invoice{QStringLiteral("Rechnungsnummer"), 51, 10};
    // One entry gives the singular sentence, two give the plural. The entries keep the order they
    // were passed in, so the invoice is the last of the pair.
    EXPECT_EQ(NumbersError({job}).text(), QStringLiteral("Eine Nummer ist zu klein"));
    EXPECT_EQ(NumbersError({job, invoice}).text(), QStringLiteral("Mehrere Nummern sind zu klein"));
    EXPECT_EQ(NumbersError({job, invoice}).errors().back().expectedNumber, 51);
}
