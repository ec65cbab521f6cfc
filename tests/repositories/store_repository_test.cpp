/*
 * Exercises the store repository against a test server: a test writes the store document, bucket
 * files or sample records through fixture helpers, calls the repository, and checks what comes
 * back and what was left in the document, the buckets and the cache. Two things outlive a single
 * repository object and link the steps: the scope, which holds the database and store ids, and the
 * cache, which holds the logo, letter paper, templates and profile pictures. So many tests build a
 * throwaway repository per call, and order matters wherever a cached value or a scope id could
 * hide a missing load. Parameterised suites cover unreadable documents, file changes and number
 * checks.
 */
#include "store_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "core/logger.h"
#include "repositories/common/failures.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/entities/store_entity.h"
#include "repositories/store_repository/models/numbers_error.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QSignalSpy>

namespace corvalind {
namespace {

using testing::await;
using testing::StoreTest;
using testing::waitUntil;

// Tests are spread over several suites: each suite has a server of its own, which keeps every one small.
class StoreFilesTest : public StoreTest
{ };
class StoreSettingsTest : public StoreTest
{ };
class StoreFormsTest : public StoreTest
{ };

// ---- loading the shop -------------------------------------------------------------------------------------

TEST_F(StoreTest, GetCurrentStoreLoadsTheTeamsShopAndSetsBothIds)
{
    // Emptying the scope first means the ids checked at the end can only have been set by the load
    // itself.
    scope()->clearStore();
    const std::optional<Store> store = await(AppwriteStoreRepository(scope()).getCurrentStore());
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->id, shop().storeId);
    EXPECT_EQ(store->teamID, shop().teamId);
    EXPECT_EQ(scope()->databaseId(), shop().databaseId);
    EXPECT_EQ(scope()->storeId(), shop().storeId);
}

// Covers two ways of having no shop: an account in no team, and a team for which no store document
// exists. Both must come back as an empty optional rather than an exception, and neither may leave
// a store id in the scope.
TEST_F(StoreTest, GetCurrentStoreGivesNoneForAnAccountWithoutTeamOrShop)
{
    const QString email = QStringLiteral("ohne-laden@werkstatt.example");
    createAccount(email, QStringLiteral("Ohne Laden"));
    std::unique_ptr<appwrite::Client> device = signedInClient(email, testing::kStaffPassword);
    const std::shared_ptr<StoreScope> deviceScope = scopeOf(*device);
    deviceScope->clearStore();
    EXPECT_FALSE(await(AppwriteStoreRepository(deviceScope).getCurrentStore()).has_value());
    EXPECT_TRUE(deviceScope->storeId().isEmpty());
    // A team whose shop has no store document.
    const QString member = QStringLiteral("leeres-team@werkstatt.example");
    createAccount(member, QStringLiteral("Leeres Team"), createTeam(QStringLiteral("Leer")));
    std::unique_ptr<appwrite::Client> other = signedInClient(member, testing::kStaffPassword);
    const std::shared_ptr<StoreScope> otherScope = scopeOf(*other);
    otherScope->clearStore();
    EXPECT_FALSE(await(AppwriteStoreRepository(otherScope).getCurrentStore()).has_value());
    EXPECT_TRUE(otherScope->storeId().isEmpty());
}

TEST_F(StoreTest, MissingKeysReadAsTheirDefaults)
{
    // Absence comes in three spellings here: a JSON null, an empty string, and the text "null" in
    // customSMTP, whose value is itself JSON kept in a string. An empty jobEmail counts as unset
    // and gives the default text, while kvaCost stays empty instead of becoming 0, so a fee never
    // set can be told from a free estimate.
    writeStore({{"kvaCost", nullptr},
                {"jobEmail", ""},
                {"showRepeatTime", nullptr},
                {"customSMTP", "null"},
                {"email_signature", nullptr},
                {"etikettStyle", nullptr}});
    const std::optional<Store> store = await(AppwriteStoreRepository(scope()).getCurrentStore());
    ASSERT_TRUE(store.has_value());
    EXPECT_FALSE(store->kvaCost.has_value()) << "no estimate fee the shop never set";
    EXPECT_EQ(store->jobEmail, StoreEntity::defaultJobEmail());
    EXPECT_TRUE(store->showRepeatTime);
    EXPECT_FALSE(store->customSMTP.has_value());
    EXPECT_EQ(store->etikettStyle, 1);
    // The default signature is built with the store's own name, so only its beginning is compared;
    // whatever follows the name is left open.
    EXPECT_TRUE(store->emailSignature.startsWith(QStringLiteral("Mit freundlichen Grüßen\nIhr ") + store->storeName));
}

struct UnreadableCase
{
    const char *name;
    // Must be valid JSON itself, since the test parses it before writing; the damage sits inside
    // the values.
    const char *data; // keys written into the store document
};

class UnreadableStoreTest
    : public StoreTest
    , public ::testing::WithParamInterface<UnreadableCase>
{ };

// One unreadable value makes the whole store unreadable: the load gives none and lets no exception
// through. This differs from a missing key, which is replaced by its default and leaves the rest
// usable.
TEST_P(UnreadableStoreTest, AStoreThatCannotBeReadGivesNone)
{
    // Straight into the store: the server refuses some of these (mail server settings that are no JSON) itself.
    server().writeStoreKeys(shop(), Json::parse(GetParam().data));
    EXPECT_FALSE(await(AppwriteStoreRepository(scope()).getCurrentStore()).has_value());
}

// Three of the cases fail one level down, in strings that hold JSON of their own. "{kaputt" is a
// fine outer string but does not parse as mail settings, and "[1,2]" does parse but is a list
// where customNames needs a map. The case names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Documents, UnreadableStoreTest,
                         ::testing::Values(UnreadableCase{"colourNoColour", R"({"appColor":"blau"})"},
                                           UnreadableCase{"smtpNoJson", R"({"customSMTP":"{kaputt"})"},
                                           UnreadableCase{"checklistNoJson", R"({"checklist":["kein json"]})"},
                                           UnreadableCase{"namesNoMap", R"({"customNames":"[1,2]"})"}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(StoreTest, TheStoreStreamFollowsTheDocument)
{
    // The order is fixed: open the stream, attach the spy, wait, then write. A change made before
    // the subscription is up could pass unseen, and the wait for the signal would then run out.
    AppwriteStoreRepository stores(scope());
    StoreStream *stream = stores.store();
    QSignalSpy changed(stream, &StoreStream::changed);
    // Give the subscription time to reach the server before the change.
    waitUntil([] { return false; }, 300);
    writeStore({{"storeName", "Neuer Name"}});
    // At least one signal is enough; the number is not pinned down, since one write may be
    // reported more than once.
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    ASSERT_TRUE(stream->latest().has_value());
    EXPECT_EQ(stream->latest()->storeName, QStringLiteral("Neuer Name"));
    EXPECT_EQ(stream->channels(), QStringList{store_ids::storeDocumentChannel(shop().storeId)});
    // The stream pointer is still used after this call: cancelling closes the stream but must
    // leave the object alive, at least as long as the repository.
    stores.cancelSubscription();
    EXPECT_TRUE(stream->isClosed());
}

} // namespace
} // namespace corvalind

namespace corvalind {
namespace {

using testing::await;
using testing::pdfBytes;
using testing::pngBytes;
using testing::StoreTest;

// The loaded store; a load that gives none fails the test with an exception.
Store loaded(AppwriteStoreRepository &stores)
{
    std::optional<Store> store = await(stores.getCurrentStore());
    // Throws instead of using ASSERT_TRUE because the fatal gtest macros return without a value
    // and so compile only in functions returning void.
    if (!store)
        throw std::runtime_error("the store could not be loaded");
    return *store;
}

// ---- files ----------------------------------------------------------------------------------------------------

TEST_F(StoreFilesTest, TheLogoIsCachedAndFetchedAgainOnlyWhenItChanges)
{
    // The two colours give different bytes, so a comparison shows which of the two files the cache
    // holds.
    const QByteArray red = pngBytes(Qt::red);
    const QString first = storeFile(store_ids::logoBucket(), QStringLiteral("logo_1"), red);
    writeStore({{"logo", first.toStdString()}});
    AppwriteStoreRepository stores(scope());
    ASSERT_TRUE(await(stores.getCurrentStore()).has_value());
    EXPECT_EQ(cache().get<QString>(cache_keys::logoId), first);
    EXPECT_EQ(cache().get<QByteArray>(cache_keys::logoBytes), red);
    EXPECT_EQ(cache().get<QString>(cache_keys::logoMime), QStringLiteral("png"));
    // A missing path becomes an empty string, which then fails the check on the file name instead
    // of dereferencing an empty optional.
    const QString path = cache().get<QString>(cache_keys::logoPath).value_or(QString());
    ASSERT_TRUE(path.endsWith(QStringLiteral("logo.png"))) << path.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), red);

    // With the same id nothing is fetched: a file gone from the bucket is not even noticed.
    await(appwrite::Storage(client()).deleteFile(store_ids::logoBucket(), first));
    ASSERT_TRUE(await(stores.getCurrentStore()).has_value());
    EXPECT_EQ(cache().get<QByteArray>(cache_keys::logoBytes), red);

    // The new picture is stored under a new id, and it is the changed id in the document that
    // makes the next load fetch. Content changed under the old id would go unnoticed, as the step
    // before shows.
    const QByteArray blue = pngBytes(Qt::blue);
    const QString second = storeFile(store_ids::logoBucket(), QStringLiteral("logo_2"), blue);
    writeStore({{"logo", second.toStdString()}});
    ASSERT_TRUE(await(stores.getCurrentStore()).has_value());
    EXPECT_EQ(cache().get<QString>(cache_keys::logoId), second);
    EXPECT_EQ(cache().get<QByteArray>(cache_keys::logoBytes), blue);
}

// No id and an empty id both mean that the shop has no letter paper and give an empty optional. An
// id that names no file is an error instead and throws NotFoundError, so callers can tell "none
// set" from "set but lost".
TEST_F(StoreFilesTest, LetterPaperIsReadOncePerFile)
{
    AppwriteStoreRepository stores(scope());
    EXPECT_EQ(await(stores.getLetterPaper(std::nullopt)), std::nullopt);
    EXPECT_EQ(await(stores.getLetterPaper(QString())), std::nullopt);
    const QByteArray paper = pdfBytes(QStringLiteral("Briefpapier"));
    const QString id = storeFile(store_ids::letterPaperBucket(), QStringLiteral("letterPaper_1"), paper);
    EXPECT_EQ(await(stores.getLetterPaper(id)), paper);
    await(appwrite::Storage(client()).deleteFile(store_ids::letterPaperBucket(), id));
    EXPECT_EQ(await(stores.getLetterPaper(id)), paper) << "the second read must come from the cache";
    EXPECT_THROW(await(stores.getLetterPaper(QStringLiteral("gibtesnicht"))), NotFoundError);
}

// The first four flags become the arguments of updateLetterAndLogo: a new file is passed as an
// optional holding bytes, a removal as a plain bool. No listed case asks for a new file and a
// removal of the same kind together, so nothing here settles which would win.
struct FilesCase
{
    const char *name;
    bool newLetter;
    bool newLogo;
    bool removeLogo;
    bool removePdf;
    // Not an argument of the update but a step of the preparation: the old logo is deleted from
    // the bucket while the store document still names it.
    bool logoAlreadyGone;
};

class LetterAndLogoTest
    : public StoreTest
    , public ::testing::WithParamInterface<FilesCase>
{ };

TEST_P(LetterAndLogoTest, ReplacesAndRemovesTheFilesAndWritesBothIds)
{
    const FilesCase &c = GetParam();
    const QString oldLogo = storeFile(store_ids::logoBucket(), QStringLiteral("logo_alt"), pngBytes(Qt::red));
    const QString oldLetter = storeFile(store_ids::letterPaperBucket(), QStringLiteral("letter_alt"),
                                        pdfBytes(QStringLiteral("alt")));
    writeStore({{"logo", oldLogo.toStdString()}, {"pdfLetter", oldLetter.toStdString()}});
    // Loaded before the logo may be deleted, so the store handed to the update still carries the
    // old id, as on a device that has not heard of the loss.
    const std::optional<Store> store = await(AppwriteStoreRepository(scope()).getCurrentStore());
    ASSERT_TRUE(store.has_value());
    // The update then has to remove a file that no longer exists. It must get past that and still
    // clear the id, or the document would keep pointing at nothing.
    if (c.logoAlreadyGone)
        await(appwrite::Storage(client()).deleteFile(store_ids::logoBucket(), oldLogo));
    const QByteArray newLogo = pngBytes(Qt::green);
    const QByteArray newLetter = pdfBytes(QStringLiteral("neu"));

    await(AppwriteStoreRepository(scope()).updateLetterAndLogo(
        *store, c.newLetter ? std::optional(newLetter) : std::nullopt,
        c.newLogo ? std::optional(newLogo) : std::nullopt, c.removeLogo, c.removePdf));

    const Json stored = readStore();
    const QString logo = jsonString(stored, "logo");
    const QString letter = jsonString(stored, "pdfLetter");
    const bool logoReplaced = c.newLogo || c.removeLogo;
    const bool letterReplaced = c.newLetter || c.removePdf;
    // The old logo survives only if it was neither replaced, removed nor gone beforehand. For
    // "nothing" this is !false && !false, so it must exist; for "removeGoneLogo" removeLogo makes
    // logoReplaced true, so it must not.
    EXPECT_EQ(fileExists(store_ids::logoBucket(), oldLogo), !logoReplaced && !c.logoAlreadyGone);
    EXPECT_EQ(fileExists(store_ids::letterPaperBucket(), oldLetter), !letterReplaced);
    // Three outcomes: an untouched logo keeps its id, a new one is checked by downloading whatever
    // id the document now names, and a removed one leaves the id empty. The letter paper below
    // follows the same pattern.
    if (!logoReplaced)
        EXPECT_EQ(logo, oldLogo);
    else if (c.newLogo)
        EXPECT_EQ(await(appwrite::Storage(client()).download(store_ids::logoBucket(), logo)), newLogo);
    else
        EXPECT_TRUE(logo.isEmpty());
    if (!letterReplaced)
        EXPECT_EQ(letter, oldLetter);
    else if (c.newLetter)
        EXPECT_EQ(await(appwrite::Storage(client()).download(store_ids::letterPaperBucket(), letter)), newLetter);
    else
        EXPECT_TRUE(letter.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Changes, LetterAndLogoTest,
                         ::testing::Values(FilesCase{"nothing", false, false, false, false, false},
                                           FilesCase{"newLogo", false, true, false, false, false},
                                           FilesCase{"newLetter", true, false, false, false, false},
                                           FilesCase{"removeBoth", false, false, true, true, false},
                                           FilesCase{"removeGoneLogo", false, false, true, false, true}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// ---- numbers --------------------------------------------------------------------------------------------------

TEST_F(StoreSettingsTest, NextNumbersFollowTheCountersAndTheirDefaults)
{
    // A counter holds the last number given out, and the next number is one more: 120044 gives
    // 120045. The null customerNumber makes the lookup fall back to the default counter, to which
    // one is added just the same.
    writeStore({{"customerNumber", nullptr}, {"jobNumber", 120044}});
    const StoreNumbers numbers = await(AppwriteStoreRepository(scope()).getNumbers());
    EXPECT_EQ(numbers.value(QStringLiteral("customerNumber")), numberCounterDefault(NumberCounter::customer) + 1);
    EXPECT_EQ(numbers.value(QStringLiteral("jobNumber")), 120045);
    // The key differs between the two sides: what getNumbers calls vendorNumber is kept in the
    // store document as deliveryNumber.
    EXPECT_EQ(numbers.value(QStringLiteral("vendorNumber")), readStore()["deliveryNumber"].get<qint64>() + 1);
    EXPECT_EQ(numbers.value(QStringLiteral("invoiceNumber")), readStore()["invoiceNumber"].get<qint64>() + 1);
}

struct NumbersCase
{
    const char *name;
    // These are the next numbers to hand out, not counter values; the document stores each of them
    // less one.
    qint64 customer, supplier, job, invoice;
    bool force;
    // Each error holds the label, the lowest number that would be accepted, and the number asked
    // for. With 100000 as the highest job, asking for 99999 gives 100001 and 99999.
    QList<NumberError> expected; // empty: written
};

class UpdateNumbersTest
    : public StoreTest
    , public ::testing::WithParamInterface<NumbersCase>
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        appwrite::Databases databases(client());
        const auto add = [&](const QString &collection, const Json &data) {
            await(databases.createDocument(shop().databaseId, collection, QStringLiteral("unique()"), data));
        };
        // Customers and suppliers share one collection and are told apart by category. The
        // supplier 70005 must not count as a customer, or the next customer number would have to
        // be 70006 instead of 23012.
        add(store_ids::customers(), {{"number", "23009"}, {"category", "Firma"}});
        add(store_ids::customers(), {{"number", "23010"}, {"category", "Kunde"}});
        // The highest customer came from an import without a category column: a customer all the same.
        add(store_ids::customers(), {{"number", "23011"}});
        add(store_ids::customers(), {{"number", "70005"}, {"category", "Lieferant"}});
        // As text "99999" sorts above "100000"; the highest job number is still 100000.
        add(store_ids::jobs(), {{"number", "99999"}});
        add(store_ids::jobs(), {{"number", "100000"}});
        add(store_ids::invoices(), {{"number", "1200003"}});
    }
};

TEST_P(UpdateNumbersTest, RefusesNumbersInUseUnlessForced)
{
    const NumbersCase &c = GetParam();
    const Json before = readStore();
    // Stays empty unless a NumbersError is caught, so "not refused" differs from "refused with an
    // empty list". Any other exception leaves the test and fails it.
    std::optional<QList<NumberError>> errors;
    try {
        await(AppwriteStoreRepository(scope()).updateNumbers(c.customer, c.supplier, c.job, c.invoice, c.force));
    } catch (const NumbersError &error) {
        errors = error.errors();
    }
    const Json after = readStore();
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(errors.has_value());
        // The document takes the number before the one asked for, so that adding one hands out
        // exactly that number: 23012 is stored as 23011. The forced case stores 23010 although
        // customer 23011 exists.
        EXPECT_EQ(after["customerNumber"], c.customer - 1);
        EXPECT_EQ(after["deliveryNumber"], c.supplier - 1);
        EXPECT_EQ(after["jobNumber"], c.job - 1);
        EXPECT_EQ(after["invoiceNumber"], c.invoice - 1);
    } else {
        // Lists are compared with their order, so errors must come as customer, supplier, job,
        // invoice. Refusal is all or nothing: in "jobInUse" three of the numbers are free, yet
        // none of the four counters may move.
        EXPECT_EQ(errors, c.expected);
        for (const char *key : {"customerNumber", "deliveryNumber", "jobNumber", "invoiceNumber"})
            EXPECT_EQ(after[key], before[key]) << key;
    }
}

// "free" asks for exactly one above each highest number in use, the lowest values that pass.
// "jobInUse" lowers just the job number by one, to the highest in use. The forced case repeats the
// values of "allInUse", so only the flag explains the different result.
INSTANTIATE_TEST_SUITE_P(
    Ranges, UpdateNumbersTest,
    ::testing::Values(
        NumbersCase{"free", 23012, 70006, 100001, 1200004, false, {}},
        NumbersCase{
            "jobInUse", 23012, 70006, 100000, 1200004, false, {{QStringLiteral("Auftragsnummer"), 100001, 100000}}},
        NumbersCase{"allInUse",
                    23011,
                    70005,
                    99999,
                    1200003,
                    false,
                    {{QStringLiteral("Kundennummer"), 23012, 23011},
                     {QStringLiteral("Lieferantennummer"), 70006, 70005},
                     {QStringLiteral("Auftragsnummer"), 100001, 99999},
                     {QStringLiteral("Rechnungsnummer"), 1200004, 1200003}}},
        NumbersCase{"allInUseForced", 23011, 70005, 99999, 1200003, true, {}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// ---- e-mail templates -----------------------------------------------------------------------------------------

TEST_F(StoreSettingsTest, SavingTemplatesCreatesTheMissingDocumentsAndWritesTheTexts)
{
    AppwriteStoreRepository stores(scope());
    Store store = loaded(stores);
    // The load puts an empty list into the cache when there are no templates; an absent entry
    // would not compare equal here.
    ASSERT_EQ(cache().get<QList<EmailTemplate>>(cache_keys::emailTemplates), QList<EmailTemplate>{});
    // The empty bccEmail is written as null, not as an empty string, which the check on the
    // document below relies on.
    store = store.copyWith(
        {.bccEmail = QString(), .customEmailEnable = 6, .jobEmail = QStringLiteral("Hallo {vorname}")});
    const QList<EmailTemplate> templates = {
        {EmailCategory::kva, QStringLiteral("Ihr KVA"), QStringLiteral("<p>Bitte prüfen</p>")},
        {EmailCategory::thirdPartyKva, QStringLiteral("Fremd-KVA"), QStringLiteral("<p>Extern</p>")}};
    await(stores.updateEmailTemplates(store, templates));
    // Saving again updates the documents that now exist.
    QList<EmailTemplate> changed = templates;
    changed[0].subject = QStringLiteral("Ihr Kostenvoranschlag");
    await(stores.updateEmailTemplates(store, changed));

    appwrite::Databases databases(client());
    const appwrite::DocumentList stored = await(
        databases.listDocuments(shop().databaseId, store_ids::emailTemplates()));
    QList<EmailTemplate> read;
    for (const Json &document : stored.documents)
        read << EmailTemplate::fromJson(document);
    // Comparing the whole list also proves that the second save reused the documents: had it
    // created new ones, four would be read instead of two.
    EXPECT_EQ(read, changed);
    EXPECT_EQ(cache().get<QList<EmailTemplate>>(cache_keys::emailTemplates), changed);
    const Json after = readStore();
    EXPECT_EQ(after["jobEmail"], "Hallo {vorname}");
    EXPECT_TRUE(after["bccEmail"].is_null());
    EXPECT_EQ(after["customEmailEnable"], 6);

    // A fresh start reads the templates into the cache once.
    cache().clearForTests();
    ASSERT_TRUE(await(stores.getCurrentStore()).has_value());
    EXPECT_EQ(cache().get<QList<EmailTemplate>>(cache_keys::emailTemplates), changed);
}

TEST_F(StoreSettingsTest, SettingsSlicesWriteOnlyTheirKeys)
{
    AppwriteStoreRepository stores(scope());
    const Store store = loaded(stores);
    const Json before = readStore();
    // storeName is changed on purpose although none of the calls below is responsible for it. An
    // update that wrote the whole store would carry "Anders" into the document and be caught by
    // the last checks.
    const Store changed = store.copyWith({.addCustomerPin = QStringLiteral("9876"),
                                          .forcePin = true,
                                          .kvaCost = 35.0,
                                          .repeatColor = QColor(Qt::red),
                                          .storeName = QStringLiteral("Anders")});
    await(stores.updateKioskMode(changed));
    await(stores.updateKvaInfo(changed));
    await(stores.updateStyles(changed));
    // The mail settings are passed on their own rather than taken from the store. Passing an empty
    // optional, as at the end of the test, removes them.
    await(stores.updateSMTPData(
        CustomSMTP{QStringLiteral("post"), QStringLiteral("geheim"), QStringLiteral("smtp.example"), 587, true}));
    await(stores.checkoutVersion(QStringLiteral("2.9.2")));
    const Store reread = loaded(stores);
    EXPECT_EQ(reread.addCustomerPin, QStringLiteral("9876"));
    EXPECT_TRUE(reread.forcePin);
    EXPECT_EQ(reread.kvaCost, std::optional(35.0));
    EXPECT_EQ(reread.repeatColor, QColor(Qt::red));
    EXPECT_EQ(reread.customSMTP->host, QStringLiteral("smtp.example"));
    EXPECT_EQ(reread.lastActiveVersion, QStringLiteral("2.9.2"));
    EXPECT_EQ(reread.storeName, store.storeName) << "the name belongs to another slice";
    EXPECT_EQ(readStore()["storeName"], before["storeName"]);
    await(stores.updateSMTPData(std::nullopt));
    EXPECT_FALSE(loaded(stores).customSMTP.has_value());
}

TEST_F(StoreSettingsTest, ThePublishedVersionIsReadAndItsAbsenceIsNoFailure)
{
    const std::optional<AvailableVersion> version = await(AppwriteStoreRepository(scope()).getMostCurrentVersion());
    ASSERT_TRUE(version.has_value());
    EXPECT_FALSE(version->version.isEmpty());
    appwrite::ClientSettings settings;
    // Points at a loopback port where nothing is expected to listen, so the connection fails. The
    // repository must turn that into an empty optional, since not knowing the newest version
    // should not stop a caller.
    settings.endpoint = QStringLiteral("http://127.0.0.1:1/v1");
    settings.projectId = server().projectId();
    appwrite::Client offline(settings);
    EXPECT_EQ(await(AppwriteStoreRepository(scopeOf(offline)).getMostCurrentVersion()), std::nullopt);
}

TEST_F(StoreSettingsTest, StoragePlacesMayBeSwitchedOffOnlyWhenEmpty)
{
    AppwriteStoreRepository stores(scope());
    appwrite::Databases databases(client());
    const auto place = [&](const Json &data) {
        await(
            databases.createDocument(shop().databaseId, store_ids::storagePlaces(), QStringLiteral("unique()"), data));
    };
    // A place is free when both jobID and connectedJob are empty. The answer is empty if switching
    // off is allowed, and otherwise the name of an occupied place: "Fach 1" is free and gives
    // none, then "Fach 2" with job j1 is returned.
    place({{"name", "Fach 1"}, {"jobID", ""}, {"connectedJob", ""}});
    EXPECT_EQ(await(stores.allowDisableStoragePlaces()), std::nullopt);
    place({{"name", "Fach 2"}, {"jobID", "j1"}, {"connectedJob", "120001"}});
    EXPECT_EQ(await(stores.allowDisableStoragePlaces()), QStringLiteral("Fach 2"));
}

} // namespace
} // namespace corvalind

namespace corvalind {
namespace {

using testing::await;
using testing::pngBytes;
using testing::StoreTest;

TEST_F(StoreFormsTest, TheFullFormGoesThroughTheBackendUnchangedAndTheBackupFormKeepsNoSecrets)
{
    AppwriteStoreRepository stores(scope());
    const Store store = loaded(stores);
    Store changed = store.copyWith(
        {.city = QStringLiteral("Köln"),
         .kvaCost = 30.0,
         .logo = QString(),
         .storeNotices = QList<StoreNotice>{{{QStringLiteral("Handy")}, QStringLiteral("Hinweis"), false}}});
    changed.customSMTP = CustomSMTP{QStringLiteral("post"), QStringLiteral("geheim"), QStringLiteral("smtp.example"),
                                    465, true};
    changed.customNames = CustomNames{{QStringLiteral("Gerät"), QStringLiteral("Fahrzeug")}};
    // Without its second argument toJson gives the full form that is written to the server; with
    // true, as further down, it gives the backup form.
    Json full = StoreEntity::toJson(changed);
    // Staff may not move a shop to another team, database or number.
    for (const char *key : {"teamID", "storeSpecificDatabase", "storeNumber"})
        full.erase(key);
    writeStore(full);
    Store reread = loaded(stores);
    // The write itself moves updatedAt, so the new value is copied over before the two stores are
    // compared field by field.
    changed.updatedAt = reread.updatedAt;
    // All but the mail server's password, which stays on the server: the store says only that one is set.
    changed.customSMTP->password.clear();
    changed.customSMTP->passwordSet = true;
    EXPECT_EQ(reread, changed);

    // The backup form treats two groups differently: keys that tie the data to this shop or its
    // files are dropped altogether, while the PIN and the mail password stay as keys with empty
    // values. Harmless settings such as the mail host are kept.
    const Json backup = StoreEntity::toJson(reread, true);
    for (const char *key : {"FirstTime", "teamID", "storeSpecificDatabase", "logo", "pdfLetter", "storeNumber"})
        EXPECT_FALSE(backup.contains(key)) << key;
    EXPECT_EQ(backup["addCustomerPin"], "");
    EXPECT_EQ(backup["customSMTP"]["password"], "");
    EXPECT_EQ(backup["customSMTP"]["host"], "smtp.example");
}

TEST_F(StoreFormsTest, ProfilePicturesOfTheStoreAreLoadedIntoTheCache)
{
    const QByteArray anna = pngBytes(Qt::red);
    const QString annaFile = storeFile(store_ids::profilePictureBucket(), QStringLiteral("profile_picture_anna"), anna);
    AppwriteStoreRepository stores(scope());
    Store store = loaded(stores);
    // An entry is the worker's id and the file id joined by ";;;". The second one names a file
    // that was never stored, so loading it fails and only anna ends up in the cache.
    store.userProfilePics = {QStringLiteral("anna;;;") + annaFile, QStringLiteral("ben;;;verloren")};
    await(stores.loadProfilePics(store));
    // From here on this variable hides the helper function of the same name, which can no longer
    // be called by its plain name in this test.
    const ProfilePictures loaded =
        cache().get<ProfilePictures>(cache_keys::profilePictures).value_or(ProfilePictures{});
    EXPECT_EQ(loaded, (ProfilePictures{{QStringLiteral("anna"), anna}})) << "a picture that cannot be read is left out";

    // Malformed entries (no separator, no worker, no file) cost only themselves, and each is logged.
    const QStringList malformed = {QStringLiteral("kaputt"), QStringLiteral(";;;") + annaFile,
                                   QStringLiteral("carla;;;")};
    // The good entry stands between malformed ones, so it is loaded only if the loop carries on
    // after a bad entry.
    store.userProfilePics = QStringList{malformed[0], QStringLiteral("anna;;;") + annaFile, malformed[1], malformed[2]};
    // Emptied so that anna's picture has to be loaded again and cannot be left over from the first
    // call.
    cache().put(cache_keys::profilePictures, ProfilePictures{});
    await(stores.loadProfilePics(store));
    EXPECT_EQ(cache().get<ProfilePictures>(cache_keys::profilePictures),
              (ProfilePictures{{QStringLiteral("anna"), anna}}));
    // Log lines may still be waiting to be written, so they are flushed before the file is read.
    logger().flush();
    QFile log(Logger::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    // The trailing newline makes the entry match in full up to the end of its line, so a cut-off
    // or extended entry would not pass.
    for (const QString &entry : malformed)
        EXPECT_TRUE(written.contains(QStringLiteral("Profilbildern: ") + entry + QLatin1Char('\n')))
            << entry.toStdString();
}

TEST_F(StoreFormsTest, AStoreReadByIdSetsTheIdsAndAlwaysFetchesTheLogo)
{
    const QByteArray logo = pngBytes(Qt::green);
    const QString logoId = storeFile(store_ids::logoBucket(), QStringLiteral("logo_x"), logo);
    writeStore({{"logo", logoId.toStdString()}});
    scope()->clearStore();
    // The cache is primed with the right id but wrong bytes. getCurrentStore would trust the
    // matching id and keep them; getStoreById must fetch regardless, so the bytes have to be those
    // of the real logo afterwards.
    cache().put(cache_keys::logoId, logoId);
    cache().put(cache_keys::logoBytes, QByteArrayLiteral("alt"));
    const Store store = await(AppwriteStoreRepository(scope()).getStoreById(shop().storeId));
    EXPECT_EQ(store.id, shop().storeId);
    EXPECT_EQ(scope()->databaseId(), shop().databaseId);
    EXPECT_EQ(scope()->storeId(), shop().storeId);
    EXPECT_EQ(cache().get<QByteArray>(cache_keys::logoBytes), logo);
    // Unlike getCurrentStore, which returns an empty optional when there is no shop, a lookup by
    // an unknown id throws.
    EXPECT_THROW(await(AppwriteStoreRepository(scope()).getStoreById(QStringLiteral("gibtesnicht"))), NotFoundError);
}

} // namespace
} // namespace corvalind
