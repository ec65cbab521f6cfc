// Each settings page's save against the local server: given a store that differs from the stored one in every key,
// the save changes exactly the keys that page edits and no other. The keys are listed here on purpose, apart from
// the repository's own lists, so a key dropped from (or added to) one of those shows here.
#include "store_fixture.h"

#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/entities/store_entity.h"

#include <functional>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::changedKeys;
using testing::StoreTest;

// One row of the test table; each row becomes a test of its own.
struct PageSaveCase
{
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char *name;
    QStringList keys; // every key of the store document the page edits
    std::function<void(AppwriteStoreRepository &stores, const Store &other)> save;
};

// GoogleTest finds this by argument lookup and prints the page's name for a failing row instead of
// the bytes of the struct.
void PrintTo(const PageSaveCase &row, std::ostream *out) { *out << row.name; }

// No channel can stay the same, since 255 is odd and x never equals 255 - x: (10, 20, 30) becomes
// (245, 235, 225). The alpha is not carried over; the result is opaque.
QColor inverted(const QColor &colour) { return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue()); }

// Works on its own copy of the list, so the stored store keeps its entries, and the longer result
// can never equal the original.
template <typename Item>
QList<Item> plus(QList<Item> list, Item item)
{
    list << std::move(item);
    return list;
}

// A store that differs from `stored` in every key of the store document, so whatever key a save writes changes.
Store otherThan(const Store &stored)
{
    const auto other = [](const QString &text) { return text + u"-2"_s; };
    // Most values are derived from the stored one so that they must differ: flags are flipped,
    // texts get a suffix, numbers grow, and a style becomes 2 if it was 1 and otherwise 1. An
    // unset kvaCost counts as 0 and becomes 1.5. The fixed addresses differ only while the test
    // shop does not hold the same ones, which keysAlike checks. Designated initializers must keep
    // the order in which the fields are declared.
    Store store = stored.copyWith({.addCustomerPin = stored.addCustomerPin + u"7"_s,
                                   .advancedKva = !stored.advancedKva,
                                   .appColor = inverted(stored.appColor),
                                   .bccEmail = u"archiv@anders.example"_s,
                                   .city = other(stored.city),
                                   .customEmailEnable = stored.customEmailEnable + 1,
                                   .email = u"post@anders.example"_s,
                                   .emailSignature = other(stored.emailSignature),
                                   .enableExternalKiosk = !stored.enableExternalKiosk,
                                   .enableMaintenance = !stored.enableMaintenance,
                                   .enableNoCode = !stored.enableNoCode,
                                   .etikettStyle = stored.etikettStyle == 1 ? 2 : 1,
                                   .firstTime = !stored.firstTime,
                                   .forcePin = !stored.forcePin,
                                   .invoiceEmail = other(stored.invoiceEmail),
                                   .invoiceText = other(stored.invoiceText.value_or(QString())),
                                   .jobEmail = other(stored.jobEmail),
                                   .jobOffset = stored.jobOffset + 7,
                                   .kvaCost = stored.kvaCost.value_or(0.0) + 1.5,
                                   .kvaEmail = other(stored.kvaEmail),
                                   .kvaFooter = other(stored.kvaFooter.value_or(QString())),
                                   .kvaStyle = stored.kvaStyle == 1 ? 2 : 1,
                                   .logo = other(stored.logo.value_or(u"logo"_s)),
                                   .pdfLetter = other(stored.pdfLetter.value_or(u"letter"_s)),
                                   .plz = stored.plz + u"1"_s,
                                   .reducedColor = !stored.reducedColor,
                                   .repeatColor = inverted(stored.repeatColor),
                                   .secondaryColor = inverted(stored.secondaryColor),
                                   .showIMEI = !stored.showIMEI,
                                   .showPrices = !stored.showPrices,
                                   .showRepeatTime = !stored.showRepeatTime,
                                   .storeName = other(stored.storeName),
                                   .street = other(stored.street),
                                   .taxNumber = other(stored.taxNumber),
                                   .telephoneNumber = stored.telephoneNumber + u"1"_s,
                                   .url = u"https://anders.example"_s,
                                   .useStoragePlaces = !stored.useStoragePlaces,
                                   .vatFree = !stored.vatFree});
    // The remaining fields are set directly on the copy. An optional list that is unset starts out
    // empty, so it ends with one entry and differs from the unset state too.
    store.checklist = plus(stored.checklist.value_or(QList<ChecklistItem>{}), ChecklistItem{1, 3, u"Akku"_s, u"neu"_s});
    store.storeNotices = plus(stored.storeNotices.value_or(QList<StoreNotice>{}),
                              StoreNotice{{u"Handy"_s}, u"Abholung nur mit Ausweis"_s, true});
    store.extraField << ExtraField{u"job"_s, u"Farbe"_s, std::nullopt, ExtraFieldCategory::text, false, std::nullopt};
    store.customSMTP = CustomSMTP{u"post@anders.example"_s, u"geheim-2"_s, u"mail.anders.example"_s, 2525, false};
    // No row of kPages lists the keys changed from here on. They differ all the same, so that a
    // save which writes one of them by mistake is noticed.
    store.customNames = plus(stored.customNames.value_or(CustomNames{}), qMakePair(u"Gerät"_s, u"Fahrzeug"_s));
    store.lastActiveVersion = other(stored.lastActiveVersion.value_or(u"1.0.0"_s));
    store.lexOrganizationId = other(stored.lexOrganizationId.value_or(u"lex"_s));
    store.userProfilePics << u"worker-2;;;file-2"_s;
    store.customerCount += 1;
    store.supplierCount += 1;
    store.dataMigrated = !store.dataMigrated;
    store.teamID = other(stored.teamID);
    store.storeSpecificDatabase = other(stored.storeSpecificDatabase);
    store.storeNumber += 1;
    return store;
}

// The keys of the document form the two stores share a value in; what the test rests on is that there are none.
QStringList keysAlike(const Store &stored, const Store &other)
{
    // The comparison uses the document form because that is the form in which the test later looks
    // for changes.
    const Json before = StoreEntity::toJson(stored);
    const Json after = StoreEntity::toJson(other);
    QStringList alike;
    for (const auto &[key, value] : after.items()) {
        // A key missing from the stored form counts as null here, so a key that is missing on one
        // side and null on the other is reported as alike.
        if (before.value(key, Json()) == value)
            alike << QString::fromStdString(key);
    }
    // The written form has no repeatColor key, so the loop above cannot see it; the style page
    // does save it, hence the separate comparison.
    if (stored.repeatColor == other.repeatColor)
        alike << u"repeatColor"_s;
    return alike;
}

// Where a save takes a whole store, it is handed one that differs everywhere, so a key written
// beyond the page's own shows up as a change. The keys are those of the stored document and not
// always the field names: coffeeMode holds enableMaintenance and email_signature holds
// emailSignature. A new key on a page needs an entry in its row, in whatever order, since the test
// sorts them.
const QList<PageSaveCase> kPages = {
    {"shopData",
     {u"storeName"_s, u"street"_s, u"plz"_s, u"city"_s, u"telephoneNumber"_s, u"email"_s, u"url"_s, u"taxNumber"_s,
      u"appColor"_s, u"secondaryColor"_s, u"jobOffset"_s, u"FirstTime"_s, u"vatFree"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateStoreData(other)); }},
    {"kiosk",
     {u"addCustomerPin"_s, u"enableExternalKiosk"_s, u"showPrices"_s, u"forcePin"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateKioskMode(other)); }},
    {"extraFields",
     {u"extraField"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateExtraFields(other.extraField)); }},
    {"checklist",
     {u"checklist"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateChecklist(other)); }},
    {"footer",
     {u"storeNotices"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateFooter(other)); }},
    {"maintenance",
     {u"coffeeMode"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateMaintenances(other)); }},
    {"kva",
     {u"kvaFooter"_s, u"kvaCost"_s, u"advancedKva"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateKvaInfo(other)); }},
    {"invoiceText",
     {u"invoiceText"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateInvoiceText(other)); }},
    {"style",
     {u"showRepeatTime"_s, u"showIMEI"_s, u"useStoragePlaces"_s, u"reducedColor"_s, u"etikettStyle"_s, u"kvaStyle"_s,
      u"enableNoCode"_s, u"repeatColor"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateStyles(other)); }},
    {"smtp",
     {u"customSMTP"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateSMTPData(other.customSMTP)); }},
    {"emailTexts",
     {u"jobEmail"_s, u"kvaEmail"_s, u"invoiceEmail"_s, u"email_signature"_s, u"bccEmail"_s, u"customEmailEnable"_s},
     [](AppwriteStoreRepository &stores, const Store &other) { await(stores.updateEmailTemplates(other, {})); }},
    {"letterLogo",
     {u"pdfLetter"_s, u"logo"_s},
     [](AppwriteStoreRepository &stores, const Store &other) {
         // No new file and none removed: the save writes the ids the store names.
         await(stores.updateLetterAndLogo(other, std::nullopt, std::nullopt, false, false));
     }},
    {"numbers",
     {u"customerNumber"_s, u"deliveryNumber"_s, u"jobNumber"_s, u"invoiceNumber"_s},
     [](AppwriteStoreRepository &stores, const Store &) {
         // This page takes its values from the repository's current numbers and not from the
         // differing store. Each is raised by 10, so 101 would be saved as 111 and every one of
         // the four keys changes. The second number is read under vendorNumber, while the document
         // key expected to change is deliveryNumber.
         const StoreNumbers next = await(stores.getNumbers());
         await(stores.updateNumbers(next.value(u"customerNumber"_s) + 10, next.value(u"vendorNumber"_s) + 10,
                                    next.value(u"jobNumber"_s) + 10, next.value(u"invoiceNumber"_s) + 10, true));
     }},
};

// StoreTest brings the shop, the scope and readStore; the parameter interface adds the row to that
// existing fixture. Set-up runs for each row, so one page's save cannot be seen by the next.
class StorePageKeysTest
    : public StoreTest
    , public ::testing::WithParamInterface<PageSaveCase>
{ };

TEST_P(StorePageKeysTest, ASaveChangesExactlyThePagesKeys)
{
    const PageSaveCase &row = GetParam();
    AppwriteStoreRepository stores(scope());
    // An assertion, so that a shop the repository cannot find ends the test here and is not
    // reported as a save that changed nothing.
    ASSERT_TRUE(await(stores.getCurrentStore()).has_value());
    // The raw document is kept beside the parsed store, because the final comparison must see the
    // keys as the backend holds them, without the defaults that parsing fills in.
    const Json before = readStore();
    const Store stored = StoreEntity::fromJson(before);
    const Store other = otherThan(stored);
    // Guards the test itself: a key with equal values on both sides could be written by the wrong
    // page without any visible change. The assertion stops before the save, and its message names
    // the keys concerned.
    ASSERT_EQ(keysAlike(stored, other), QStringList());

    row.save(stores, other);

    // changedKeys returns its list sorted, so the row's keys are sorted in a copy before the two
    // are compared. The equality fails for a missing key as well as for one too many.
    QStringList expected = row.keys;
    expected.sort();
    EXPECT_EQ(changedKeys(before, readStore()), expected);
}

// The last argument replaces GoogleTest's running index by the row's name, which gives tests such
// as Pages/StorePageKeysTest.ASaveChangesExactlyThePagesKeys/kiosk.
INSTANTIATE_TEST_SUITE_P(Pages, StorePageKeysTest, ::testing::ValuesIn(kPages),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace corvalind
