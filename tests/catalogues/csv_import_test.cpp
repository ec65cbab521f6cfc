#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "core/utils/csv_reader.h"
#include "core/utils/document_id.h"
#include "core/utils/file_output.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/user_message.h"
#include "repositories/condition_repository/models/condition.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/file_handling_repository/csv_package.h"
#include "repositories/process_repository/models/process.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/storage_place_repository/models/storage_place.h"
#include "server/server_app.h"
#include "server/storage/bulk_writer.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

#include <QSemaphore>

#include <algorithm>
#include <map>
#include <memory>

namespace corvalind {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;
namespace collection = backend_ids::collection;

class CsvImportTest : public CatalogueTest
{
protected:
    AppwriteFileHandlingRepository repository()
    {
        return AppwriteFileHandlingRepository(scope(), AppwriteFileHandlingRepository::Polling{20ms, 500});
    }

    void import(const char *category, const char *collectionId, const QList<CsvImportAttribute> &attributes,
                const QByteArray &bytes, bool overwrite = false)
    {
        const CsvTable table = readCsv(bytes);
        AppwriteFileHandlingRepository files = repository();
        await(files.uploadCsvFile(QString::fromLatin1(category), QString::fromLatin1(collectionId), attributes,
                                  table.header, table.rows, overwrite, QString()));
    }

    // The stored documents, by index or name, without the backend's own keys.
    std::vector<Json> stored(const char *collectionId)
    {
        appwrite::Databases databases(client());
        appwrite::DocumentList list = await(
            databases.listDocuments(shop().databaseId, QString::fromLatin1(collectionId), {}));
        std::vector<Json> documents;
        for (Json &document : list.documents) {
            Json data = Json::object();
            for (auto &[key, value] : document.items()) {
                if (!key.starts_with('$') && key != "storeID")
                    data[key] = value;
            }
            documents.push_back(data);
        }
        std::sort(documents.begin(), documents.end(), [](const Json &a, const Json &b) { return a.dump() < b.dump(); });
        return documents;
    }
};

QByteArray latin1(const char *utf8) { return QString::fromUtf8(utf8).toLatin1(); }

// Whether every key of `expected` is stored with that value.
::testing::AssertionResult holds(const Json &document, const Json &expected)
{
    for (const auto &[key, value] : expected.items()) {
        if (!document.contains(key) || document.at(key) != value)
            return ::testing::AssertionFailure()
                << key << " is " << document.value(key, Json()).dump() << " in " << document.dump();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(CsvImportTest, CustomersKeepLeadingZerosPhoneNumbersAndUmlauts)
{
    import("customers", collection::kCustomersAndSuppliers, Customer::csvFields(),
           "\xEF\xBB\xBF"
           "Nr;Anrede;Titel;Vorname;Nachname;Firma;Straße;PLZ;Stadt;Email;Mobil;Telefon;Mitarbeiter;Kategorie;"
           "Hinweise;Lexware;Überkunden;ID\r\n"
           "007;Frau;;Jürgen;Groß;;\"Hauptstraße 1; Hinterhaus\";01067;Dresden;a@b.de;0171 2345678;+49 351 000;;"
           "Privat;\"Zeile eins\r\nZeile zwei\";;;\r\n"
           "\r\n"
           "0815;Herr;Dr.;Max;Muster;Firma GmbH;Weg 2;09111;Chemnitz;;;;;Geschäftlich;;;;kunde-2\r\n");

    const std::vector<Json> customers = stored(collection::kCustomersAndSuppliers);
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_TRUE(holds(customers[0],
                      Json{{"number", "007"},
                           {"plz", "01067"},
                           {"mobile", "0171 2345678"},
                           {"telephone", "+49 351 000"},
                           {"lastName", "Groß"},
                           {"street", "Hauptstraße 1; Hinterhaus"},
                           {"notice", "Zeile eins\r\nZeile zwei"}}));
    EXPECT_TRUE(holds(customers[1], Json{{"number", "0815"}, {"plz", "09111"}, {"category", "Geschäftlich"}}));
    EXPECT_NE(customers[1].value("summary", ""), "");
}

struct FamilyCase
{
    const char *what;
    const char *category;
    QList<CsvImportAttribute> (*attributes)();
    QByteArray bytes;
    const char *collection;
    const char *expected; // JSON array of the stored documents' keys, in the order stored() gives
};

class CsvFamilyImportTest
    : public CsvImportTest
    , public ::testing::WithParamInterface<FamilyCase>
{ };

TEST_P(CsvFamilyImportTest, StoresTheConvertedRows)
{
    const FamilyCase &c = GetParam();
    // Overwriting, so what a new shop starts with (its statuses) is replaced.
    import(c.category, c.collection, c.attributes(), c.bytes, true);
    const std::vector<Json> documents = stored(c.collection);
    const Json expected = Json::parse(c.expected);
    ASSERT_EQ(documents.size(), expected.size()) << c.what;
    for (std::size_t i = 0; i < documents.size(); ++i)
        EXPECT_TRUE(holds(documents[i], expected[i])) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Families, CsvFamilyImportTest,
    ::testing::Values(
        FamilyCase{"faults in Latin-1 with commas", "errors", &Error::csvFields,
                   latin1("Index,Bezeichnung,Anzahl,ID\r\n1,Displaybruch groß,,\r\n2,\"Akku, schwach\",7,akku\r\n"),
                   collection::kFaults,
                   R"([{"index":1,"name":"Displaybruch groß","timesUsed":0},
                       {"index":2,"name":"Akku, schwach","timesUsed":7}])"},
        FamilyCase{"conditions with empty lines", "conditions", &Condition::csvFields,
                   "Index;Bezeichnung;ID\n\n01;Kratzer\xC3\xBC;\n\n02;Neu;\n", collection::kConditions,
                   R"([{"index":1,"name":"Kratzerü"},{"index":2,"name":"Neu"}])"},
        FamilyCase{"statuses with colours and yes/no", "status", &Status::csvFields,
                   "Index;Name;repeat;Typ;Intern;Extern;Email;Farbe;Benachrichtigung;Lager;ID\r\n"
                   "1;Angenommen;3;0;ja;nein;\"Hallo;\r\nwir haben\";#FF00AA00;Nein;;\r\n"
                   "9;Fertig;5;4;JA;ja;;;nein;ja;\r\n",
                   collection::kStatuses,
                   R"([{"index":1,"name":"Angenommen","repeatTime":3,"type":0,"internal":true,"external":false,
                        "emailText":"Hallo;\r\nwir haben","color":"ff00aa00","notification":false},
                       {"index":9,"name":"Fertig","repeatTime":5,"type":4,"clear_storage":true}])"},
        FamilyCase{"processes with exactly one standard", "processes", &Process::csvFields,
                   "Index;Bezeichnung;Standard;ID\n1;Werkstatt;ja;\n2;Versand;nein;\n", collection::kProcesses,
                   R"([{"index":1,"name":"Werkstatt","main":true},{"index":2,"name":"Versand","main":false}])"},
        FamilyCase{"storage places with allowed groups", "storagePlaces", &StoragePlace::csvFields,
                   "Index;Name;Nr;JobID;Gruppen;Filiale;ID\n1;A1;;;\"Handy, Tablet\";;\n2;A2;;;;;\n",
                   collection::kStoragePlaces,
                   R"([{"index":1,"name":"A1","allowedGroups":["Handy","Tablet"],"allGroups":false},
                       {"index":2,"name":"A2","allowedGroups":[],"allGroups":true}])"}));

struct BadFileCase
{
    const char *what;
    QList<CsvImportAttribute> attributes;
    QByteArray bytes;
    const char *message;
};

class CsvBadFileTest
    : public CsvImportTest
    , public ::testing::WithParamInterface<BadFileCase>
{ };

TEST_P(CsvBadFileTest, SaysWhatIsWrongAndWritesNothing)
{
    const BadFileCase &c = GetParam();
    const std::vector<Json> before = stored(collection::kStatuses);
    try {
        import("status", collection::kStatuses, c.attributes, c.bytes, true);
        FAIL() << c.what << ": no refusal";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), QString::fromUtf8(c.message)) << c.what;
    }
    EXPECT_EQ(stored(collection::kStatuses), before) << c.what;
}

QList<CsvImportAttribute> statusWithoutName()
{
    QList<CsvImportAttribute> attributes = Status::csvFields();
    attributes[1].dataColumn.reset();
    return attributes;
}

const QByteArray kStatusHeader = "Index;Name;repeat;Typ;Intern;Extern;Email;Farbe;Benachrichtigung;Lager;ID\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CsvBadFileTest,
    ::testing::Values(BadFileCase{"a number column holding text", Status::csvFields(),
                                  kStatusHeader + "1;A;3;0;ja;ja;;;ja;;\r\nzwei;B;3;0;ja;ja;;;ja;;\r\n",
                                  "\"zwei\" ist keine ganze Zahl (Zeile: 3, Spalte Index)"},
                      BadFileCase{"a status type no status can have", Status::csvFields(),
                                  kStatusHeader + "1;A;3;9;ja;ja;;;ja;;\r\n",
                                  "\"9\" liegt nicht zwischen 0 und 7 (Zeile: 2, Spalte Typ)"},
                      BadFileCase{"a yes/no column holding something else", Status::csvFields(),
                                  kStatusHeader + "1;A;3;0;vielleicht;ja;;;ja;;\r\n",
                                  "\"vielleicht\" muss \"ja\" oder \"nein\" sein (Zeile: 2, Spalte Intern)"},
                      BadFileCase{"a colour that is no hexadecimal number", Status::csvFields(),
                                  kStatusHeader + "1;A;3;0;ja;ja;;#grün;ja;;\r\n",
                                  "\"#grün\" ist keine hexzahl (Zeile: 2, Spalte Farbe)"},
                      BadFileCase{"a required column left unassigned", statusWithoutName(),
                                  kStatusHeader + "1;A;3;0;ja;ja;;;ja;;\r\n", "Pflichtfeld Name nicht zugeordnet"}));

TEST_F(CsvImportTest, AppendUpdatesByIdAndOverwriteReplacesTheCatalogue)
{
    import("conditions", collection::kConditions, Condition::csvFields(),
           "Index;Bezeichnung;ID\n1;Kratzer;kratzer\n2;Delle;delle\n");
    import("conditions", collection::kConditions, Condition::csvFields(),
           "Index;Bezeichnung;ID\n1;Kratzer tief;kratzer\n3;Neu;\n");
    EXPECT_EQ(stored(collection::kConditions),
              (std::vector<Json>{Json{{"index", 1}, {"name", "Kratzer tief"}}, Json{{"index", 2}, {"name", "Delle"}},
                                 Json{{"index", 3}, {"name", "Neu"}}}));

    import("conditions", collection::kConditions, Condition::csvFields(), "Index;Bezeichnung;ID\n5;Wie neu;\n", true);
    EXPECT_EQ(stored(collection::kConditions), (std::vector<Json>{Json{{"index", 5}, {"name", "Wie neu"}}}));
}

// Keeps the server's bulk writer busy until released: a run started meanwhile waits for its turn.
QCoro::Task<> holdBulkWriter(server::BulkWriter *bulk, std::shared_ptr<QSemaphore> released)
{
    // Named: GCC 12 destroys a lambda made inside the awaited expression twice, and with it the semaphore's owner.
    auto holding = bulk->run([released] { released->acquire(); });
    co_await holding;
}

TEST_F(CsvImportTest, ARunStillGoingWhenThePollingEndsIsToldSoAndItsRetryWritesItOnce)
{
    const CsvTable table = readCsv("Index;Bezeichnung;ID\n1;Kratzer;\n");
    const QString runId = newDocumentId();
    const auto released = std::make_shared<QSemaphore>();
    QCoro::Task<> holding = holdBulkWriter(&server().backend().bulkWriter(), released);
    AppwriteFileHandlingRepository impatient(scope(), AppwriteFileHandlingRepository::Polling{0ms, 0});
    QString told;
    try {
        await(impatient.uploadCsvFile(u"conditions"_s, QString::fromLatin1(collection::kConditions),
                                      Condition::csvFields(), table.header, table.rows, false, runId));
    } catch (const UserMessage &message) {
        told = message.message();
    }
    released->release();
    await(std::move(holding));
    EXPECT_TRUE(told.startsWith(u"Der Server schreibt den Import noch."))
        << (told.isEmpty() ? "reported as success" : told.toStdString());

    const std::vector<Json> kratzer{Json{{"index", 1}, {"name", "Kratzer"}}};
    ASSERT_TRUE(waitUntil([&] { return stored(collection::kConditions) == kratzer; })) << "the first try never ended";
    AppwriteFileHandlingRepository files = repository();
    await(files.uploadCsvFile(u"conditions"_s, QString::fromLatin1(collection::kConditions), Condition::csvFields(),
                              table.header, table.rows, false, runId));
    EXPECT_EQ(stored(collection::kConditions), kratzer);
}

QByteArray csvBytes(const CsvRows &rows) { return toCsv(rows).toUtf8(); }

QList<Device> sortedDevices(QList<Device> devices)
{
    for (Device &device : devices) {
        device.updatedAt = {};
        device.createdAt = {};
    }
    std::sort(devices.begin(), devices.end(), [](const Device &a, const Device &b) { return a.id < b.id; });
    return devices;
}

Device device(const char *group, const char *manufacturer, const char *model, QStringList tags,
              QList<ErrorPrice> prices)
{
    Device made;
    made.group = QString::fromUtf8(group);
    made.manufacturer = QString::fromUtf8(manufacturer);
    made.modell = QString::fromUtf8(model);
    made.tags = std::move(tags);
    made.errorPrices = std::move(prices);
    return made;
}

TEST_F(CsvImportTest, DevicePriceExportsImportBackToTheSameCatalogue)
{
    AppwriteErrorRepository faults(scope());
    AppwriteDeviceRepository devices(scope());
    const Error display = await(faults.createError(Error{.index = 1, .name = QStringLiteral("Display")}));
    const Error battery = await(faults.createError(Error{.index = 2, .name = QStringLiteral("Akku")}));
    const Device phone = device("Handy", "Fernwerk", "F12", {QStringLiteral("Oberklasse"), QStringLiteral("5G")},
                                {{display.id, 129.9, 109.16, true}, {battery.id, std::nullopt, std::nullopt, false}});
    // A repair switched off keeps its prices for when it is switched on again; its cells are empty.
    const Device tablet = device("Tablet", "Nordlicht", "T 0815", {},
                                 {{battery.id, 59.0, 49.58, true}, {display.id, 89.0, 74.79, false}});
    await(devices.createDevice(phone));
    await(devices.createDevice(tablet));
    const QList<Device> before = sortedDevices(await(devices.listAllDevices()));
    const auto [b2c, b2b] = await(devices.generateCsvRows());

    import("devices", collection::kDevices, Device::csvFields(), csvBytes(b2c), true);
    import("devices", collection::kDevices, Device::csvFieldsB2B(), csvBytes(b2b));

    EXPECT_EQ(sortedDevices(await(devices.listAllDevices())), before);
}

// How many devices of the catalogue name each manufacturer.
std::map<QString, int> devicesByManufacturer(const QList<Device> &devices)
{
    std::map<QString, int> counts;
    for (const Device &device : devices)
        ++counts[device.manufacturer];
    return counts;
}

const QByteArray kDeviceHeader = "Gruppe;Hersteller;Modell;Untergruppen;ID\n";

TEST_F(CsvImportTest, ImportedDevicesBringTheirManufacturersOnceEach)
{
    AppwriteDeviceRepository devices(scope());
    await(devices.createDevice(device("Handy", "Fernwerk", "F12", {}, {})));
    Manufacturer known = await(devices.listAllManufacturers()).front();
    known.imageUrl = QStringLiteral("http://127.0.0.1/fernwerk.png");
    known = await(devices.updateManufacturer(known));
    const QByteArray file = kDeviceHeader +
        "Handy; fernwerk ;F13;;f13\n"
        "Tablet;FERNWERK;Tab 10;;tab10\n"
        "Handy;Nordlicht;N3;;n3\n"
        "Handy; Nordlicht ;N4;;n4\n"
        "Handy;nordlicht;N5;;n5\n";
    const QList<CsvImportAttribute> columns = withColumnsWithin(Device::csvFields(), 5);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        import("devices", collection::kDevices, columns, file);
        const QList<Manufacturer> manufacturers = await(devices.listAllManufacturers());
        ASSERT_EQ(manufacturers.size(), 2);
        EXPECT_EQ(manufacturers[0], known) << "the known record is kept with its logo";
        EXPECT_EQ(manufacturers[1].manufacturer, QStringLiteral("Nordlicht")) << "the first spelling, trimmed";
        EXPECT_EQ(devicesByManufacturer(await(devices.listAllDevices())),
                  (std::map<QString, int>{{QStringLiteral("Fernwerk"), 3}, {QStringLiteral("Nordlicht"), 3}}))
            << "every device names its manufacturer's record";
    }
}

TEST_F(CsvImportTest, AFailedDeviceImportLeavesNoManufacturerBehind)
{
    AppwriteDeviceRepository devices(scope());
    await(devices.createDevice(device("Handy", "Fernwerk", "F12", {}, {})));
    const QByteArray file = kDeviceHeader +
        "Handy;Südwind;S1;;s1\n"
        "Handy;Südwind;S2;;kein gültiger Name!\n";
    EXPECT_THROW(import("devices", collection::kDevices, withColumnsWithin(Device::csvFields(), 5), file), UserMessage);
    EXPECT_EQ(await(devices.listAllManufacturers()).size(), 1);
    EXPECT_EQ(await(devices.listAllDevices()).size(), 1);
}

TEST(CsvPackageTest, ALongFileKeepsItsRowOrderAndNamesItsFirstBadRow)
{
    CsvImportInput input{Condition::csvFields(), {u"Index"_s, u"Bezeichnung"_s, u"ID"_s}, {}, {}, {}};
    for (int i = 0; i < 9001; ++i)
        input.rows.push_back({QString::number(i), u"Zustand %1"_s.arg(i), QString()});
    const Json documents = csvRowsToDocuments(input);
    ASSERT_EQ(documents.size(), 9001u);
    for (int i = 0; i < 9001; ++i)
        ASSERT_EQ(documents[std::size_t(i)],
                  (Json{{"index", i}, {"name", "Zustand " + std::to_string(i)}, {"$id", nullptr}}));

    input.rows[7500][0] = u"sieben"_s;
    input.rows[3100][0] = u"drei"_s;
    try {
        csvRowsToDocuments(input);
        FAIL() << "converted";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), u"\"drei\" ist keine ganze Zahl (Zeile: 3102, Spalte Index)"_s);
    }
}

} // namespace
} // namespace corvalind
