// The demo shop's seeding against the real server: the shop a first run leaves, made once, finished after a run
// that stopped part-way, and usable by the editors and documents afterwards.

#include "forwarding_proxy.h"

#include "app/demo_seed/demo_seed.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_repositories.h"
#include "pdf_api/letter_paper.h"
#include "pdf_api/pdf_api.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "server/demo/demo_shop.h"
#include "support/await_task.h"
#include "support/raw_http.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace ids = backend_ids;

// Gives an empty string for a missing key, for null and for a value of another type, so an
// optional field needs no check at the call. The key is tested before the const access, which must
// not be made with a key that is absent.
QString text(const Json &json, const char *key)
{
    return json.contains(key) && json[key].is_string() ? QString::fromStdString(json[key].get<std::string>())
                                                       : QString();
}

// A value as the document holds it: 19.0, true, null, ["Tablet"]; "fehlt" when it has no such key.
QString raw(const Json &json, const char *key)
{
    // The value is printed as JSON, so a string would keep its quotes. That is why names go
    // through text() while numbers, flags and lists go through raw(), where null and a missing key
    // also stay apart.
    return json.contains(key) ? QString::fromStdString(json.at(key).dump()) : u"fehlt"_s;
}

// The shop's data as the server holds it, read over plain HTTP as its owner: nothing of the code under test
// stands between the seeding and what is checked.
class ShopReader
{
public:
    // The order matters: store() needs the session and the shop's id, and the shop's own database
    // is known only from the store document. Until m_database is set, documents() has no valid
    // path to read.
    ShopReader(TestServer &server, const server::DemoLogin &login)
        : m_http(server)
    {
        m_session = m_http.signIn(login.email, login.password);
        m_storeId = login.storeId;
        m_database = text(store(), "storeSpecificDatabase");
        m_ownerId = text(m_http.call("GET", u"/account"_s, m_session).json(), "$id");
    }

    // Fetches the document anew on each call, so counters and the letter paper's id are those of
    // the moment and not those from the reader's construction.
    Json store()
    {
        return m_http
            .call("GET",
                  u"/databases/%1/collections/%2/documents/%3"_s.arg(
                      QLatin1String(ids::database::kMain), QLatin1String(ids::collection::kStores), m_storeId),
                  m_session)
            .json();
    }
    QString database() const { return m_database; }
    QString storeId() const { return m_storeId; }
    QString ownerId() const { return m_ownerId; }

    // Reads a single page of at most 500 records, which is ample for the demo, whose largest group
    // is 40 pieces. A demo grown beyond 500 records in one collection would be compared only in
    // part. An answer without a document list counts as an empty collection.
    std::vector<Json> documents(const char *collection)
    {
        const std::vector<Json> queries{Json{{"method", "limit"}, {"values", {500}}}};
        const Json list = m_http
                              .call("GET",
                                    u"/databases/%1/collections/%2/documents"_s.arg(m_database,
                                                                                    QLatin1String(collection)) +
                                        RawHttp::queryString(queries),
                                    m_session)
                              .json();
        return list.value("documents", Json::array()).get<std::vector<Json>>();
    }
    // Returns the body as it came, without parsing, so the file can be compared byte by byte.
    QByteArray download(const char *bucket, const QString &fileId)
    {
        return m_http
            .call("GET", u"/storage/buckets/%1/files/%2/download"_s.arg(QLatin1String(bucket), fileId), m_session)
            .body;
    }

private:
    RawHttp m_http;
    QString m_session;
    QString m_storeId;
    QString m_database;
    QString m_ownerId;
};

// One line per record, sorted: two shops with the same lines hold the same demo. Record numbers are left out
// on request, since a run cut off between taking a number and saving its record leaves that number unused.
QStringList demoContents(ShopReader &shop, bool withNumbers)
{
    QStringList lines;
    // These maps turn record ids into names, card numbers and part numbers. The lines have to
    // match between shops on separate servers, so they show what a reference points to and not the
    // id itself.
    std::map<QString, QString> statusNames, placeNames, jobCards, productNumbers;
    for (const Json &s : shop.documents(ids::collection::kStatuses)) {
        statusNames[text(s, "$id")] = text(s, "name");
        // Passing all values in one arg call fills the places in a single pass, so a percent sign
        // followed by a digit inside a name would not be taken for a further place.
        lines << u"Status %1 %2 Typ %3 Farbe %4 Lagerfach leeren %5"_s.arg(
            raw(s, "index"), text(s, "name"), raw(s, "type"), text(s, "color"), raw(s, "clear_storage"));
    }
    QString mainProcess;
    for (const Json &p : shop.documents(ids::collection::kProcesses)) {
        lines << u"Abwicklung %1 %2 Standard %3"_s.arg(raw(p, "index"), text(p, "name"), raw(p, "main"));
        // The id of the standard process is kept for the job lines below, which tell only whether
        // a job uses it.
        if (p.value("main", false))
            mainProcess = text(p, "$id");
    }
    // The number is formatted without needless decimals, so 19.0 becomes "Steuersatz 19". A record
    // without a rate shows as -1 and cannot pass for the rate of 0.
    for (const Json &t : shop.documents(ids::collection::kTaxRates))
        lines << u"Steuersatz %1"_s.arg(t.value("tax", -1.0));
    // The jobs are read once ahead of the storage places, because a place holds the id of its job
    // and the line shows that job's return card. A free place finds no card, so its line ends with
    // the blank after "Auftrag".
    for (const Json &j : shop.documents(ids::collection::kJobs))
        jobCards[text(j, "$id")] = text(j, "returnCard");
    for (const Json &p : shop.documents(ids::collection::kStoragePlaces))
        lines << u"Lagerfach %1 %2 Gruppen %3 Auftrag %4"_s.arg(raw(p, "index"), text(p, "name"),
                                                                raw(p, "allowedGroups"), jobCards[text(p, "jobID")]);
    for (const Json &l : shop.documents(ids::collection::kLoaners))
        lines << u"Leihgerät %1 %2 %3 %4 ausgegeben %5"_s.arg(text(l, "name"), text(l, "manufacturer"),
                                                              text(l, "modell"), text(l, "imei"), raw(l, "issued"));
    for (const Json &p : shop.documents(ids::collection::kProducts)) {
        productNumbers[text(p, "$id")] = text(p, "partNumber");
        lines << u"Produkt %1 %2 Bestand %3 Status %4 Seriennummern %5 Dienstleistung %6 Preis %7 Steuer %8"_s.arg(
            text(p, "partNumber"), text(p, "name"), raw(p, "availableCount"), raw(p, "partStatus"), raw(p, "useSerial"),
            raw(p, "service"), raw(p, "priceBruttoB2C"), text(p, "tax").isEmpty() ? u"keine"_s : u"ja"_s);
    }
    std::map<QString, int> pieces;
    // Pieces are counted per part number, with used ones under a key of their own: three unused
    // pieces of DSP-IP13 give "Teile DSP-IP13: 3". This needs the product loop above to have
    // filled productNumbers.
    for (const Json &piece : shop.documents(ids::collection::kPieces))
        ++pieces[productNumbers[text(piece, "partInfoId")] + (piece.value("used", false) ? u" benutzt"_s : u""_s)];
    for (const auto &[product, count] : pieces)
        lines << u"Teile %1: %2"_s.arg(product).arg(count);
    std::map<QString, QString> customerNames;
    for (const Json &c : shop.documents(ids::collection::kCustomersAndSuppliers)) {
        customerNames[text(c, "$id")] = text(c, "firstName") + u' ' + text(c, "lastName");
        lines << u"Kunde %1 %2 %3 %4"_s.arg(withNumbers ? text(c, "number") : QString(), text(c, "firstName"),
                                            text(c, "lastName"), text(c, "plz"));
    }
    for (const Json &j : shop.documents(ids::collection::kJobs)) {
        // A job stores its faults as a list of strings, each holding a JSON object, so every entry
        // is parsed again to reach the fault's name.
        QStringList faults;
        for (const Json &fault : j.value("error", Json::array()))
            faults << text(parseJson(QByteArray::fromStdString(fault.get<std::string>())), "name");
        // A job holds its status twice, as an id and as a name. If the two agree, the name is
        // printed once; if not, the line shows both, so a job with a mismatched pair cannot equal
        // the expected line.
        lines << u"Auftrag %1 %2 %3 %4 %5 Status %6 Standardabwicklung %7 Preis %8 Lagerfach %9"_s.arg(
            withNumbers ? text(j, "number") : QString(), text(j, "returnCard"), customerNames[text(j, "customerID")],
            text(j, "modell"), faults.join(u','),
            statusNames[text(j, "statusID")] == text(j, "status")
                ? text(j, "status")
                : u"%1 (gespeichert als %2)"_s.arg(statusNames[text(j, "statusID")], text(j, "status")),
            text(j, "process") == mainProcess ? u"ja"_s : u"nein"_s, raw(j, "jobSum"), text(j, "storage"));
    }
    for (const Json &m : shop.documents(ids::collection::kManufacturers))
        lines << u"Hersteller %1 gezählt %2"_s.arg(text(m, "manufacturer"), raw(m, "timesUsed"));
    for (const Json &f : shop.documents(ids::collection::kFaults))
        lines << u"Fehler %1 gezählt %2"_s.arg(text(f, "name"), raw(f, "timesUsed"));
    // Each document is taken as a copy because the fields that differ from server to server are
    // removed from it. The owner's id can also occur inside the figures, so it is replaced by a
    // fixed word to make two shops comparable.
    for (Json s : shop.documents(ids::collection::kStatistics)) {
        for (const char *key : {"$id", "$createdAt", "$updatedAt", "$permissions", "$databaseId", "$collectionId",
                                "$sequence", "storeID"})
            s.erase(key);
        lines << u"Statistik "_s + QString::fromStdString(s.dump()).replace(shop.ownerId(), u"Inhaberin"_s);
    }
    const Json store = shop.store();
    for (const Json &item : store.value("checklist", Json::array()))
        lines << u"Checkliste "_s + QString::fromStdString(item.get<std::string>());
    lines << u"Geschäft %1, %2, %3 %4, %5, %6, Preise im Kiosk %7, Ersteinrichtung offen %8"_s.arg(
        text(store, "storeName"), text(store, "street"), text(store, "plz"), text(store, "city"),
        text(store, "telephoneNumber"), text(store, "url"), raw(store, "showPrices"), raw(store, "FirstTime"));
    lines << u"Kunden gezählt %1"_s.arg(raw(store, "customerCount"));
    // The counters follow the same switch as the record numbers: a number taken but not used
    // leaves the counter one ahead of a run without a cut.
    if (withNumbers)
        lines << u"Zähler Auftrag %1 Kunde %2"_s.arg(raw(store, "jobNumber"), raw(store, "customerNumber"));
    lines << u"Briefpapier "_s + (text(store, "pdfLetter").isEmpty() ? u"fehlt"_s : u"gesetzt"_s);
    // Sorting removes the order in which the server lists its records, so two lists can be
    // compared directly.
    lines.sort();
    return lines;
}

// The files the server keeps (the letter paper is the demo's only one): a second upload would show here.
QStringList storedFiles(const QString &serverDataFolder)
{
    // Looks at the files directly in the folder, sorted by name, so that two listings can be
    // compared. A missing folder gives an empty list, which the checks for one file would report.
    return QDir(serverDataFolder + u"/files"_s).entryList(QDir::Files, QDir::Name);
}

// When every record of the shop last changed: a run that changes nothing leaves this as it was.
QStringList lastChanges(ShopReader &shop)
{
    // The change times catch what the contents cannot: a record written again with the same values
    // has equal contents but a new $updatedAt. As the id is part of the line, a record deleted and
    // made anew shows as well.
    QStringList lines{u"Geschäft "_s + text(shop.store(), "$updatedAt")};
    for (const char *collection :
         {ids::collection::kStatuses, ids::collection::kProcesses, ids::collection::kTaxRates,
          ids::collection::kStoragePlaces, ids::collection::kLoaners, ids::collection::kProducts,
          ids::collection::kPieces, ids::collection::kCustomersAndSuppliers, ids::collection::kJobs,
          ids::collection::kManufacturers, ids::collection::kFaults, ids::collection::kStatistics}) {
        for (const Json &document : shop.documents(collection))
            lines << text(document, "$id") + u' ' + text(document, "$updatedAt");
    }
    lines.sort();
    return lines;
}

// The finished flag is left out on purpose: a run that only completes the setup and makes no
// record has a sum of 0.
int sum(const DemoSeedResult &a)
{
    return a.statuses + a.processes + a.taxRates + a.branches + a.storagePlaces + a.loaners + a.pieces + a.checklists +
        a.letterPapers + a.customers + a.jobs;
}

// A fresh shop made by the server's start, which made its statuses with it as with every new shop.
const DemoSeedResult kWholeDemo{.statuses = 0,
                                .processes = 1,
                                .taxRates = 3,
                                .branches = 1,
                                .storagePlaces = 8,
                                .loaners = 2,
                                .pieces = 40,
                                .checklists = 1,
                                .letterPapers = 1,
                                .customers = 4,
                                .jobs = 5,
                                .finished = true};

// A type of its own lets the test tell the stop it caused from a real failure of the seeding,
// which would throw something else.
struct Interrupted : std::runtime_error
{
    Interrupted()
        : std::runtime_error("unterbrochen")
    { }
};

// Needs the pdftotext program on the search path. A file that cannot be written or a non-zero exit
// code gives an empty string, so a check for expected words fails and does not pass by accident.
QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(u"document.pdf"_s));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    // Closing writes out what is still buffered; the other process opens the file by name and
    // would otherwise find it incomplete.
    file.close();
    QProcess process;
    process.start(u"pdftotext"_s, {u"-layout"_s, file.fileName(), u"-"_s});
    process.waitForFinished(30000);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

// Each test has a server of its own, started with the demo shop as `corvalind-server --demo` makes it.
class DemoSeedTest : public ::testing::Test
{
protected:
    // Also called by hand inside tests that need a new server for each round, so it has to leave
    // nothing behind from the round before. The cache is emptied here and in TearDown to keep
    // entries of one shop from being found for the next.
    void SetUp() override
    {
        cache().clearForTests();
        m_server = std::make_unique<TestServer>();
        m_login = server::ensureDemoShop(m_server->backend(), m_server->dataFolder());
    }
    void TearDown() override
    {
        m_server.reset();
        cache().clearForTests();
    }

    // With an endpoint given, only the address changes and the other client settings stay, which
    // lets a test send the run through a proxy. An error in the seeding comes out of the await as
    // an exception.
    DemoSeedResult seed(DemoSeedOptions options = {}, std::optional<QString> endpoint = {})
    {
        appwrite::ClientSettings settings = m_server->clientSettings();
        if (endpoint)
            settings.endpoint = *endpoint;
        return await(seedDemoShopOf(settings, m_server->dataFolder(), std::move(options)));
    }
    // Stops the seeding right after the step.
    void seedUntil(DemoSeedStep last)
    {
        // The callback runs after a step, so throwing from it leaves that step done and the
        // following ones untouched.
        DemoSeedOptions options{.afterStep = [last](DemoSeedStep step) {
            if (step == last)
                throw Interrupted();
        }};
        EXPECT_THROW(seed(std::move(options)), Interrupted) << demoSeedStepName(last).toStdString();
    }
    // Signs in anew on each call. The reader talks to the present server, so one made before a
    // TearDown is of no use after it.
    ShopReader reader() { return ShopReader(*m_server, m_login); }
    // The repositories as the application has them once the owner signed in and the shop is loaded.
    std::shared_ptr<StoreScope> ownerScope()
    {
        // The login does not carry the id of the shop's database, so it is read from the store
        // document first.
        ShopReader shop = reader();
        TestShop demo;
        demo.storeId = m_login.storeId;
        demo.databaseId = shop.database();
        demo.ownerEmail = m_login.email;
        demo.ownerPassword = m_login.password;
        return m_server->ownerScope(demo);
    }

    ScopedAppPaths m_paths;
    std::unique_ptr<TestServer> m_server;
    server::DemoLogin m_login;
};

// Turns the whole shop into text lines once and checks single lines, groups and counts in them.
// The same lines, the change times and the file list then serve as the state that the second run
// must leave alone.
TEST_F(DemoSeedTest, SetsTheShopUpAsItsFirstRunWouldAndASecondRunChangesNothing)
{
    ASSERT_EQ(seed(), kWholeDemo);
    ShopReader shop = reader();
    const QStringList contents = demoContents(shop, true);
    // Compares complete lines, so "Steuersatz 7" is not satisfied by a longer rate that begins
    // alike.
    const auto has = [&](const QString &line) { return contents.contains(line); };
    // Counts by the start of a line, and the blank at the end of the given start matters: "Kunde "
    // finds the four customers but not the line "Kunden gezählt 4".
    const auto count = [&](const QString &start) {
        return std::count_if(contents.begin(), contents.end(), [&](const QString &l) { return l.startsWith(start); });
    };

    // The statuses in the order of a repair, the hand-back last; each once.
    const QStringList statuses = {u"Angenommen"_s,      u"KVA angefordert"_s, u"KVA angenommen"_s,
                                  u"KVA abgelehnt"_s,   u"In Reparatur"_s,    u"Wartet auf Ersatzteil"_s,
                                  u"Extern angelegt"_s, u"Abholbereit"_s,     u"Abgeholt"_s};
    EXPECT_EQ(count(u"Status "_s), statuses.size());
    // The index in the line has to equal the position in the list above, and the word "Typ" after
    // the name makes the name match to its end.
    for (int i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(count(u"Status %1 %2 Typ"_s.arg(i).arg(statuses[i])), 1) << statuses[i].toStdString();
    EXPECT_TRUE(has(u"Status 1 KVA angefordert Typ 1 Farbe fffb8c00 Lagerfach leeren false"_s));
    EXPECT_TRUE(has(u"Status 8 Abgeholt Typ 0 Farbe ff757575 Lagerfach leeren true"_s));

    EXPECT_EQ(count(u"Abwicklung "_s), 1);
    EXPECT_TRUE(has(u"Abwicklung 0 Auftragsabwicklung Standard true"_s));
    EXPECT_EQ(count(u"Steuersatz "_s), 3);
    for (const QString &rate : {u"19"_s, u"7"_s, u"0"_s})
        EXPECT_TRUE(has(u"Steuersatz "_s + rate)) << rate.toStdString();
    EXPECT_EQ(count(u"Lagerfach "_s), 8);
    EXPECT_TRUE(has(uR"(Lagerfach 7 Fach T1 Gruppen ["Tablet"] Auftrag RK-0004)"_s));
    EXPECT_TRUE(has(u"Lagerfach 6 Fach A6 Gruppen [] Auftrag "_s));
    EXPECT_EQ(count(u"Leihgerät "_s), 2);
    EXPECT_TRUE(has(u"Leihgerät Leihgerät 1 Apple iPhone 11 353987101234561 ausgegeben false"_s));

    // Products with their pieces in stock: serial-numbered spare parts, counted accessories, a service.
    EXPECT_EQ(count(u"Produkt "_s), 6);
    // The stock figure in the product and the pieces counted from their own records are separate
    // data; both have to say 3 here.
    EXPECT_TRUE(has(u"Produkt DSP-IP13 Display iPhone 13 (OLED) Bestand 3 Status 0 Seriennummern true "
                    u"Dienstleistung false Preis 169.0 Steuer ja"_s));
    EXPECT_TRUE(has(u"Produkt LB-PX8 Ladebuchse Pixel 8 Bestand 2 Status 1 Seriennummern true "
                    u"Dienstleistung false Preis 34.9 Steuer ja"_s))
        << "two pieces at a warning level of two: the product warns";
    EXPECT_TRUE(has(u"Produkt PZG-UNI Panzerglas-Schutzfolie (universal) Bestand 20 Status 0 Seriennummern false "
                    u"Dienstleistung false Preis 14.9 Steuer ja"_s));
    EXPECT_TRUE(has(u"Teile DSP-IP13: 3"_s));
    EXPECT_TRUE(has(u"Teile SRV-DIAG: 1"_s));
    EXPECT_EQ(count(u"Checkliste "_s), 8);
    EXPECT_TRUE(has(uR"(Checkliste {"startValue":2,"endValue":2,"name":"Display und Touchscreen","notes":""})"_s));

    // The shop's data and the end of its first run.
    EXPECT_TRUE(has(u"Geschäft Handy-Werkstatt Demo, Hauptstraße 12, 10115 Berlin, 030 1234567, "
                    u"https://demo-werkstatt.example, Preise im Kiosk true, Ersteinrichtung offen false"_s));
    EXPECT_TRUE(has(u"Briefpapier gesetzt"_s));
    // Kept as a list of names, not just a count, so that a file replaced by the second run is
    // noticed too.
    const QStringList files = storedFiles(m_server->dataFolder());
    EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();

    // The jobs with their status, the standard process and, where the clerk agreed one, the repair price.
    EXPECT_EQ(count(u"Kunde "_s), 4);
    EXPECT_EQ(count(u"Auftrag "_s), 5);
    // Searches the job lines only, since a storage place line names the same card. The blanks
    // around the card make it match as a whole word, and an unknown card gives an empty string, on
    // which the checks fail.
    const auto jobLine = [&](const QString &card) {
        const auto found = std::find_if(contents.begin(), contents.end(), [&](const QString &l) {
            return l.startsWith(u"Auftrag "_s) && l.contains(u' ' + card + u' ');
        });
        return found == contents.end() ? QString() : *found;
    };
    // The start and the end of the line are checked separately; the fault names stand between
    // them.
    EXPECT_TRUE(jobLine(u"RK-0001"_s).startsWith(u"Auftrag 120001 RK-0001 Anna Schäfer iPhone 13"_s))
        << jobLine(u"RK-0001"_s).toStdString();
    EXPECT_TRUE(
        jobLine(u"RK-0001"_s).endsWith(u"Status Angenommen Standardabwicklung ja Preis 199.0 Lagerfach Fach A1"_s))
        << jobLine(u"RK-0001"_s).toStdString();
    EXPECT_TRUE(
        jobLine(u"RK-0002"_s).endsWith(u"Status In Reparatur Standardabwicklung ja Preis 89.0 Lagerfach Fach A2"_s))
        << jobLine(u"RK-0002"_s).toStdString();
    EXPECT_TRUE(
        jobLine(u"RK-0003"_s).endsWith(u"Status KVA angefordert Standardabwicklung ja Preis null Lagerfach Fach A3"_s))
        << "without an agreed price the catalogue's prices count: " << jobLine(u"RK-0003"_s).toStdString();

    // The seeding's saves are counted as a user's are.
    EXPECT_TRUE(has(u"Kunden gezählt 4"_s));
    EXPECT_TRUE(has(u"Hersteller Apple gezählt 2"_s));
    EXPECT_TRUE(has(u"Fehler Kein Ton gezählt 0"_s));
    EXPECT_TRUE(has(u"Fehler Display defekt gezählt 1"_s));

    // A second run finds the shop set up and changes nothing at all.
    const QStringList changed = lastChanges(shop);
    EXPECT_EQ(seed(), DemoSeedResult{});
    EXPECT_EQ(demoContents(shop, true), contents);
    EXPECT_EQ(lastChanges(shop), changed);
    EXPECT_EQ(storedFiles(m_server->dataFolder()), files);
}

// Seeds one shop without a stop as the measure, then takes a new server for each step, stops after
// that step, lets a second run finish and compares the result with the measure.
TEST_F(DemoSeedTest, ARunStoppedAfterAnyStepIsFinishedByTheNextWithoutMakingAnythingTwice)
{
    ASSERT_EQ(seed(), kWholeDemo);
    QStringList whole;
    {
        // The reader lives in a block of its own, so it is gone before the loop replaces the
        // server it reads from.
        ShopReader shop = reader();
        whole = demoContents(shop, true);
    }
    // Walks the enumeration by number, which relies on the steps having consecutive values from
    // shopData up to finished. A step added between the two is covered without a change here.
    for (DemoSeedStep step = DemoSeedStep::shopData; step != DemoSeedStep::finished;
         step = DemoSeedStep(int(step) + 1)) {
        SCOPED_TRACE(demoSeedStepName(step).toStdString());
        // The test framework calls these once per test, so each round calls them itself to get an
        // unseeded shop.
        TearDown();
        SetUp();
        DemoSeedResult made;
        seedUntil(step);
        // What the stopped run made is not seen by its result; the shop's contents tell instead.
        ShopReader shop = reader();
        // The address shows that the first step was done, and the flag at the end still says true;
        // in a completed shop the same line ends with false.
        EXPECT_TRUE(demoContents(shop, true)
                        .contains(u"Geschäft Handy-Werkstatt Demo, Hauptstraße 12, 10115 Berlin, "
                                  u"030 1234567, https://demo-werkstatt.example, Preise im "
                                  u"Kiosk true, Ersteinrichtung offen true"_s))
            << "a stopped run leaves the shop in its first run";
        made = seed();
        EXPECT_TRUE(made.finished);
        // Numbers are included here because a stop between two steps does not lose a number that
        // was already taken.
        EXPECT_EQ(demoContents(shop, true), whole);
        EXPECT_EQ(storedFiles(m_server->dataFolder()).size(), 1) << "one letter paper";
        // Stopped after the last step that makes records, the next run finds every one of them.
        if (step == DemoSeedStep::statistics) {
            // Here only the closing step is left, so the second run may report itself finished but
            // must not have made a single record.
            EXPECT_EQ(sum(made), 0);
        }
    }
}

// Counts the requests of an undisturbed run, then repeats the run on new servers and breaks the
// connection at six points along that count. After each break a direct run has to complete the
// shop.
TEST_F(DemoSeedTest, ARunCutOffInTheMiddleOfAStepIsFinishedByTheNext)
{
    // How many requests a whole seeding sends, counted through the proxy.
    int requests = 0;
    {
        ForwardingProxy proxy(m_server->port());
        // Lets every request through at once, so this run differs from a direct one only by being
        // counted.
        proxy.setGate([&](const ProxiedRequest &, ForwardingProxy::Release release) {
            ++requests;
            release();
        });
        ASSERT_EQ(seed({}, proxy.endpoint()), kWholeDemo);
    }
    QStringList whole;
    {
        ShopReader shop = reader();
        // Left without numbers because a break can come after a number was taken and before its
        // record was saved, which makes the next record's number higher.
        whole = demoContents(shop, false);
    }
    // Keeps the cut points meaningful: with more than 100 requests the first one lies at request
    // 11 or later, and the six lie well apart.
    ASSERT_GT(requests, 100);
    // The link drops at spread points of the run: inside the deliveries, between a customer's number and its
    // save, within the jobs' bookings.
    for (const int cut :
         {requests / 9, requests * 3 / 9, requests * 5 / 9, requests * 6 / 9, requests * 7 / 9, requests * 8 / 9}) {
        // Names the cut in any failure below. With 900 requests the cuts would be at 100, 300,
        // 500, 600, 700 and 800.
        SCOPED_TRACE("cut at request " + std::to_string(cut) + " of " + std::to_string(requests));
        TearDown();
        SetUp();
        // Held by pointer so that it can be destroyed while the seeding is still running.
        auto proxy = std::make_unique<ForwardingProxy>(m_server->port());
        int seen = 0;
        // With a cut at 100, requests 1 to 99 pass and the hundredth is held. The proxy is
        // destroyed from a timer and not here, because this function belongs to the proxy and is
        // still being run by it. Later requests are held as well, but only the one at the cut
        // starts the timer.
        proxy->setGate([&](const ProxiedRequest &, ForwardingProxy::Release release) {
            if (++seen < cut) {
                release();
                return;
            }
            // The request never reaches the server and the connection goes: as when the network drops.
            if (seen == cut)
                QTimer::singleShot(0, [&] { proxy.reset(); });
        });
        // Any exception will do, since how the loss of the connection is reported depends on where
        // the run was at that moment.
        EXPECT_ANY_THROW(seed({}, proxy->endpoint()));
        // Runs without the proxy, straight to the server that kept what the broken run had saved.
        const DemoSeedResult made = seed();
        EXPECT_TRUE(made.finished);
        ShopReader shop = reader();
        EXPECT_EQ(demoContents(shop, false), whole);
        EXPECT_EQ(storedFiles(m_server->dataFolder()).size(), 1) << "one letter paper";
    }
}

// Takes a seeded job through the way an edit goes: find it by its card, load it by id, change the
// notes, save, and load again. Status, process, price and storage place have to survive the save.
TEST_F(DemoSeedTest, ADemoJobLoadsAndSavesAgainThroughTheJobRepository)
{
    ASSERT_TRUE(seed().finished);
    const std::shared_ptr<StoreScope> scope = ownerScope();
    AppwriteStoreRepository stores(scope);
    const Store store = *await(stores.getCurrentStore());
    AppwriteJobRepository jobs(scope);
    const std::optional<Job> found = await(jobs.getJobByReturnCard(u"RK-0001"_s));
    ASSERT_TRUE(found);
    const Job loaded = await(jobs.getJobById(found->id));
    EXPECT_EQ(loaded.number, u"120001"_s);
    ASSERT_TRUE(loaded.statusId && !loaded.statusId->isEmpty());
    ASSERT_TRUE(loaded.process && !loaded.process->isEmpty());
    EXPECT_EQ(loaded.jobSum, std::optional(199.0));
    ASSERT_EQ(loaded.error.size(), 1);
    EXPECT_EQ(loaded.error.first().name, u"Display defekt"_s);

    AppwriteCustomerRepository customers(scope);
    const Customer customer = await(customers.getCustomerById(*loaded.customerId));
    // A copy is changed, because the update also wants the job as it was before.
    Job edited = loaded;
    edited.notes = u"Kunde ruft nachmittags an"_s;
    const Job saved = await(jobs.updateJob(
        edited, JobUpdate{.worker = u"Demo"_s, .previous = loaded, .customer = customer, .store = store}));
    EXPECT_EQ(saved.statusId, loaded.statusId);
    EXPECT_EQ(saved.process, loaded.process);
    // Read again from the server, so the checks cover what was stored and not just what the update
    // returned.
    const Job again = await(jobs.getJobById(loaded.id));
    EXPECT_EQ(again.notes, u"Kunde ruft nachmittags an"_s);
    EXPECT_EQ(again.jobSum, std::optional(199.0));
    EXPECT_EQ(again.storagePlaceId, loaded.storagePlaceId) << "the job keeps its storage place";
}

// Opens the editor bloc once with a job's id and once without. The first has to show the status
// stored with the job, the second the one a new job starts with; both have to arrive at the
// standard process.
TEST_F(DemoSeedTest, TheJobEditorOpensADemoJobAndANewJobWithTheirStatusAndTheStandardProcess)
{
    ASSERT_TRUE(seed().finished);
    const std::shared_ptr<StoreScope> scope = ownerScope();
    AppwriteStoreRepository stores(scope);
    const Store store = *await(stores.getCurrentStore());
    AppwriteUserRepository users(scope);
    const MyUser owner = await(users.getCurrentMyUser());
    const QList<Worker> workers = await(stores.listWorkers(store.teamID));
    AppwriteJobRepository jobs(scope);
    const Job demoJob = *await(jobs.getJobByReturnCard(u"RK-0002"_s));

    struct Case
    {
        const char *what;
        std::optional<QString> jobId;
        QString status;
    };
    const Case cases[] = {{"a demo job", demoJob.id, u"In Reparatur"_s}, {"a new job", std::nullopt, u"Angenommen"_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = std::make_shared<AddJobBloc>(
            AddJobBloc::Opening{.myUser = owner, .jobId = c.jobId, .store = store},
            appwriteJobEditorRepositories(scope));
        editor->add(add_job::LoadData{.workers = workers});
        // Both conditions are needed: a bloc that has not yet begun could be idle, and one that
        // has left the loading status could still be working.
        EXPECT_TRUE(
            waitUntil([&] { return editor->isIdle() && editor->state().status != AddJobStatus::loading; }, 20000));
        // A reference into the editor's state, so it is used up before the editor is closed at the
        // end of the round.
        const AddJobState &state = editor->state();
        EXPECT_NE(state.status, AddJobStatus::error) << state.message.value_or(QString()).toStdString();
        ASSERT_TRUE(state.statusElement);
        EXPECT_EQ(state.statusElement->name, c.status);
        ASSERT_TRUE(state.process);
        EXPECT_EQ(state.process->name, u"Auftragsabwicklung"_s);
        EXPECT_TRUE(state.process->main);
        // Waits for the editor to be closed before the next case opens its own on the same scope.
        await(AddJobBloc::closeEditor(editor));
    }
}

// Follows the letter paper from the stored file to the printed sheet: first its bytes and its
// text, then the job sheet's text, and last the rendered pages, because a paper drawn as a picture
// cannot be found by its text.
TEST_F(DemoSeedTest, TheLetterPaperIsAPdfWithTheShopsDataThatTheJobSheetPrintsOn)
{
    ASSERT_TRUE(seed().finished);
    ShopReader shop = reader();
    const QString fileId = text(shop.store(), "pdfLetter");
    ASSERT_FALSE(fileId.isEmpty());
    const QByteArray paper = shop.download(ids::bucket::kLetterPaper, fileId);
    ASSERT_TRUE(paper.startsWith("%PDF-")) << paper.left(40).toStdString();
    const QString paperText = pdfText(paper);
    for (const QString &expected :
         {u"Handy-Werkstatt Demo"_s, u"Hauptstraße 12 · 10115 Berlin"_s, u"Telefon 030 1234567"_s,
          u"inhaber@demo-werkstatt.example"_s, u"Öffnungszeiten"_s, u"Inhaberin: Dana Demo"_s})
        EXPECT_TRUE(paperText.contains(expected)) << expected.toStdString() << " in\n" << paperText.toStdString();

    // The job sheet as the job editor prints it: the letter paper read where the documents read it.
    const std::shared_ptr<StoreScope> scope = ownerScope();
    AppwriteStoreRepository stores(scope);
    const Store store = *await(stores.getCurrentStore());
    const std::optional<QByteArray> stored = await(stores.getLetterPaper(store.pdfLetter));
    ASSERT_TRUE(stored);
    // The repository and the plain download have to give the same bytes, so what was checked above
    // is also what the sheet is printed on.
    EXPECT_EQ(*stored, paper);
    AppwriteJobRepository jobs(scope);
    const Job job = *await(jobs.getJobByReturnCard(u"RK-0001"_s));
    AppwriteCustomerRepository customers(scope);
    AppwriteDeviceRepository devices(scope);
    pdf::JobSheetInput input{.job = job,
                             .customer = await(customers.getCustomerById(*job.customerId)),
                             .device = await(devices.getDeviceById(*job.deviceID)),
                             .letterPaper = {.draw = true, .pdf = stored},
                             .store = store,
                             .createdImageBytes = std::nullopt,
                             .finishedImageBytes = std::nullopt,
                             .loaner = std::nullopt};
    const QByteArray sheet = pdf::PDFApi::buildJobSheet(input).toPdf();
    const QString sheetText = pdfText(sheet);
    EXPECT_TRUE(sheetText.contains(u"120001"_s)) << sheetText.toStdString();
    EXPECT_TRUE(sheetText.contains(u"Anna Schäfer"_s)) << sheetText.toStdString();
    // Only the letter paper is taken out of the input, so differences between the two sheets come
    // from the paper alone.
    input.letterPaper = {};
    const QByteArray plain = pdf::PDFApi::buildJobSheet(input).toPdf();

    // The documents draw the letter paper as a picture behind the page: its header and footer show on the
    // sheet where the paper has them. A sheet without it is blank at the foot, and names the shop at its head.
    constexpr double kScale = 2.0;
    const QImage paperPage = pdf::renderFirstPage(paper, kScale);
    const QImage sheetPage = pdf::renderFirstPage(sheet, kScale);
    const QImage plainPage = pdf::renderFirstPage(plain, kScale);
    // The pages are compared pixel by pixel at the same coordinates, which makes sense only if
    // both have the same size.
    ASSERT_EQ(paperPage.size(), sheetPage.size());
    // The paper's ink, and on the sheets anything clearly darker than the white of the page.
    const auto ink = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 110; };
    // The limit is looser than the one for ink, since drawing the paper as a picture may soften
    // its edges. A pixel with grey value 100 on the paper still counts as shown if the sheet has
    // 150 there.
    const auto marked = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 200; };
    struct Band
    {
        double top, bottom;
        bool plainHasHead;
    };
    // The bands are given in page units and multiplied by the scale: 30 to 105 becomes the pixel
    // rows 60 to 209, and 780 to 841 the rows 1560 to 1681.
    for (const auto &[top, bottom, plainHasHead] : {Band{30.0, 105.0, true}, Band{780.0, 841.0, false}}) {
        int inked = 0, shown = 0, onPlain = 0;
        for (int y = int(top * kScale); y < int(bottom * kScale) && y < paperPage.height(); ++y) {
            for (int x = 0; x < paperPage.width(); ++x) {
                // Counted before pixels without ink are skipped, because the plain sheet has to be
                // judged over the whole band and not just where the paper is printed.
                if (marked(plainPage, x, y))
                    ++onPlain;
                if (!ink(paperPage, x, y))
                    continue;
                ++inked;
                shown += marked(sheetPage, x, y) ? 1 : 0;
            }
        }
        SCOPED_TRACE("band " + std::to_string(top) + " to " + std::to_string(bottom));
        // A minimum of ink keeps the next check from resting on a few stray pixels.
        EXPECT_GT(inked, 500) << "the letter paper has its header and footer there";
        // Nine tenths are enough, which leaves room for thin strokes lost in drawing: of 1000
        // inked pixels more than 900 have to show.
        EXPECT_GT(shown, inked * 9 / 10);
        if (plainHasHead)
            EXPECT_GT(onPlain, 0);
        else
            EXPECT_EQ(onPlain, 0);
    }
    // The rows above prove only that something is printed at the head of the plain sheet; its text
    // shows that it is the shop's name, address and telephone number.
    const QString plainText = pdfText(plain);
    for (const QString &head :
         {u"Handy-Werkstatt Demo"_s, u"Hauptstraße 12 · 10115 Berlin"_s, u"Telefon 030 1234567"_s})
        EXPECT_TRUE(plainText.contains(head)) << head.toStdString() << " in\n" << plainText.toStdString();
}

} // namespace
