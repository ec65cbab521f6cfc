/*
 * Builds proposed invoice lines from repair jobs or cost estimates, and adds up a customer's jobs
 * and invoices as statistics. The helpers at the top work on models already in memory, while the
 * coroutines fetch devices, customers, jobs and invoices and pass them to those helpers. Both
 * position builders share the device check, the serial label and the line template, and load a
 * missing device at most once per call. The statistics depend on a fixed order: customer family,
 * its jobs, the invoices of those jobs, then the split into manufacturer and others. The scope is
 * the one piece of state kept between calls.
 */
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/logger.h"
#include "core/utils/iso_date.h"
#include "repositories/common/record_repository.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/store_repository/store_ids.h"

#include <algorithm>

namespace corvalind {

using appwrite::Query;

namespace {

// Limit of the single invoice query in firstInvoiceOf, which uses just the first document of the
// answer.
constexpr int kPage = 100;
// Position numbers are multiples of this and start at one step, so the first is 10 and the second
// 20.
constexpr qint64 kNumberStep = 10;

// Both position builders call this before they look up a device. A job without one ends the whole
// call with the message, so the caller gets no partial list.
QString deviceIdOf(const Job &job)
{
    if (!job.deviceID || job.deviceID->isEmpty())
        throw UserMessage(QStringLiteral("Auftrag %1 hat kein Gerät").arg(job.number));
    return *job.deviceID;
}

// Puts one price on both the business and the private side; a caller with two different prices
// overwrites b2b and b2c afterwards, as the fault loop in generateInvoicePositionsJob does. Tax,
// product and part data are not set here and keep the defaults of InvoicePosition.
InvoicePosition proposal(const QString &name, const std::optional<QString> &description, qint64 number, double price)
{
    InvoicePosition position;
    position.name = name;
    position.description = description;
    position.number = number;
    position.count = 1;
    position.b2b = price;
    position.b2c = price;
    return position;
}

// The one position of a job whose repair price was set by hand: that price is what the customer's job sheet
// promised, so it is billed instead of the catalogue prices of the faults, which the position names. It is the
// same figure for a business invoice (net) as for a private one (gross), as the job's price shown in the editor.
InvoicePosition agreedPricePosition(const Job &job, const Device &device, const QString &description, qint64 number)
{
    QStringList faults;
    for (const Error &fault : job.error)
        faults << fault.name;
    // Faults "Display" and "Akku" become "Display, Akku". A job can have a hand-set price and no
    // fault, and its line then reads "Reparatur" under the device.
    const QString repair = faults.isEmpty() ? QStringLiteral("Reparatur") : faults.join(QStringLiteral(", "));
    // Precondition: jobSum holds a value, which the caller checks before it comes here.
    return proposal(device.toString() + u'\n' + repair, description, number, *job.jobSum);
}

// Returns a copy because the list walked here is a temporary that ends with the loop. The first
// entry for the fault wins; no price list and no matching entry both give none, which the caller
// bills as 0.
std::optional<ErrorPrice> priceOf(const Device &device, const QString &faultId)
{
    for (const ErrorPrice &entry : device.errorPrices.value_or(QList<ErrorPrice>{})) {
        if (entry.error == faultId)
            return entry;
    }
    return std::nullopt;
}

// The first chosen position of each group that has one.
QList<KvaPosition> chosenOf(const QList<KvaGroup> &groups)
{
    QList<KvaPosition> chosen;
    for (const KvaGroup &group : groups) {
        const auto first = std::find_if(group.cbegin(), group.cend(), [](const KvaPosition &p) { return p.s; });
        // A group with nothing chosen adds nothing, so the result may be shorter than the list of
        // groups, or empty.
        if (first != group.cend())
            chosen << *first;
    }
    return chosen;
}

// A figure for the manufacturer and one for all others.
template <class T>
struct Split
{
    // Callers fill this by position in braces, manufacturer first. Swapping the two members would
    // still compile but would exchange the figures.
    T manufacturer{};
    T others{};
};

// The cast gives the JSON value the same integer type on every platform, whatever the width of
// qsizetype.
Json countsJson(const Split<qsizetype> &counts)
{
    return Json{{"manufacturer", qint64(counts.manufacturer)}, {"others", qint64(counts.others)}};
}

// Written with two decimals and read back.
double roundedToCents(double value) { return QString::number(value, 'f', 2).toDouble(); }

struct Income
{
    double gross = 0.0;
    double net = 0.0;
};

// Rounds the finished sums and not the single invoices, so rounding errors don't add up. Two
// invoices of 0.1 and 0.2 sum to 0.30000000000000004 in binary and are reported as 0.3.
Json incomeJson(const Split<Income> &income)
{
    const auto one = [](const Income &sums) {
        return Json{{"gross", roundedToCents(sums.gross)}, {"net", roundedToCents(sums.net)}};
    };
    return Json{{"manufacturer", one(income.manufacturer)}, {"others", one(income.others)}};
}

Json numbersJson(const Split<QList<Job>> &jobs)
{
    const auto numbers = [](const QList<Job> &group) {
        QStringList list;
        for (const Job &job : group)
            list << job.number;
        return toJson(list);
    };
    return Json{{"manufacturer", numbers(jobs.manufacturer)}, {"others", numbers(jobs.others)}};
}

// Arrival is read from the history texts, not from the job's current status, so a job that has
// since moved on still counts. The match is a case-sensitive substring search: a status "Eingang"
// is found in "Status: Eingang gesetzt". Without history or without arrival statuses the answer is
// false.
bool mentionsArrival(const Job &job, const QStringList &arrivalTexts)
{
    for (const JobHistorie &entry : job.historie.value_or(QList<JobHistorie>{})) {
        for (const QString &text : arrivalTexts) {
            if (entry.message.contains(text))
                return true;
        }
    }
    return false;
}

bool hasFault(const Job &job, const QString &faultId)
{
    return std::any_of(job.error.cbegin(), job.error.cend(), [&](const Error &fault) { return fault.id == faultId; });
}

// Copies the matching jobs in their original order and leaves the input as it is, so one group can
// be filtered several times.
QList<Job> where(const QList<Job> &jobs, const std::function<bool(const Job &)> &keep)
{
    QList<Job> kept;
    std::copy_if(jobs.cbegin(), jobs.cend(), std::back_inserter(kept), keep);
    return kept;
}

// One shared job is enough. An invoice without job ids, or an empty group of jobs, never matches.
bool touches(const Invoice &invoice, const QList<Job> &jobs)
{
    const QStringList ids = invoice.jobIds.value_or(QStringList{});
    return std::any_of(jobs.cbegin(), jobs.cend(), [&](const Job &job) { return ids.contains(job.id); });
}

// Adds the stored sums of the invoices that the predicate accepts, each in full, even when just
// one of its jobs belongs to the group. Nothing is rounded until incomeJson.
Income incomeOf(const QList<Invoice> &invoices, const std::function<bool(const Invoice &)> &counts)
{
    Income income;
    for (const Invoice &invoice : invoices) {
        if (!counts(invoice))
            continue;
        income.gross += invoice.sumBrutto;
        income.net += invoice.sumNetto;
    }
    return income;
}

} // namespace

// A custom label that is set wins even when its text is empty; the imei flag matters only without
// one.
QString serialLabelText(const SerialLabel &label)
{
    if (label.custom)
        return *label.custom;
    return label.imei ? QStringLiteral("IMEI / Seriennummer") : QStringLiteral("Seriennummer");
}

AppwriteJobInvoiceFigures::AppwriteJobInvoiceFigures(ScopePtr scope)
    : m_scope(std::move(scope))
{ }

// The parameters are taken by value because the coroutine may suspend while it loads a device, and
// references to the caller's arguments could be gone when it resumes. The local copy of devices
// doubles as the cache and is returned with the additions, so the caller can pass it in again.
QCoro::Task<JobPositions> AppwriteJobInvoiceFigures::generateInvoicePositionsJob(QList<Job> jobs, SerialLabel label,
                                                                                 QMap<QString, Device> devices)
{
    AppwriteDeviceRepository deviceRepository(m_scope);
    const QString serial = serialLabelText(label);
    JobPositions result;
    qint64 place = 0;
    for (const Job &job : jobs) {
        // Counts jobs, not lines, and moves on even when a job yields no line. With three jobs of
        // which the second has neither price nor faults, the numbers are 10 and 30; two faults of
        // the first job both get 10.
        ++place;
        const QString deviceId = deviceIdOf(job);
        if (!devices.contains(deviceId)) {
            const Device loaded = co_await deviceRepository.getDeviceById(deviceId);
            devices.insert(deviceId, loaded);
        }
        const Device &device = devices[deviceId];
        const QString description = QStringLiteral("Auftragsnummer: ") + job.number + u'\n' + serial +
            QStringLiteral(": ") + job.imei;
        // A hand-set price replaces the fault lines entirely; without the continue the faults
        // would be billed on top of it.
        if (job.jobSum) {
            result.positions << agreedPricePosition(job, device, description, kNumberStep * place);
            continue;
        }
        for (const Error &fault : job.error) {
            const std::optional<ErrorPrice> price = priceOf(device, fault.id);
            InvoicePosition position = proposal(device.toString() + u'\n' + fault.name, description,
                                                kNumberStep * place, 0.0);
            // The two prices fall back separately: an entry with just a private price gives b2b 0
            // and keeps b2c. A fault unknown to the device stays on the proposal at 0 instead of
            // being dropped.
            position.b2b = price ? price->repairPriceB2B.value_or(0.0) : 0.0;
            position.b2c = price ? price->repairPrice.value_or(0.0) : 0.0;
            result.positions << position;
        }
    }
    result.devices = devices;
    co_return result;
}

// Unlike the job builder, this numbers every line on its own, across all estimates. The device is
// looked up for each estimate, also when the chosen positions supply all the texts, so a job
// without a device is refused here too.
QCoro::Task<QList<InvoicePosition>> AppwriteJobInvoiceFigures::generateInvoicePositionsKvas(QList<JobKva> estimates,
                                                                                            SerialLabel label)
{
    AppwriteDeviceRepository deviceRepository(m_scope);
    const QString serial = serialLabelText(label);
    QMap<QString, Device> devices;
    QList<InvoicePosition> positions;
    // Reads the size of the list before the new line is appended: with two lines present it gives
    // 10 * (2 + 1) = 30. It must therefore be called once per append, as part of building that
    // line.
    const auto next = [&positions]() { return kNumberStep * (qint64(positions.size()) + 1); };
    for (const auto &[job, kva] : estimates) {
        const QString deviceId = deviceIdOf(job);
        if (!devices.contains(deviceId)) {
            const Device loaded = co_await deviceRepository.getDeviceById(deviceId);
            devices.insert(deviceId, loaded);
        }
        // Without required groups the estimate becomes one line at its total price, named after
        // the device and the job. With such groups, their chosen positions are billed instead and
        // kvaPrice is not used. Chosen optional positions follow in both cases.
        if (kva.requiredPositions.isEmpty()) {
            const QString name = devices[deviceId].toString() +
                QStringLiteral("\nDurchführung Kostenvoranschlag zu Auftrag ") + kva.jobNumber;
            const QString description = kva.kvaDescription + QStringLiteral("\n\n") + serial + QStringLiteral(": ") +
                job.imei;
            positions << proposal(name, description, next(), kva.kvaPrice);
        } else {
            for (const KvaPosition &chosen : chosenOf(kva.requiredPositions))
                positions << proposal(chosen.d, std::nullopt, next(), chosen.p);
        }
        for (const KvaPosition &chosen : chosenOf(kva.optionalPositions))
            positions << proposal(chosen.d, std::nullopt, next(), chosen.p);
    }
    co_return positions;
}

// The customer itself comes first, followed by the customers that list it as a parent. The
// children are not searched for children of their own, so the family is one level deep.
QCoro::Task<QStringList> AppwriteJobInvoiceFigures::customerFamily(QString customerId)
{
    appwrite::Databases databases(m_scope->client());
    QStringList ids = {customerId};
    const QStringList queries = {Query::orderDesc(QStringLiteral("number")),
                                 Query::contains(QStringLiteral("parentCustomers"), customerId)};
    co_await databases.forEachPage(m_scope->databaseId(), store_ids::customers(), queries,
                                   [&ids](std::vector<Json> &page) {
                                       for (const Json &child : page)
                                           ids << jsonString(child, "$id");
                                   });
    qCDebug(lcConsole) << "Customer IDs found:" << ids.size();
    co_return ids;
}

// The period applies to the creation time of the job document, with both ends converted to UTC.
QCoro::Task<QList<Job>> AppwriteJobInvoiceFigures::jobsOf(QString customerId, QDateTime start, QDateTime end)
{
    appwrite::Databases databases(m_scope->client());
    // Every job of the customer in the period, page by page: a busy customer has more than one page.
    const QString created = Query::between(QStringLiteral("$createdAt"), toIsoStringUtc(start), toIsoStringUtc(end));
    const QStringList queries = {Query::orderDesc(QStringLiteral("number")),
                                 Query::equal(QStringLiteral("customerID"), customerId), created};
    co_return co_await collectWholeCollection<Job>(databases.pagesOf(m_scope->databaseId(), store_ids::jobs()), queries,
                                                   [](const Json &document) { return JobEntity::fromJson(document); });
}

// Gives the invoice that sorts first by descending number among those naming the job, or none for
// a job not yet invoiced. The query has no date filter, so an invoice written after the statistics
// period still counts for a job created within it.
QCoro::Task<std::optional<Invoice>> AppwriteJobInvoiceFigures::firstInvoiceOf(QString jobId)
{
    appwrite::Databases databases(m_scope->client());
    const QStringList queries = {Query::limit(kPage), Query::orderDesc(QStringLiteral("number")),
                                 Query::contains(QStringLiteral("jobIds"), jobId)};
    const appwrite::DocumentList page = co_await databases.listDocuments(m_scope->databaseId(), store_ids::invoices(),
                                                                         queries);
    if (page.documents.empty())
        co_return std::nullopt;
    co_return InvoiceEntity::fromJson(page.documents.front());
}

// Requests run one after another, one job query or more per customer and one invoice lookup per
// job, so the running time grows with the number of jobs.
QCoro::Task<Json> AppwriteJobInvoiceFigures::generateCustomerStatistics(CustomerStatisticsRequest request)
{
    QStringList arrivalTexts;
    for (const Status &status : request.arrivalStatuses)
        arrivalTexts << status.name;

    QList<Job> jobs;
    const QStringList customers = co_await customerFamily(request.customerId);
    for (const QString &id : customers)
        jobs << co_await jobsOf(id, request.start, request.end);

    QList<Invoice> invoices;
    for (const Job &job : jobs) {
        const std::optional<Invoice> invoice = co_await firstInvoiceOf(job.id);
        // Several jobs can lead to the same invoice. It is kept once, since otherwise incomeOf
        // would add its sums once per job.
        if (invoice && !invoices.contains(*invoice))
            invoices << *invoice;
    }

    const QString manufacturer = request.manufacturer.manufacturer;
    const QString exchangeId = request.exchangeFault.id;
    // The two conditions are exact opposites, so each job lands in one half and the halves
    // together hold all jobs found.
    Split<QList<Job>> released{where(jobs, [&](const Job &job) { return job.manufacturer == manufacturer; }),
                               where(jobs, [&](const Job &job) { return job.manufacturer != manufacturer; })};
    const auto arrivedOf = [&](const QList<Job> &group) {
        return where(group, [&](const Job &job) { return mentionsArrival(job, arrivalTexts); });
    };
    const auto exchangedOf = [&](const QList<Job> &group) {
        return where(group, [&](const Job &job) { return hasFault(job, exchangeId); });
    };
    Split<QList<Job>> arrived{arrivedOf(released.manufacturer), arrivedOf(released.others)};
    // Built from the arrived jobs, which in turn come from the released ones. Each group is thus a
    // subset of the one before, which keeps the subtraction for "repaired" from going below zero.
    Split<QList<Job>> exchanged{exchangedOf(arrived.manufacturer), exchangedOf(arrived.others)};

    // Starts from the released jobs, not the arrived ones. With 5 released, 4 arrived and 1
    // exchanged, "repaired" counts 4 - 1 = 3 jobs, while this income looks at the invoices of 5 -
    // 1 = 4 jobs. An invoice covering both a repaired and an exchanged job counts in both incomes.
    const auto repairedIncome = [&](const QList<Job> &releasedGroup, const QList<Job> &exchangedGroup) {
        const QList<Job> repaired = where(releasedGroup, [&](const Job &job) {
            return std::none_of(exchangedGroup.cbegin(), exchangedGroup.cend(),
                                [&](const Job &other) { return other.id == job.id; });
        });
        return incomeOf(invoices, [&](const Invoice &invoice) { return touches(invoice, repaired); });
    };
    const auto exchangedIncome = [&](const QList<Job> &exchangedGroup) {
        return incomeOf(invoices, [&](const Invoice &invoice) { return touches(invoice, exchangedGroup); });
    };

    // The interface promises these keys in this order, so keep the sequence of the assignments.
    Json statistics = Json::object();
    statistics["released"] = countsJson({released.manufacturer.size(), released.others.size()});
    statistics["arrived"] = countsJson({arrived.manufacturer.size(), arrived.others.size()});
    statistics["process"] = Json{{"repaired",
                                  countsJson({arrived.manufacturer.size() - exchanged.manufacturer.size(),
                                              arrived.others.size() - exchanged.others.size()})},
                                 {"exchanged", countsJson({exchanged.manufacturer.size(), exchanged.others.size()})}};
    statistics["income_repaired"] = incomeJson({repairedIncome(released.manufacturer, exchanged.manufacturer),
                                                repairedIncome(released.others, exchanged.others)});
    statistics["income_exchanged"] = incomeJson(
        {exchangedIncome(exchanged.manufacturer), exchangedIncome(exchanged.others)});
    statistics["job_numbers_released"] = numbersJson(released);
    statistics["job_numbers_arrived"] = numbersJson(arrived);
    co_return statistics;
}

} // namespace corvalind
