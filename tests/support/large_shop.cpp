/*
 * Fills a server with a shop of computed records and keeps it for later callers. The constructor
 * prepares the shop, lets the restore pull packages from ShopPackages until none are left, then
 * prints the time and the store's size. Each record follows from its index, so tests can work out
 * what a job or customer holds without reading it first.
 */
#include "support/large_shop.h"

#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/file_handling_repository/backup_package.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <string>

namespace corvalind::testing {

namespace {

using namespace Qt::StringLiterals;

// Records of one family handed to the restore at a time; the restore cuts each package into parts of its own.
constexpr int kRecordsPerPackage = 20'000;

const QStringList kManufacturers = {u"Fernwerk"_s, u"Nordlicht"_s, u"Kestrel"_s};
const QStringList kModels = {u"Aurora"_s, u"Boreal"_s, u"Cirrus"_s, u"Delta"_s, u"Eos"_s, u"Flint"_s, u"Gale"_s};

// Customers are dealt out in turn by the remainder: job 60,000 belongs to customer 0 again. So
// customers 0 to 39,999 have two jobs and the others one. The id and name must match what
// customerDocument writes.
Json jobDocument(int job)
{
    return Json{{"$id", "auftrag" + std::to_string(job)},
                {"number", std::to_string(LargeShop::kFirstJobNumber + job)},
                {"manufacturer", LargeShop::jobManufacturer(job).toStdString()},
                {"modell", LargeShop::jobModel(job).toStdString()},
                {"group", "Smartphone"},
                {"error", Json::array()},
                {"customer", "Kundin " + std::to_string(job % LargeShop::kCustomers)},
                {"customerID", "kunde" + std::to_string(job % LargeShop::kCustomers)},
                {"archived", LargeShop::jobArchived(job)}};
}

Json customerDocument(int customer)
{
    // House numbers run from 1 to 200 and postcodes from 10000 to 10089, so many customers share
    // them: customer 250 lives at number 51 in 10070.
    return Json{{"$id", "kunde" + std::to_string(customer)},
                {"number", std::to_string(LargeShop::kFirstCustomerNumber + customer)},
                {"category", "Kunde"},
                {"firstName", "Kim"},
                {"lastName", "Kundin " + std::to_string(customer)},
                {"street", "Hauptstraße " + std::to_string(1 + customer % 200)},
                {"plz", std::to_string(10000 + customer % 90)},
                {"city", "Musterstadt"}};
}

Json deviceDocuments()
{
    // One device per manufacturer; its model names are not among those the jobs use.
    Json devices = Json::array();
    for (qsizetype i = 0; i < kManufacturers.size(); ++i)
        devices.push_back(Json{{"$id", "geraet" + std::to_string(i)},
                               {"manufacturer", kManufacturers.at(i).toStdString()},
                               {"modell", "Modell " + std::to_string(i)},
                               {"group", "Smartphone"}});
    return devices;
}

// The packages of the shop one after the other: the catalogue's devices, then the jobs and customers in
// packages of kRecordsPerPackage records.
class ShopPackages
{
public:
    // Gives one package with devices, five with jobs and three with customers; the call after
    // those returns nullopt, which ends the restore.
    std::optional<BackupPackage> next()
    {
        if (!m_devicesSent) {
            m_devicesSent = true;
            return BackupPackage::of(Json{{"devices", deviceDocuments()}});
        }
        if (m_jobs < LargeShop::kJobs)
            return package("jobs", m_jobs, LargeShop::kJobs, &jobDocument);
        if (m_customers < LargeShop::kCustomers)
            return package("customers", m_customers, LargeShop::kCustomers, &customerDocument);
        return std::nullopt;
    }

private:
    // Moves `from`, the caller's own counter, past the records it packs, so the next call goes on
    // where this one stopped.
    static BackupPackage package(const char *family, int &from, int count, const std::function<Json(int)> &document)
    {
        Json records = Json::array();
        // Capped at the count, so a last package may be smaller when the count is no multiple of
        // the package size.
        const int to = std::min(from + kRecordsPerPackage, count);
        for (; from < to; ++from)
            records.push_back(document(from));
        return BackupPackage::of(Json{{family, std::move(records)}});
    }

    bool m_devicesSent = false;
    int m_jobs = 0;
    int m_customers = 0;
};

} // namespace

QString LargeShop::jobManufacturer(int job)
{
    // Gives shares of 10, 30 and 60 percent. The remainder 0 also marks archived jobs, so the
    // Kestrel jobs are exactly the archived ones.
    const int tenth = job % 10;
    return kManufacturers.at(tenth == 0 ? 2 : tenth <= 3 ? 1 : 0);
}

// Seven models against a cycle of ten for the manufacturers: the pairs repeat only after 70 jobs.
// Job 10 is a Delta, since 10 % 7 is 3.
QString LargeShop::jobModel(int job) { return kModels.at(job % kModels.size()); }

QStringList LargeShop::manufacturers() { return kManufacturers; }

LargeShop::LargeShop()
    : m_shop(m_server.createShop(u"Große Werkstatt"_s, u"inhaber@grosse-werkstatt.example"_s, u"geheim-123"_s))
    , m_scope(m_server.ownerScope(m_shop))
{
    m_server.finishFirstRun(m_shop);
    AppwriteFileHandlingRepository restore(
        m_scope,
        {.interval = std::chrono::milliseconds(50), .rounds = 6000, .firstPause = std::chrono::milliseconds(20)});
    ShopPackages packages;
    QElapsedTimer timer;
    timer.start();
    // Blocks until the restore has ended, so the lambda may refer to the local packages. A failure
    // leaves the constructor as an exception.
    await(restore.restoreBackup([&packages] { return packages.next(); }, {}));
    m_madeIn = std::chrono::milliseconds(timer.elapsed());
    // The store file's size beside the time: what the server's README says of a shop this large.
    const QDir data(m_server.dataFolder());
    // A write-ahead log can hold pages not yet in the main file, so both are added; a missing file
    // counts as 0.
    const qint64 storeBytes = QFileInfo(data.filePath(u"corvalind.sqlite"_s)).size() +
        QFileInfo(data.filePath(u"corvalind.sqlite-wal"_s)).size();
    std::printf("[ shop-scale ] %d jobs and %d customers written in %.1f s; store file with its log %.0f MB\n", kJobs,
                kCustomers, double(m_madeIn.count()) / 1000.0, double(storeBytes) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

LargeShop &largeShop()
{
    static LargeShop *shop = nullptr;
    if (!shop) {
        // If this throws, the pointer stays null and the next call tries again.
        shop = new LargeShop;
        // Gone with the application, while the event loop's objects the server uses still exist.
        qAddPostRoutine([] {
            // The static pointer needs no capture, so the lambda converts to the plain function
            // pointer that qAddPostRoutine takes.
            delete shop;
            shop = nullptr;
        });
    }
    return *shop;
}

} // namespace corvalind::testing
