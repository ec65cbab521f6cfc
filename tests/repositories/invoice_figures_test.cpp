/*
 * Checks the texts and amounts that jobs and cost estimates put on an invoice, and the statistics
 * drawn from a customer's jobs and invoices. Each test stores what it needs through the shared
 * fixtures, asks AppwriteJobInvoiceFigures on the same scope and compares the result with figures
 * worked out by hand. Devices are stored before the jobs are built, because a job refers to its
 * device by the id that creation returns. The position tests keep their jobs in memory, while the
 * statistics test stores them as documents.
 */
#include "invoice_fixture.h"

#include "core/utils/clock.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/entities/error_entity.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/store_repository/store_ids.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using testing::await;
using testing::InvoiceTest;
using namespace Qt::StringLiterals;

// A fault carries no price: the amounts are found by its id among the errorPrices of the job's
// device.
Error fault(const QString &id, const QString &name)
{
    Error error;
    error.id = id;
    error.name = name;
    return error;
}

// The serial number is derived from the job number: 120001 becomes 3569120001, which the
// descriptions below expect. jobSum is left alone, so pricing falls to the device's entries unless
// a test sets it.
Job jobOn(const QString &deviceId, const QString &number, const QList<Error> &faults)
{
    Job job;
    job.number = number;
    job.deviceID = deviceId;
    job.imei = u"3569"_s + number;
    job.error = faults;
    return job;
}

class JobFiguresTest : public InvoiceTest
{
protected:
    // Group and manufacturer are fixed, so the expected names for these devices start with
    // "Smartphone   Fernwerk". Callers need the returned device, as its id is what their jobs
    // store.
    Device createDevice(const QString &modell, const QList<ErrorPrice> &prices)
    {
        Device device;
        device.group = u"Smartphone"_s;
        device.manufacturer = u"Fernwerk"_s;
        device.modell = modell;
        device.errorPrices = prices;
        return await(AppwriteDeviceRepository(scope()).createDevice(device));
    }
};

// ---- positions from faults ------------------------------------------------------------------------------------

TEST_F(JobFiguresTest, EachFaultOfEachJobBecomesAPositionPricedByItsDevice)
{
    const Error display = fault(u"f-display"_s, u"Display"_s);
    const Error akku = fault(u"f-akku"_s, u"Akku"_s);
    // Covers two ways a price can be missing: the Akku entry has a b2b price but no b2c price, and
    // the F13 has no entries at all.
    const Device f12 = createDevice(u"F12"_s, {{display.id, 129.0, 108.4, true}, {akku.id, std::nullopt, 40.0, true}});
    const Device f13 = createDevice(u"F13"_s, {});
    const QList<Job> jobs = {jobOn(f12.id, u"120001"_s, {display, akku}), jobOn(f13.id, u"120002"_s, {akku, display}),
                             jobOn(f12.id, u"120003"_s, {})};

    AppwriteJobInvoiceFigures figures(scope());
    const JobPositions made = await(figures.generateInvoicePositionsJob(jobs, {.imei = true}));
    ASSERT_EQ(made.positions.size(), 4) << "a job without faults gives none";
    const QList<qint64> numbers = {made.positions[0].number, made.positions[1].number, made.positions[2].number,
                                   made.positions[3].number};
    // Numbers rise by 10 per job, not per position: both faults of 120001 share 10 and both of
    // 120002 share 20.
    EXPECT_EQ(numbers, (QList<qint64>{10, 10, 20, 20}));
    const InvoicePosition &first = made.positions[0];
    EXPECT_EQ(first.name, u"Smartphone   Fernwerk F12\nDisplay"_s);
    EXPECT_EQ(first.description, u"Auftragsnummer: 120001\nIMEI / Seriennummer: 3569120001"_s);
    EXPECT_EQ(first.b2c, 129.0);
    EXPECT_EQ(first.b2b, 108.4);
    EXPECT_EQ(first.count, 1.0);
    EXPECT_TRUE(first.partId.isEmpty());
    EXPECT_EQ(first.tax, std::nullopt);
    EXPECT_EQ(made.positions[1].b2c, 0.0) << "a missing price reads 0";
    EXPECT_EQ(made.positions[1].b2b, 40.0);
    EXPECT_EQ(made.positions[2].b2c, 0.0) << "a fault without a price entry is priced 0";
    EXPECT_EQ(made.positions[2].b2b, 0.0);
    EXPECT_EQ(made.devices.size(), 2) << "each device loaded once and handed back";
    EXPECT_TRUE(made.devices.contains(f12.id));
    EXPECT_TRUE(made.devices.contains(f13.id));

    // A device the caller already has is not loaded again: this one exists nowhere on the backend.
    Device known;
    known.group = u"Tablet"_s;
    known.manufacturer = u"Eigenbau"_s;
    known.modell = u"T1"_s;
    known.id = u"nur-hier"_s;
    // The last argument maps ids to devices already at hand. With imei off, the `custom` text
    // takes the place of the label, while the number behind it stays the job's imei.
    const JobPositions fromKnown = await(figures.generateInvoicePositionsJob(
        {jobOn(known.id, u"120009"_s, {display})}, {.imei = false, .custom = u"Gerätenummer"_s}, {{known.id, known}}));
    ASSERT_EQ(fromKnown.positions.size(), 1);
    EXPECT_EQ(fromKnown.positions[0].name, u"Tablet   Eigenbau T1\nDisplay"_s);
    EXPECT_EQ(fromKnown.positions[0].description, u"Auftragsnummer: 120009\nGerätenummer: 3569120009"_s);

    const JobPositions plain = await(figures.generateInvoicePositionsJob({jobOn(f13.id, u"7"_s, {akku})}, {}));
    EXPECT_EQ(plain.positions[0].description, u"Auftragsnummer: 7\nSeriennummer: 35697"_s);

    Job withoutDevice = jobOn(QString(), u"8"_s, {akku});
    // jobOn has put a value into the optional, even if a blank one; only reset makes the device id
    // truly absent.
    withoutDevice.deviceID.reset();
    EXPECT_THROW(await(figures.generateInvoicePositionsJob({withoutDevice}, {})), UserMessage);
}

// The price stored on the job is what the customer's job sheet promised: billing the catalogue price instead
// would bill more than agreed.
TEST_F(JobFiguresTest, AJobWithAHandSetPriceGivesOnePositionAtThatPriceNamingItsFaults)
{
    const Error display = fault(u"f-display"_s, u"Display defekt"_s);
    const Error akku = fault(u"f-akku"_s, u"Akku schwach"_s);
    // By these entries both faults would cost 248.99 + 89.00 = 337.99, well away from the 199.00
    // agreed below, so a mix-up shows.
    const Device phone = createDevice(u"F12"_s, {{display.id, 248.99, 209.23, true}, {akku.id, 89.0, 74.79, true}});
    Job agreed = jobOn(phone.id, u"120001"_s, {display, akku});
    agreed.jobSum = 199.0;
    Job free = jobOn(phone.id, u"120002"_s, {display});
    // A set 0 is a price, not a missing one: the job gives a single position at 0 instead of the
    // catalogue's 248.99.
    free.jobSum = 0.0;
    Job noFaults = jobOn(phone.id, u"120003"_s, {});
    // A job with neither faults nor a set price gives no position. This one does, named
    // "Reparatur" for want of a fault.
    noFaults.jobSum = 35.5;
    const Job catalogue = jobOn(phone.id, u"120004"_s, {display, akku});

    AppwriteJobInvoiceFigures figures(scope());
    const JobPositions made = await(figures.generateInvoicePositionsJob({agreed, free, noFaults, catalogue}, {}));
    struct Expected
    {
        qint64 number;
        QString name;
        double b2c;
        double b2b;
    };
    // The hand-set price appears as b2c and b2b alike, with the fault names joined by commas. Job
    // 120004 has no such price and falls back to one position per fault, both numbered 40.
    const QList<Expected> expected = {
        {10, u"Smartphone   Fernwerk F12\nDisplay defekt, Akku schwach"_s, 199.0, 199.0},
        {20, u"Smartphone   Fernwerk F12\nDisplay defekt"_s, 0.0, 0.0},
        {30, u"Smartphone   Fernwerk F12\nReparatur"_s, 35.5, 35.5},
        {40, u"Smartphone   Fernwerk F12\nDisplay defekt"_s, 248.99, 209.23},
        {40, u"Smartphone   Fernwerk F12\nAkku schwach"_s, 89.0, 74.79},
    };
    ASSERT_EQ(made.positions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const InvoicePosition &position = made.positions[i];
        EXPECT_EQ(position.number, expected[i].number) << i;
        EXPECT_EQ(position.name, expected[i].name) << i;
        EXPECT_EQ(position.b2c, expected[i].b2c) << i;
        EXPECT_EQ(position.b2b, expected[i].b2b) << i;
        EXPECT_EQ(position.count, 1.0) << i;
        EXPECT_EQ(position.tax, std::nullopt) << i;
    }
    EXPECT_EQ(made.positions[0].description, u"Auftragsnummer: 120001\nSeriennummer: 3569120001"_s);
}

// ---- positions from cost estimates ----------------------------------------------------------------------------

struct EstimateCase
{
    const char *name;
    // Each group holds alternatives, of which at most one reaches the invoice.
    QList<KvaGroup> required;
    QList<KvaGroup> optional;
    QStringList names; // of the positions made, in order
};

// JobFiguresTest already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second Test base.
class EstimatePositionsTest
    : public JobFiguresTest
    , public ::testing::WithParamInterface<EstimateCase>
{ };

TEST_P(EstimatePositionsTest, TheChosenPositionsOfEachEstimateAreProposed)
{
    const Device device = createDevice(u"F12"_s, {});
    Kva kva;
    kva.jobNumber = u"120001"_s;
    kva.kvaPrice = 89.0;
    kva.kvaDescription = u"Display tauschen"_s;
    kva.requiredPositions = GetParam().required;
    kva.optionalPositions = GetParam().optional;
    const Job job = jobOn(device.id, u"120001"_s, {});

    AppwriteJobInvoiceFigures figures(scope());
    // The same estimate twice: numbering runs on across the estimates.
    const QList<InvoicePosition> made = await(figures.generateInvoicePositionsKvas({{job, kva}, {job, kva}}, {}));
    QStringList names;
    for (const InvoicePosition &position : made)
        names << position.name.value_or(QString());
    EXPECT_EQ(names, GetParam().names + GetParam().names);
    // Here each position gets a number of its own, unlike those made from jobs: two positions from
    // each of the two estimates are numbered 10, 20, 30, 40.
    for (qsizetype i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i].number, 10 * (i + 1));
    // Applies to the case without required groups, where the first position stands for the
    // estimate itself and its price of 89 goes into both b2c and b2b. The check for emptiness
    // guards made[0].
    if (!made.isEmpty() && GetParam().required.isEmpty()) {
        EXPECT_EQ(made[0].description, u"Display tauschen\n\nSeriennummer: 3569120001"_s);
        EXPECT_EQ(made[0].b2c, 89.0);
        EXPECT_EQ(made[0].b2b, 89.0);
    }
}

// The second field is the price and the last one marks the position as chosen: true for kDisplay
// and kGlass, false for the other two.
const KvaPosition kDisplay{u"Display"_s, 80.0, std::nullopt, true};
const KvaPosition kDisplayCheap{u"Display günstig"_s, 50.0, std::nullopt, false};
const KvaPosition kGlass{u"Schutzglas"_s, 15.0, std::nullopt, true};
const KvaPosition kCase{u"Hülle"_s, 20.0, std::nullopt, false};

// The first case has no required group, so the estimate itself leads, followed by Schutzglas, as
// the Hülle before it is not chosen. The second skips the unchosen "Display günstig" and takes one
// of two equal glasses. The third has a required group with nothing chosen, which gives no
// positions and no fallback to the estimate itself.
INSTANTIATE_TEST_SUITE_P(
    , EstimatePositionsTest,
    ::testing::Values(EstimateCase{"withoutGroupsTheEstimateItself",
                                   {},
                                   {{kCase, kGlass}},
                                   {u"Smartphone   Fernwerk F12\nDurchführung Kostenvoranschlag zu Auftrag 120001"_s,
                                    u"Schutzglas"_s}},
                      EstimateCase{"theFirstChosenOfEachGroup",
                                   {{kDisplayCheap, kDisplay}, {kGlass, kGlass}},
                                   {{kCase}},
                                   {u"Display"_s, u"Schutzglas"_s}},
                      EstimateCase{"nothingChosenGivesNothing", {{kDisplayCheap}}, {{kCase}}, {}}),
    [](const auto &param) { return std::string(param.param.name); });

// ---- customer statistics --------------------------------------------------------------------------------------

class CustomerStatisticsTest : public JobFiguresTest
{
protected:
    // Written as a raw document so that the test can choose the id. The link runs upwards: a child
    // lists its parents, and a parent's document does not name its children.
    void addCustomer(const QString &id, const QStringList &parents)
    {
        addDocument(store_ids::customers(),
                    {{"number", id.toStdString()},
                     {"firstName", "Kim"},
                     {"lastName", id.toStdString()},
                     {"street", ""},
                     {"plz", ""},
                     {"city", ""},
                     {"parentCustomers", toJson(parents)}},
                    id);
    }
    // A job of the customer; `arrived` gives it a history entry naming the arrival status.
    QString addJob(const QString &number, const QString &customerId, const QString &manufacturer, bool arrived,
                   bool exchanged = false)
    {
        Json historie = Json::array();
        // Arrived jobs differ from the others only in this message, so the arrival has to be read
        // from the status name quoted in it.
        JobHistorie entry = JobHistorie::empty();
        entry.message = arrived ? u"Der Status wurde auf \"Eingetroffen\" gesetzt"_s : u"Auftrag angelegt"_s;
        historie.push_back(dumpJson(entry.toJson()).toStdString());
        Json faults = Json::array();
        // The statistics are later given this same fault as the one that marks an exchange.
        if (exchanged)
            faults.push_back(ErrorEntity::embeddedText(m_exchange, shop().storeId).toStdString());
        return addDocument(store_ids::jobs(),
                           {{"number", number.toStdString()},
                            {"customer", "Kim"},
                            {"customerID", customerId.toStdString()},
                            {"group", "Smartphone"},
                            {"manufacturer", manufacturer.toStdString()},
                            {"modell", "X"},
                            {"error", faults},
                            {"historie", historie}});
    }
    void addInvoice(const QStringList &jobIds, double gross, double net)
    {
        // Both sums are set by hand below, so a test can choose a net amount that does not follow
        // from the gross.
        Invoice invoice = invoiceOf(customerNamed(u"Kim"_s, u"C"_s), gross, Clock::now());
        invoice.jobIds = jobIds;
        invoice.sumBrutto = gross;
        invoice.sumNetto = net;
        await(AppwriteInvoiceRepository(scope()).createInvoice(invoice, false, false));
    }

    Error m_exchange = fault(u"f-tausch"_s, u"Gerätetausch"_s);
};

TEST_F(CustomerStatisticsTest, TheCustomerAndItsChildrenAreCountedWithAllTheirJobs)
{
    addCustomer(u"kundeC"_s, {});
    addCustomer(u"kundeD"_s, {u"kundeC"_s});
    addCustomer(u"kundeE"_s, {u"kundeD"_s}); // a child's child does not count
    // More jobs than one page holds.
    for (int n = 0; n < 101; ++n)
        addJob(u"5%1"_s.arg(n, 3, 10, QLatin1Char('0')), u"kundeC"_s, u"Fernwerk"_s, false);
    // The jobs stored just before are numbered 5000 to 5100, 101 in all. With 900 and 901, kundeC
    // has 103 jobs on Fernwerk devices.
    const QString repaired = addJob(u"900"_s, u"kundeC"_s, u"Fernwerk"_s, true);
    const QString exchanged = addJob(u"901"_s, u"kundeC"_s, u"Fernwerk"_s, true, true);
    const QString otherArrived = addJob(u"800"_s, u"kundeD"_s, u"Andere"_s, true);
    const QString otherReleased = addJob(u"801"_s, u"kundeD"_s, u"Andere"_s, false);
    // Belongs to the child's child: counting it would raise the Fernwerk figures to 104 released
    // and 3 arrived.
    addJob(u"700"_s, u"kundeE"_s, u"Fernwerk"_s, true);
    addInvoice({repaired, otherReleased}, 100.0, 84.03); // found through two jobs, counted once per group
    // The third decimal is there for the rounding: 10.006 must come out as 10.01.
    addInvoice({exchanged}, 50.0, 10.006);
    addInvoice({otherArrived}, 30.0, 25.21);

    Status arrival;
    arrival.name = u"Eingetroffen"_s;
    Manufacturer fernwerk;
    fernwerk.manufacturer = u"Fernwerk"_s;
    AppwriteJobInvoiceFigures figures(scope());
    const Json statistics = await(figures.generateCustomerStatistics(
        {u"kundeC"_s, Clock::now().addSecs(-3600), Clock::now().addSecs(3600), {arrival}, m_exchange, fernwerk}));

    std::vector<std::string> keys;
    for (const auto &item : statistics.items())
        keys.push_back(item.key());
    // The keys are compared as a list, so their order is part of the expected result.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"released", "arrived", "process", "income_repaired", "income_exchanged",
                                        "job_numbers_released", "job_numbers_arrived"}));
    // Arrived jobs count here too: 101 + 2 = 103 for Fernwerk, and 800 and 801 for the others.
    EXPECT_EQ(statistics["released"], Json::parse(R"({"manufacturer": 103, "others": 2})"));
    EXPECT_EQ(statistics["arrived"], Json::parse(R"({"manufacturer": 2, "others": 1})"));
    // Covers arrived jobs alone: 900 and 800 as repaired, 901 as exchanged. 801 has no arrival
    // entry and is left out.
    EXPECT_EQ(statistics["process"], Json::parse(R"({"repaired": {"manufacturer": 1, "others": 1},
                              "exchanged": {"manufacturer": 1, "others": 0}})"));
    // Income is not limited to arrived jobs: the first invoice reaches the others through 801 and
    // counts in full in both groups. That gives 100 + 30 = 130 gross and 84.03 + 25.21 = 109.24
    // net.
    EXPECT_EQ(statistics["income_repaired"], Json::parse(R"({"manufacturer": {"gross": 100.0, "net": 84.03},
                              "others": {"gross": 130.0, "net": 109.24}})"));
    EXPECT_EQ(statistics["income_exchanged"], Json::parse(R"({"manufacturer": {"gross": 50.0, "net": 10.01},
                              "others": {"gross": 0.0, "net": 0.0}})"));
    // The order matters in this comparison: 901, stored after 900 and higher in number, comes
    // first.
    EXPECT_EQ(statistics["job_numbers_arrived"], Json::parse(R"({"manufacturer": ["901", "900"], "others": ["800"]})"));
    EXPECT_EQ(statistics["job_numbers_released"]["manufacturer"].size(), 103u);
    EXPECT_EQ(statistics["job_numbers_released"]["others"], Json::parse(R"(["801", "800"])"));
}

} // namespace
} // namespace corvalind
