/*
 * Imports CSV files through the wizard's bloc, or through its page, into a shop that already holds
 * records, and checks that the file is written once and that what it does not name survives. The
 * cases are rows of one table: arrange fills the shop, run picks the file and starts the upload in
 * the way the case asks for, then the closing message and the stored records are compared. The
 * fixture carries importBloc, askedQuestion and buttonOffWhileBusy from run to check, so check
 * makes sense only after run.
 */
#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "core/utils/csv_reader.h"
#include "corvalind/backend_ids.h"
#include "features/csv_import/screens/csv_import_screen.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

namespace collection = backend_ids::collection;
using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;
using namespace std::chrono_literals;

// How the user starts the import: once, once more after it succeeded, or twice on the button while it runs.
enum class Press { once, againAfterSuccess, buttonTwice, questionOnScreen };

// Declared ahead because the two types need each other: OnceCase has function pointers that take
// the fixture, and the fixture is parameterised over OnceCase.
class CsvImportOnceTest;

// Counts the separators of the first line and adds one, which gives 7 for kPhoneHeader. A
// semicolon inside quotes would be counted as well, so the headers here do without.
qsizetype headerColumns(const QByteArray &file) { return file.left(file.indexOf('\n')).count(';') + 1; }

// A file imported through the wizard into a shop that holds records already. `arrange` stores what the file
// meets, `check` reads back what the server keeps afterwards.
struct OnceCase
{
    const char *what;
    const char *category;
    const char *collection;
    // A pointer to the function and not its result, so the attributes are built when the case runs
    // and not while the table is being initialised.
    QList<CsvImportAttribute> (*attributes)();
    void (*arrange)(CsvImportOnceTest &);
    QByteArray file;
    bool wipe;
    Press press;
    QString message; // the wizard's message at the end
    void (*check)(CsvImportOnceTest &);
};

// GoogleTest finds this by argument lookup and prints the description of a failing case in place
// of the raw bytes of the struct.
void PrintTo(const OnceCase &c, std::ostream *out) { *out << c.what; }

// The helpers are public, and scope and server are made public too, because the arrange and check
// functions of the table are free functions and lambdas outside the class.
class CsvImportOnceTest
    : public CatalogueTest
    , public ::testing::WithParamInterface<OnceCase>
{
public:
    using CatalogueTest::scope;
    using CatalogueTest::server;

    void TearDown() override
    {
        // Null when a test ended before run had built it. Closing comes before the base teardown,
        // so the bloc is finished while the server is still there.
        if (importBloc)
            importBloc->close();
        CatalogueTest::TearDown();
    }

    AppwriteFileHandlingRepository files()
    {
        return AppwriteFileHandlingRepository(scope(), AppwriteFileHandlingRepository::Polling{20ms, 500});
    }

    // Stores records the way an earlier import did.
    void imported(const char *category, const char *collectionId, const QList<CsvImportAttribute> &attributes,
                  const QByteArray &bytes)
    {
        // Goes straight to the repository and past the wizard. The await returns after the upload,
        // so the next step of an arrange function can rely on the records.
        const CsvTable table = readCsv(bytes);
        await(files().uploadCsvFile(QString::fromLatin1(category), QString::fromLatin1(collectionId), attributes,
                                    table.header, table.rows, false, QString()));
    }

    // Returns the raw documents, so a check can look at fields as the server keeps them. No order
    // is requested, which is why the callers sort the result or key it by name.
    std::vector<Json> stored(const char *collectionId)
    {
        appwrite::Databases databases(client());
        return await(databases.listDocuments(shop().databaseId, QString::fromLatin1(collectionId), {})).documents;
    }

    // The stored prices of the device "f12", by fault name: {private, business, enabled}.
    std::map<QString, ErrorPrice> phonePrices()
    {
        // Prices refer to a fault by id while the cases speak of names, so the id-to-name map is
        // built first. Prices are keyed by fault name alone, so this suits a shop with one priced
        // device.
        AppwriteErrorRepository faults(scope());
        std::map<QString, QString> names;
        for (const Error &fault : await(faults.listAllErrorsLocal()))
            names[fault.id] = fault.name;
        AppwriteDeviceRepository devices(scope());
        std::map<QString, ErrorPrice> prices;
        for (const Device &device : await(devices.listAllDevices())) {
            for (const ErrorPrice &price : device.errorPrices.value_or(QList<ErrorPrice>()))
                prices[names[price.error]] = price;
        }
        return prices;
    }

    // The stored customers' last names and categories, sorted.
    QStringList customers()
    {
        QStringList found;
        for (const Json &customer : stored(collection::kCustomersAndSuppliers))
            found << jsonString(customer, "lastName") + u'/' + jsonString(customer, "category");
        // Makes the comparison independent of the server's order. QString compares by code unit,
        // so "Neu/Privat" comes before "Neuer/Privat", as "/" is smaller than "e".
        found.sort();
        return found;
    }

    // An ASSERT that fails in here or in a helper leaves only that function. The test body then
    // still compares the message and runs the check.
    void run(const OnceCase &c)
    {
        // The category is a plain char pointer, so it is compared through string_view, by its
        // characters and not its address. The column count limits the attributes to the header: 7
        // for a full phone file, 6 for one without "Akku".
        importBloc = std::make_shared<CsvImportBloc>(
            CsvImportRequest{QString::fromLatin1(c.category), QString::fromLatin1(c.collection), u"Eintrag"_s,
                             c.category == std::string_view("customers") ? u"Kunden"_s : u"Einträge"_s,
                             withColumnsWithin(c.attributes(), headerColumns(c.file))},
            std::make_shared<AppwriteFileHandlingRepository>(scope(),
                                                             AppwriteFileHandlingRepository::Polling{20ms, 500}));
        importBloc->add(csv_import::SelectedFile{fileOf(c.file)});
        importBloc->add(csv_import::SetWipe{.wipe = c.wipe});
        // Waits for both events above, so the file has been read and the wipe choice is set before
        // anything is uploaded.
        ASSERT_TRUE(settled());
        // The two cases about the button and the dialog need a real page. The others send the
        // events to the bloc directly.
        if (c.press == Press::buttonTwice) {
            pressTwiceOnTheButton();
            return;
        }
        if (c.press == Press::questionOnScreen) {
            answerTheQuestionOnScreen();
            return;
        }
        upload();
        if (c.press == Press::againAfterSuccess)
            upload();
    }

    // True for any outcome, be it success, an error or an open question. Callers that care which
    // one it was look at the status afterwards.
    bool settled()
    {
        return waitUntil(
            [&] { return importBloc->isIdle() && importBloc->state().status != CsvImportStatus::loading; });
    }

    std::shared_ptr<CsvImportBloc> importBloc;
    QString askedQuestion; // the overwrite question, when it was asked
    bool buttonOffWhileBusy = false;

private:
    QString fileOf(const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(u"import.csv"_s);
        QFile out(path);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The file is flushed and closed when out goes out of scope, before the caller uses the
        // path.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // The first event carries no confirmation. If the bloc stops at confirmWipe, the question is
    // noted and a second event confirms it; otherwise the upload is already over.
    void upload()
    {
        importBloc->add(csv_import::UploadCsvFile{});
        ASSERT_TRUE(settled());
        if (importBloc->state().status != CsvImportStatus::confirmWipe)
            return;
        // Read before the confirming event is sent, since the message in the state is replaced as
        // the import goes on.
        askedQuestion = importBloc->state().message;
        importBloc->add(csv_import::UploadCsvFile{.wipeConfirmed = true});
        ASSERT_TRUE(settled());
    }

    // The import started on the page and the overwrite question answered in its dialog by mouse, as a clerk does.
    void answerTheQuestionOnScreen()
    {
        CsvImportScreen screen(importBloc, {});
        screen.resize(1000, 900);
        screen.show();
        QTest::mouseClick(screen.findChild<QPushButton *>(u"csvImportButton"_s), Qt::LeftButton);
        QWidget *overwrite = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                // The dialog is a top-level window of its own, so it is searched for among all
                // visible ones, by the object name of its confirming button.
                if (window->isVisible() && window->findChild<QWidget *>(u"confirmWipe"_s))
                    overwrite = window->findChild<QWidget *>(u"confirmWipe"_s);
            }
            return overwrite != nullptr;
        })) << "no overwrite question";
        const auto *message = overwrite->window()->findChild<QLabel *>(u"message"_s);
        ASSERT_NE(message, nullptr);
        askedQuestion = message->text();
        QTest::mouseClick(overwrite, Qt::LeftButton, {}, QPoint(10, 10));
        // settled() would be too early here: right after the click the bloc can still be idle with
        // the question open. So confirmWipe is ruled out as well.
        ASSERT_TRUE(waitUntil([&] {
            return importBloc->isIdle() && importBloc->state().status != CsvImportStatus::loading &&
                importBloc->state().status != CsvImportStatus::confirmWipe;
        }));
    }

    // Clicks three times: to start the upload, again while it runs, and once more after it has
    // ended. None of the later clicks may import the rows again.
    void pressTwiceOnTheButton()
    {
        CsvImportScreen screen(importBloc, {});
        screen.resize(1000, 900);
        screen.show();
        auto *button = screen.findChild<QPushButton *>(u"csvImportButton"_s);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The upload runs for several polling rounds: long enough to see the button while it waits.
        buttonOffWhileBusy = waitUntil(
            [&] { return importBloc->state().status == CsvImportStatus::loading && !button->isEnabled(); }, 5000);
        // Qt gives no clicks to a disabled button, so this press has no effect as long as the page
        // has switched the button off.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(settled());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(settled());
    }

    // Belongs to the fixture object, so each case writes its import.csv into a folder of its own,
    // which is removed with the fixture.
    QTemporaryDir m_folder;
};

// Five columns describe the device, and after them comes one column per fault, headed by the
// fault's name. A file may leave fault columns out, which the first case relies on.
const QByteArray kPhoneHeader = "Gruppe;Hersteller;Modell;Untergruppen;ID;Display;Akku\n";

// The phone "f12" with private prices 129,90 and 59,00 and business prices 109,00 and 49,00.
void storedPhone(CsvImportOnceTest &test)
{
    // The faults come first, because the price columns of the files below are matched to them by
    // name.
    AppwriteErrorRepository faults(test.scope());
    await(faults.createError(Error{.index = 1, .name = u"Display"_s}));
    await(faults.createError(Error{.index = 2, .name = u"Akku"_s}));
    test.imported("devices", collection::kDevices, Device::csvFields(),
                  kPhoneHeader + "Handy;Fernwerk;F12;;f12;129,90;59,00\n");
    // Same id f12 again, now with the business fields. This import adds the second price to the
    // stored ones and leaves the private prices alone.
    test.imported("devices", collection::kDevices, Device::csvFieldsB2B(),
                  kPhoneHeader + "Handy;Fernwerk;F12;;f12;109,00;49,00\n");
}

::testing::AssertionResult pricedAs(const std::map<QString, ErrorPrice> &prices, const char *fault,
                                    std::optional<double> repairPrice, std::optional<double> business)
{
    // A fault without any price gets a message of its own, so it is not mistaken for a wrong
    // amount.
    const auto found = prices.find(QString::fromLatin1(fault));
    if (found == prices.end())
        return ::testing::AssertionFailure() << fault << " has no price";
    const ErrorPrice &price = found->second;
    // Both amounts must match and the price must be enabled. In the failure text -1 stands for an
    // amount that is not set.
    if (price.repairPrice != repairPrice || price.repairPriceB2B != business || !price.enabled)
        return ::testing::AssertionFailure()
            << fault << ": " << price.repairPrice.value_or(-1) << " / " << price.repairPriceB2B.value_or(-1)
            << (price.enabled ? " enabled" : " off");
    return ::testing::AssertionSuccess();
}

// Place "fach1" holds job 7, "fach2" is free.
void storedPlaces(CsvImportOnceTest &test)
{
    test.imported("storagePlaces", collection::kStoragePlaces, StoragePlace::csvFields(),
                  "Index;Name;Nr;JobID;Gruppen;Filiale;ID\n1;A1;;;;;fach1\n2;A2;;;;;fach2\n");
    // Only id and number are filled in, the two values that appear in the place's link. The job
    // itself is not stored.
    Job job;
    job.id = u"job7"_s;
    job.number = u"7"_s;
    AppwriteStoragePlaceRepository places(test.scope());
    // Booked through the repository and not by CSV, so the link on fach1 is one that the
    // application made.
    await(places.useStoragePlace(u"fach1"_s, job));
}

// An old export: the booked place's job cells are empty, a free one names a job long gone, a new one a job.
const QByteArray kOldPlaceExport = "lager-Index;lager-Bezeichnung;lager-Auftrag;lager-AuftragID;lager-verfuegbarFuer;"
                                   "lager-filialeID;lager-ID\n"
                                   "1;A1 oben;;;;;fach1\n"
                                   "2;A2;3;job3;;;fach2\n"
                                   "3;A3;9;job9;;;\n";

// The file may rename a place but not change its booking. "A1" becomes "A1 oben" and keeps job7,
// while job3 on the free place and job9 on the new one are dropped.
void placeLinksAreTheBookings(CsvImportOnceTest &test)
{
    // A missing field is read as JSON null, so a place without the field and one with an explicit
    // null compare as equal.
    std::map<std::string, std::pair<Json, Json>> links;
    for (const Json &place : test.stored(collection::kStoragePlaces))
        links[jsonString(place, "name").toStdString()] = {place.value("jobID", Json()),
                                                          place.value("connectedJob", Json())};
    using Link = std::pair<Json, Json>;
    EXPECT_EQ(links,
              (std::map<std::string, Link>{
                  {"A1 oben", {"job7", "7"}}, {"A2", {nullptr, nullptr}}, {"A3", {nullptr, nullptr}}}));
}

const QByteArray kCustomerHeader = "Nr;Anrede;Titel;Vorname;Nachname;Firma;Straße;PLZ;Stadt;Email;Mobil;Telefon;"
                                   "Mitarbeiter;Kategorie;Hinweise;Lexware;Überkunden;ID\n";

// Fills the 18 columns of kCustomerHeader by counting separators: "Max" is the 4th field, the last
// name the 5th, the category the 14th and the id the 18th. A column added to the header needs a
// separator here as well.
QByteArray customerRow(const char *lastName, const char *category, const char *id = "")
{
    return QByteArray(";;;Max;") + lastName + ";;;;;;;;;" + category + ";;;;" + id + "\n";
}

// Two customers and a supplier.
void storedPartners(CsvImportOnceTest &test)
{
    // All three lie in one collection and differ only by category, so an overwrite of customers
    // has to find two records and pass over the supplier.
    test.imported("customers", collection::kCustomersAndSuppliers, Customer::csvFields(),
                  kCustomerHeader + customerRow("Alt", "Privat") + customerRow("Älter", "Privat") +
                      customerRow("Teilehandel", "Lieferant"));
}

void nothingStored(CsvImportOnceTest &) { }

// Arms a failure for the store record and not for the customers. The rows are written normally and
// the recount that follows them is what fails.
void recountFails(CsvImportOnceTest &test) { test.server().backend().databases().failNextWrite(collection::kStores); }

const QByteArray kTwoCustomers = kCustomerHeader + customerRow("Neu", "Privat") + customerRow("Neuer", "Privat");

// Filled during static initialisation from the byte arrays above. Those must stay defined earlier
// in this file, or the entries would be built from objects not yet constructed.
const OnceCase kOnceCases[] = {
    {"a price file without a fault's column leaves that fault's prices", "devices", collection::kDevices,
     &Device::csvFields, &storedPhone,
     "Gruppe;Hersteller;Modell;Untergruppen;ID;Display\nHandy;Fernwerk;F12;;f12;139,90\n", false, Press::once,
     u"die CSV-Datei wurde erfolgreich importiert (1 Zeile)"_s,
     [](CsvImportOnceTest &test) {
         // The file has only the private "Display" price, which goes from 129.9 to 139.9. Its
         // business price and both "Akku" prices must come through unchanged.
         const auto prices = test.phonePrices();
         EXPECT_TRUE(pricedAs(prices, "Display", 139.9, 109.0));
         EXPECT_TRUE(pricedAs(prices, "Akku", 59.0, 49.0));
     }},
    {"a business price with a thousands separator is read", "devices", collection::kDevices, &Device::csvFieldsB2B,
     &storedPhone, kPhoneHeader + "Handy;Fernwerk;F12;;f12;1.234,50;0\n", false, Press::once,
     u"die CSV-Datei wurde erfolgreich importiert (1 Zeile)"_s,
     [](CsvImportOnceTest &test) {
         // The dot groups thousands and the comma marks decimals, so "1.234,50" is 1234.5. The 0
         // in the "Akku" cell does not overwrite the stored 49.0.
         const auto prices = test.phonePrices();
         EXPECT_TRUE(pricedAs(prices, "Display", 129.9, 1234.5));
         EXPECT_TRUE(pricedAs(prices, "Akku", 59.0, 49.0));
     }},
    {"a price that is no number refuses the file and names its cell", "devices", collection::kDevices,
     &Device::csvFields, &storedPhone,
     kPhoneHeader + "Handy;Fernwerk;F12;;f12;99,00;59,00\nHandy;Fernwerk;F13;;f13;1.2.3;\n", false, Press::once,
     u"Fehler beim Importieren der Datei (\"1.2.3\" ist kein Preis (Zeile: 3, Spalte Display))"_s,
     [](CsvImportOnceTest &test) {
         const auto prices = test.phonePrices();
         EXPECT_TRUE(pricedAs(prices, "Display", 129.9, 109.0));
         EXPECT_EQ(test.stored(collection::kDevices).size(), 1u);
     }},
    {"storage places added by id keep the bookings' job links", "storagePlaces", collection::kStoragePlaces,
     &StoragePlace::csvFields, &storedPlaces, kOldPlaceExport, false, Press::once,
     u"die CSV-Datei wurde erfolgreich importiert (3 Zeilen)"_s, &placeLinksAreTheBookings},
    {"storage places overwritten keep the bookings' job links", "storagePlaces", collection::kStoragePlaces,
     &StoragePlace::csvFields, &storedPlaces, kOldPlaceExport, true, Press::once,
     u"die CSV-Datei wurde erfolgreich importiert (3 Zeilen)"_s, &placeLinksAreTheBookings},
    {"overwriting customers counts and deletes the customers alone", "customers", collection::kCustomersAndSuppliers,
     &Customer::csvFields, &storedPartners, kCustomerHeader + customerRow("Neu", "Privat"), true, Press::once,
     u"die CSV-Datei wurde erfolgreich importiert (1 Zeile)"_s,
     [](CsvImportOnceTest &test) {
         // Two is the number of customers without the supplier, and one row takes the singular
         // "Zeile".
         EXPECT_EQ(test.askedQuestion,
                   u"Alle 2 bestehenden Einträge (Kunden) werden gelöscht und durch die 1 Zeile der CSV-Datei "
                   u"ersetzt. Dies kann nicht rückgängig gemacht werden."_s);
         EXPECT_EQ(test.customers(), (QStringList{u"Neu/Privat"_s, u"Teilehandel/Lieferant"_s}));
     }},
    // The question's text is shared by the page's dialog and the bloc's state: answering it must leave both whole
    // (the sanitized run saw the dialog's copy of it freed twice).
    {"overwriting customers answered on the page by mouse", "customers", collection::kCustomersAndSuppliers,
     &Customer::csvFields, &storedPartners, kCustomerHeader + customerRow("Neu", "Privat"), true,
     Press::questionOnScreen, u"die CSV-Datei wurde erfolgreich importiert (1 Zeile)"_s,
     [](CsvImportOnceTest &test) {
         // Here the text was read from the dialog's label, so this also checks that the page shows
         // the question in full.
         EXPECT_EQ(test.askedQuestion,
                   u"Alle 2 bestehenden Einträge (Kunden) werden gelöscht und durch die 1 Zeile der CSV-Datei "
                   u"ersetzt. Dies kann nicht rückgängig gemacht werden."_s);
         EXPECT_EQ(test.customers(), (QStringList{u"Neu/Privat"_s, u"Teilehandel/Lieferant"_s}));
     }},
    {"overwriting customers named by their ids deletes the customers alone", "customers",
     collection::kCustomersAndSuppliers, &Customer::csvFields, &storedPartners,
     kCustomerHeader + customerRow("Neu", "Privat", "kunde-neu"), true, Press::once,
     u"die CSV-Datei wurde erfolgreich importiert (1 Zeile)"_s,
     [](CsvImportOnceTest &test) {
         // The new row brings its own id, which matches no stored customer. Both old customers
         // must still go and the supplier stay.
         EXPECT_EQ(test.customers(), (QStringList{u"Neu/Privat"_s, u"Teilehandel/Lieferant"_s}));
     }},
    {"lines of separators alone are skipped like blank lines", "customers", collection::kCustomersAndSuppliers,
     &Customer::csvFields, &nothingStored,
     kCustomerHeader + ";;;;;;;;;;;;;;;;;\n" + customerRow("Neu", "Privat") + ";;;;\n" +
         customerRow("Neuer", "Privat") + " ; ;;;;;;;;;;;;;;;;\n",
     false, Press::once, u"die CSV-Datei wurde erfolgreich importiert (2 Zeilen)"_s,
     [](CsvImportOnceTest &test) {
         // Of the five lines after the header two are counted. The skipped ones include one
         // shorter than the header and one with spaces between its separators.
         EXPECT_EQ(test.customers(), (QStringList{u"Neu/Privat"_s, u"Neuer/Privat"_s}));
     }},
    {"a failed recount after the rows were written is told apart, and a retry imports nothing", "customers",
     collection::kCustomersAndSuppliers, &Customer::csvFields, &recountFails, kTwoCustomers, false,
     Press::againAfterSuccess, csv_import_texts::importedWithoutRecount(2),
     [](CsvImportOnceTest &test) {
         // Two customers and not four after the second press, so the retry did not write the rows
         // again.
         EXPECT_EQ(test.customers(), (QStringList{u"Neu/Privat"_s, u"Neuer/Privat"_s}));
         // The recount that failed stays noted as owed for this store, so it is not lost although
         // the import itself is done.
         EXPECT_TRUE(owedRecounts(test.scope()->storeId()).contains(StatisticsCategory::customerCount));
     }},
    {"the button pressed twice while the upload waits imports once", "customers", collection::kCustomersAndSuppliers,
     &Customer::csvFields, &nothingStored, kTwoCustomers, false, Press::buttonTwice,
     u"die CSV-Datei wurde erfolgreich importiert (2 Zeilen)"_s,
     [](CsvImportOnceTest &test) {
         // Recorded while the upload was running and checked only here, because the button is
         // enabled again by the end.
         EXPECT_TRUE(test.buttonOffWhileBusy) << "the button stayed enabled while the upload waited";
         EXPECT_EQ(test.customers(), (QStringList{u"Neu/Privat"_s, u"Neuer/Privat"_s}));
     }},
};

// The order matters: arrange must finish before run, as the import has to meet the stored records,
// and check reads what run has left behind.
TEST_P(CsvImportOnceTest, WritesTheFileOnceAndKeepsWhatItDoesNotName)
{
    const OnceCase &c = GetParam();
    c.arrange(*this);
    run(c);
    EXPECT_EQ(importBloc->state().message, c.message);
    c.check(*this);
}

// Makes one test per table row and numbers them by position, so inserting a row in the middle
// shifts the names of the tests after it.
INSTANTIATE_TEST_SUITE_P(Imports, CsvImportOnceTest, ::testing::ValuesIn(kOnceCases));

} // namespace
} // namespace corvalind
