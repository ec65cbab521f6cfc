/*
 * Builds the sample records that tests compare or save. They are plain values put together in
 * memory, except in storedIntake, which writes a customer and a device through their repositories
 * and waits for each. The contents are fixed, so a test can expect exact strings, numbers and
 * times. fullJob takes its customer text from someCustomer and its times from utc, so a change to
 * either changes that job too.
 */
#include "job_samples.h"

#include "await_task.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"

using namespace Qt::StringLiterals;

namespace corvalind::testing {

// The order counts as much as the names, so a key added to the job document needs its right place
// here. The spelling is the document's and can differ from the field's: customerID and
// externalKvaID are customerId and externalKvaId in Job.
const std::vector<std::string> kJobKeys = {"number",
                                           "customer",
                                           "status",
                                           "statusID",
                                           "storage",
                                           "notes",
                                           "worker",
                                           "group",
                                           "manufacturer",
                                           "modell",
                                           "color",
                                           "imei",
                                           "additions",
                                           "condition",
                                           "conditionNotes",
                                           "code",
                                           "error",
                                           "errorNotes",
                                           "kva",
                                           "kvaFrom",
                                           "internalNotes",
                                           "historie",
                                           "repairCost",
                                           "checklist",
                                           "loanerID",
                                           "storeID",
                                           "signedCreated",
                                           "signedFinished",
                                           "signatureIDCreated",
                                           "signatureIDFinished",
                                           "branchID",
                                           "usedParts",
                                           "storedParts",
                                           "rabatt",
                                           "returnCard",
                                           "externalAccess",
                                           "pin",
                                           "externalKvaID",
                                           "deliveryNote",
                                           "deliveryNoteFreetext",
                                           "reference",
                                           "maintenanceID",
                                           "archived",
                                           "customerID",
                                           "deviceID",
                                           "conditionID",
                                           "storagePlaceID",
                                           "process",
                                           "trackingNumber",
                                           "deliveryService",
                                           "jobSum",
                                           "extraFields"};

// Minutes are zero and the zone is fixed, so results do not depend on the machine's time zone:
// utc(5, 11) is 5 October 2024, 11:00 UTC. A day outside 1 to 31 or an hour outside 0 to 23 gives
// an invalid QDateTime.
QDateTime utc(int day, int hour) { return QDateTime(QDate(2024, 10, day), QTime(hour, 0), Qt::UTC); }

Customer someCustomer()
{
    // Starts from the empty customer, so fields not named below keep the values it gives them.
    Customer c = Customer::empty();
    c.number = u"1001"_s;
    c.firstName = u"Erika"_s;
    c.lastName = u"Muster"_s;
    c.firm = u"Muster GmbH"_s;
    c.email = u"erika@muster.example"_s;
    c.street = u"Weg 1"_s;
    c.plz = u"12345"_s;
    c.city = u"Berlin"_s;
    c.category = u"Kunde"_s;
    // fullJob names this same id in customerId, so the two samples fit together; change both or
    // neither.
    c.id = u"c1"_s;
    c.updatedAt = utc(1, 9);
    c.createdAt = utc(1, 8);
    return c;
}

Job fullJob()
{
    Job job;
    job.number = u"1042"_s;
    // Derived from the sample customer instead of written out, so the text follows the format of
    // toShortString.
    job.customer = someCustomer().toShortString();
    // The status is given by its name here and its id further down; the status object itself is
    // left as constructed, unlike in iphoneJob.
    job.statusName = u"In Reparatur"_s;
    job.storage = u"A3"_s;
    // The line break and, in other fields, the umlauts and the euro sign are part of the sample:
    // they show whether text survives writing and reading unchanged.
    job.notes = u"Kunde ruft an\nnach 16 Uhr"_s;
    job.worker = u"u7"_s;
    job.group = u"Handy"_s;
    job.manufacturer = u"Fernwerk"_s;
    job.modell = u"F12"_s;
    job.color = u"schwarz"_s;
    job.imei = u"351234567890123"_s;
    job.additions = u"Hülle"_s;
    job.condition = u"Kratzer"_s;
    job.conditionNotes = u"Rückseite"_s;
    // A string, so the leading zero stays; the pin below is a number and could not keep one.
    job.code = u"0815"_s;
    // Two entries with different numbers, names and ids, so that a swapped or dropped one shows.
    job.error = {Error{3, u"Display"_s, 0, u"e1"_s, utc(2, 8), utc(2, 8)},
                 Error{4, u"Akku"_s, 0, u"e2"_s, utc(2, 8), utc(2, 8)}};
    job.errorNotes = u"flackert"_s;
    job.kva = true;
    job.kvaFrom = u"ab 50 €"_s;
    job.internalNotes = u"intern\nzweite Zeile"_s;
    // Newest entry first: 5 October stands before 4 October. The first carries two image ids and
    // the second none, and their three flags are opposite, so mixing up the entries cannot go
    // unnoticed.
    job.historie = QList<JobHistorie>{
        JobHistorie{utc(5, 10), u"Anna"_s, u"Status geändert"_s, {u"img2"_s, u"img3"_s}, {}, {}, true, true, false},
        JobHistorie{utc(4, 10), u"Ben"_s, u"Angenommen"_s, {}, {}, {}, false, false, true},
    };
    job.repairCost = u"120"_s;
    job.checklist = QList<ChecklistItem>{{0, 2, u"Display"_s, u"ok"_s}};
    job.loanerID = u"l1"_s;
    // Only the signature at creation is given; signedFinished and signatureIDFinished keep the
    // defaults of Job.
    job.signedCreated = true;
    job.signatureIDCreated = u"sig1"_s;
    job.branchID = u"b1"_s;
    job.usedParts = {u"p1"_s, u"p2"_s};
    job.storedParts = {u"p3"_s};
    job.rabatt = 10.0;
    job.returnCard = u"RC-7"_s;
    job.externalAccess = true;
    job.pin = 123456;
    job.externalKvaId = u"x1"_s;
    job.deliveryNote = DeliveryNote{
        {u"Partner AG"_s, u"Herr Ost"_s, u"Ring 2"_s, u"54321 Bonn"_s, u"t1"_s}, u"Reparatur"_s, u"bitte schnell"_s};
    job.reference = u"REF"_s;
    job.maintenanceID = u"m1"_s;
    job.customerId = u"c1"_s;
    job.statusId = u"s5"_s;
    job.deviceID = u"d1"_s;
    job.storagePlaceId = u"sp1"_s;
    job.conditionID = u"k1"_s;
    job.process = u"pr1"_s;
    job.trackingNumber = u"TN1"_s;
    job.deliveryService = u"Paketdienst"_s;
    // 149.5 has an exact binary form, so it can be compared for equality after a round trip.
    job.jobSum = 149.5;
    // Three shapes of value: a selection with its text and value id, a selection with nothing
    // chosen (monostate and no id), and a toggle holding a bool. The middle one covers the empty
    // case, which must stay distinct from an empty string.
    job.extraFields = QList<ExtraFieldValue>{
        {u"farbe"_s, u"rot"_s, ExtraFieldCategory::select, u"v1"_s},
        {u"wahl"_s, std::monostate{}, ExtraFieldCategory::select, std::nullopt},
        {u"garantie"_s, true, ExtraFieldCategory::toggle, std::nullopt},
    };
    job.id = u"j1"_s;
    // The times enclose the history: created an hour before its first entry at 10:00 on the 4th,
    // updated an hour after its last at 10:00 on the 5th.
    job.updatedAt = utc(5, 11);
    job.createdAt = utc(4, 9);
    return job;
}

Job iphoneJob(const Status &status)
{
    Job job;
    job.manufacturer = QStringLiteral("Apple");
    job.modell = QStringLiteral("iPhone 13");
    job.group = QStringLiteral("Smartphone");
    job.historie = QList<JobHistorie>();
    // The object and its id are set together, so code that reads either one sees the same status.
    job.status = status;
    job.statusId = status.id;
    return job;
}

Job jobNumbered(const char *number, const char *id)
{
    Job job;
    job.number = QString::fromUtf8(number);
    job.id = QString::fromUtf8(id);
    return job;
}

Job plainJob(const QString &number)
{
    Job job;
    job.number = number;
    job.customer = QStringLiteral("Laufkundschaft");
    job.group = QStringLiteral("Handy");
    job.manufacturer = QStringLiteral("Fernwerk");
    job.modell = QStringLiteral("F12");
    return job;
}

CounterIntake storedIntake(const ScopePtr &scope, double price)
{
    CounterIntake intake;
    Customer customer = Customer::empty();
    customer.lastName = QStringLiteral("Erster");
    // The stored record replaces the local one, so the intake carries what the repository
    // returned. The temporary repository lives until the end of the statement, and thus through
    // the whole wait.
    intake.customer = await(AppwriteCustomerRepository(scope).createCustomer(customer));
    Device phone;
    phone.group = QStringLiteral("Smartphone");
    phone.manufacturer = QStringLiteral("Apple");
    phone.modell = QStringLiteral("iPhone 15");
    // A failure is thrown on to the test from here, and the customer stored just before then stays
    // in the shop.
    intake.phone = await(AppwriteDeviceRepository(scope).createDevice(phone));
    // Copied from the stored phone and not from the local one, so the job agrees with the device
    // it names by id.
    intake.job.group = intake.phone.group;
    intake.job.manufacturer = intake.phone.manufacturer;
    intake.job.modell = intake.phone.modell;
    intake.job.deviceID = intake.phone.id;
    // The job itself is not saved, and its customer fields are left unset: the customer travels
    // beside it in the intake.
    intake.job.historie = QList<JobHistorie>();
    intake.job.jobSum = price;
    return intake;
}

} // namespace corvalind::testing
