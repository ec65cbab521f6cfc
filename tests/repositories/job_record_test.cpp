/*
 * Checks how a job moves between its C++ record and its stored JSON document, and how it is copied
 * and exported to CSV. A fully filled job is written with JobEntity::toJson, given the server's
 * own keys by a helper and read back whole. The reading tests start from a five-key document
 * instead and alter it one case at a time. Writing takes the shop id from the current-store
 * setting and not from an argument, so the fixture sets it before each test and clears it
 * afterwards.
 */
#include "core/utils/clock.h"
#include "repositories/common/document_reader.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/store_repository/current_store.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Compared as a list with the keys that toJson writes, so order counts as well as spelling. The
// order is not alphabetical, so the comparison holds only while Json keeps keys in the order of
// insertion. A key added to the writer needs its place here too.
const std::vector<std::string> jobKeys = {
    "number", "customer", "status", "statusID", "storage", "notes", "worker", "group", "manufacturer", "modell",
    "color", "imei", "additions", "condition", "conditionNotes", "code", "error", "errorNotes", "kva", "kvaFrom",
    "internalNotes", "historie", "repairCost", "checklist", "loanerID", "storeID", "signedCreated", "signedFinished",
    "signatureIDCreated", "signatureIDFinished", "branchID", "usedParts", "storedParts", "rabatt", "returnCard",
    "externalAccess", "pin", "externalKvaID", "deliveryNote", "deliveryNoteFreetext", "reference", "maintenanceID",
    "archived", "customerID", "deviceID", "conditionID", "storagePlaceID", "process", "trackingNumber",
    "deliveryService", "jobSum", "extraFields"};

// All times lie in October 2024 on a full hour: utc(5, 11) is 2024-10-05 11:00 UTC.
QDateTime utc(int day, int hour) { return QDateTime(QDate(2024, 10, day), QTime(hour, 0), Qt::UTC); }

Customer someCustomer()
{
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
    c.id = u"c1"_s;
    c.updatedAt = utc(1, 9);
    c.createdAt = utc(1, 8);
    return c;
}

// Some values are tied to other places. The id and both times must equal what stored() adds, and
// the fault times must equal the fixed clock of the round trip; changing one side alone makes the
// whole-job comparison fail.
Job fullJob()
{
    Job job;
    job.number = u"1042"_s;
    job.customer = someCustomer().toShortString();
    job.statusName = u"In Reparatur"_s;
    job.storage = u"A3"_s;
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
    job.code = u"0815"_s;
    job.error = {Error{3, u"Display"_s, 0, u"e1"_s, utc(2, 8), utc(2, 8)}, Error{4, u"Akku"_s, 0, u"e2"_s, utc(2, 8), utc(2, 8)}};
    job.errorNotes = u"flackert"_s;
    job.kva = true;
    job.kvaFrom = u"ab 50 €"_s;
    job.internalNotes = u"intern\nzweite Zeile"_s;
    // Newest entry first, because reading returns the history in that order. With the 4th before
    // the 5th the job read back would differ from this one.
    job.historie = QList<JobHistorie>{
        JobHistorie{utc(5, 10), u"Anna"_s, u"Status geändert"_s, {u"img2"_s, u"img3"_s}, {}, {}, true, true, false},
        JobHistorie{utc(4, 10), u"Ben"_s, u"Angenommen"_s, {}, {}, {}, false, false, true},
    };
    job.repairCost = u"120"_s;
    job.checklist = QList<ChecklistItem>{{0, 2, u"Display"_s, u"ok"_s}};
    job.loanerID = u"l1"_s;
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
    // The address is a record of its own inside the note. The last text, the free text, is written
    // to a separate document key and has to be joined to the note again on reading.
    job.deliveryNote = DeliveryNote{{u"Partner AG"_s, u"Herr Ost"_s, u"Ring 2"_s, u"54321 Bonn"_s, u"t1"_s},
                                    u"Reparatur"_s, u"bitte schnell"_s};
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
    job.jobSum = 149.5;
    // Three forms of a value: a text with an id, no value at all, and a boolean. The last two have
    // no id, so their written form has no "$id" key.
    job.extraFields = QList<ExtraFieldValue>{
        {u"farbe"_s, u"rot"_s, ExtraFieldCategory::select, u"v1"_s},
        {u"wahl"_s, std::monostate{}, ExtraFieldCategory::select, std::nullopt},
        {u"garantie"_s, true, ExtraFieldCategory::toggle, std::nullopt},
    };
    job.id = u"j1"_s;
    job.updatedAt = utc(5, 11);
    job.createdAt = utc(4, 9);
    return job;
}

// Takes the document by value, so the caller's copy stays without these three keys. They carry the
// id and times of fullJob(), which lets the job read back be compared as a whole.
Json stored(Json document)
{
    document["$id"] = "j1";
    document["$updatedAt"] = "2024-10-05T11:00:00.000+00:00";
    document["$createdAt"] = "2024-10-04T09:00:00.000+00:00";
    return document;
}

std::vector<std::string> keysOf(const Json &json)
{
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    return keys;
}

// What a readable document needs: without customer, group, manufacturer or error, fromJson throws.
// Every other key, even the number, may be missing.
Json minimalDocument()
{
    return {{"customer", "1001 Erika Muster"}, {"group", "Handy"}, {"manufacturer", "Fernwerk"}, {"modell", "F12"},
            {"error", Json::array()}};
}

class JobRecord : public ::testing::Test
{
protected:
    // This id reappears in the expected results, both as the document's storeID and inside each
    // fault text.
    void SetUp() override { setCurrentStoreId(u"s1"_s); }
    // Without the reset the id would stay set for whatever runs next in the same process.
    void TearDown() override { setCurrentStoreId(QString()); }
};

} // namespace

TEST_F(JobRecord, DocumentRoundTripKeepsEveryKeyInOrder)
{
    // Faults inside a job carry no times of their own: they read as "now".
    const ScopedClock clock(utc(2, 8));
    const Job job = fullJob();
    const Json document = JobEntity::toJson(job, someCustomer());
    EXPECT_EQ(keysOf(document), jobKeys);

    // A customer passed to toJson is stored as a snapshot, that is, JSON text inside a string
    // value, and not as the short label the job itself holds.
    EXPECT_EQ(document["customer"], dumpJson(CustomerEntity::toJson(someCustomer(), true, false)).toStdString());
    // Each fault is stored as text too. It gains the current shop's id and leaves out its times,
    // which is why reading has to fill them in.
    EXPECT_EQ(document["error"][0], R"({"index":3,"name":"Display","storeID":"s1","$id":"e1"})");
    // The second entry is the external one with no images: the empty list is written as [] and the
    // time with milliseconds and a Z.
    EXPECT_EQ(document["historie"][1],
              R"({"datum":"2024-10-04T10:00:00.000Z","worker":"Ben","message":"Angenommen","imageID":[],"public":false,"autogenerated":false,"external":true})");
    // Text within text: the target is serialised first and then put as a string into the note,
    // hence the second level of quoting. The free text is absent here because it has its own key,
    // checked next.
    EXPECT_EQ(document["deliveryNote"],
              R"({"target":"{\"firm\":\"Partner AG\",\"partner\":\"Herr Ost\",\"street\":\"Ring 2\",\"plzCity\":\"54321 Bonn\",\"$id\":\"t1\"}","goal":"Reparatur"})");
    EXPECT_EQ(document["deliveryNoteFreetext"], "bitte schnell");
    // Extra fields are stored as objects, not as texts. The boolean becomes the text "true", the
    // missing value becomes null, and "$id" appears only where the field has an id.
    EXPECT_EQ(document["extraFields"],
              Json::parse(R"([{"extra_field_key":"farbe","value":"rot","category":2,"$id":"v1"},
                              {"extra_field_key":"wahl","value":null,"category":2},
                              {"extra_field_key":"garantie","value":"true","category":3}])"));
    EXPECT_EQ(document["storeID"], "s1");
    EXPECT_EQ(document["externalAccess"], true);
    EXPECT_EQ(document["notes"], "Kunde ruft an\nnach 16 Uhr");

    Job expected = job;
    expected.extraFields->back().category = ExtraFieldCategory::toggle;
    // Covers the way back in one comparison, including the customer: the snapshot in the document
    // is read as the short label that job.customer started with.
    EXPECT_EQ(JobEntity::fromJson(stored(document)), expected);
    // Written again without a passed customer, the stored snapshot becomes the label it was read as.
    EXPECT_EQ(JobEntity::toJson(JobEntity::fromJson(stored(document)))["customer"], job.customer.toStdString());
}

// Each case lays its changes over the minimal document, reads the result and runs its own check. A
// case with Json::object() changes nothing and so tests what a missing key is read as.
TEST_F(JobRecord, LegacyAndLenientForms)
{
    struct Case
    {
        const char *name;
        Json changes;
        std::function<void(const Job &)> check;
    };
    const std::vector<Case> cases = {
        {"number stored as a number", {{"number", 1042}}, [](const Job &j) { EXPECT_EQ(j.number, u"1042"_s); }},
        {"serial number and code missing", Json::object(),
         [](const Job &j) {
             // QString treats a null and an empty string as equal, so this accepts either.
             EXPECT_EQ(j.imei, QString());
             EXPECT_EQ(j.code, QString());
         }},
        {"serial number stored as a number", {{"imei", 351234}, {"code", nullptr}},
         [](const Job &j) {
             EXPECT_EQ(j.imei, u"351234"_s);
             EXPECT_EQ(j.code, QString());
         }},
        {"customer text that is no snapshot", {{"customer", "Laufkunde"}},
         [](const Job &j) { EXPECT_EQ(j.customer, u"Laufkunde"_s); }},
        {"fault stored as a map", {{"error", Json::array({{{"index", 1}, {"name", "Akku"}, {"$id", "e2"}}})}},
         [](const Job &j) {
             // Stops the check before error[0] is touched if the list came back empty.
             ASSERT_EQ(j.error.size(), 1);
             EXPECT_EQ(j.error[0].name, u"Akku"_s);
         }},
        {"history oldest first, single image id as text",
         {{"historie", Json::array({R"({"datum":"2024-10-01T08:00:00Z","worker":"A","message":"alt","imageID":"","public":true,"autogenerated":true})",
                                    R"({"datum":"2024-10-03T08:00:00Z","worker":"B","message":"neu","imageID":"img9","public":true,"autogenerated":false})"})}},
         [](const Job &j) {
             // The input runs from the 1st to the 3rd and comes back newest first. Since the round
             // trip also hands in newest first and gets the same order back, reading must sort by
             // time and not merely reverse. A text as imageID becomes a list of one, an empty text
             // an empty list, and a missing "external" reads as false.
             ASSERT_EQ(j.historie->size(), 2);
             EXPECT_EQ(j.historie->at(0).message, u"neu"_s);
             EXPECT_EQ(j.historie->at(0).imageIDs, QStringList{u"img9"_s});
             EXPECT_TRUE(j.historie->at(1).imageIDs.isEmpty());
             EXPECT_FALSE(j.historie->at(1).external);
         }},
        {"empty history stays empty", {{"historie", Json::array()}},
         [](const Job &j) { EXPECT_EQ(j.historie, QList<JobHistorie>{}); }},
        {"no history", Json::object(), [](const Job &j) { EXPECT_FALSE(j.historie.has_value()); }},
        {"flat delivery note",
         {{"deliveryNote", R"({"firm":"Partner AG","street":"Ring 2","plzCity":"54321 Bonn","goal":"Rückgabe"})"}},
         [](const Job &j) {
             // In the flat form the address lies beside "goal" with no "target" key around it.
             // Such a note has neither an id nor a free text, and both read as empty.
             ASSERT_TRUE(j.deliveryNote.has_value());
             EXPECT_EQ(j.deliveryNote->target.id, QString());
             EXPECT_EQ(j.deliveryNote->target.firm, u"Partner AG"_s);
             EXPECT_EQ(j.deliveryNote->deliveryNoteFreetext, QString());
         }},
        {"empty delivery note", {{"deliveryNote", ""}}, [](const Job &j) { EXPECT_FALSE(j.deliveryNote.has_value()); }},
        {"discount missing", Json::object(), [](const Job &j) { EXPECT_FALSE(j.rabatt.has_value()); }},
        {"discount null", {{"rabatt", nullptr}}, [](const Job &j) { EXPECT_FALSE(j.rabatt.has_value()); }},
        {"discount as text", {{"rabatt", "12.5"}}, [](const Job &j) { EXPECT_EQ(j.rabatt, 12.5); }},
        {"integer job sum", {{"jobSum", 80}}, [](const Job &j) { EXPECT_EQ(j.jobSum, 80.0); }},
        {"pin as text", {{"pin", "123456"}}, [](const Job &j) { EXPECT_EQ(j.pin, 123456); }},
        {"extra field values as texts and maps",
         {{"extraFields", Json::array({R"({"extra_field_key":"a","value":"TRUE","category":3})",
                                       {{"extra_field_key", "b"}, {"value", 1}, {"category", 3}},
                                       {{"extra_field_key", "c"}, {"value", 0}, {"category", 3}},
                                       {{"extra_field_key", "d"}, {"value", "null"}, {"category", 2}},
                                       {{"extra_field_key", "e"}, {"value", 7}, {"category", 0}}})}},
         [](const Job &j) {
             // The category decides how a value is read. For 3 the text "TRUE" in capitals and the
             // number 1 give true and 0 gives false; for 2 the text "null" means no value; for 0
             // the number 7 becomes the text "7". The first entry is stored as text and the others
             // as maps, so both forms may share one list.
             const QList<ExtraFieldValue> &v = *j.extraFields;
             EXPECT_EQ(v[0].value, ExtraFieldData(true));
             EXPECT_EQ(v[1].value, ExtraFieldData(true));
             EXPECT_EQ(v[2].value, ExtraFieldData(false));
             EXPECT_EQ(v[3].value, ExtraFieldData(std::monostate{}));
             EXPECT_EQ(v[4].value, ExtraFieldData(u"7"_s));
         }},
        {"missing times", Json::object(),
         [](const Job &j) { EXPECT_EQ(j.updatedAt, QDateTime(QDate(2023, 7, 16), QTime(10, 30), Qt::UTC)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json document = minimalDocument();
        // update() replaces a top-level key as a whole and adds those not yet there; nested
        // content is not merged.
        document.update(c.changes);
        c.check(JobEntity::fromJson(document));
    }
}

TEST_F(JobRecord, UnreadableDocumentsFail)
{
    const std::vector<std::pair<const char *, Json>> cases = {
        {"customer", nullptr},
        {"group", nullptr},
        {"modell", 12},
        {"manufacturer", nullptr},
        {"error", nullptr},
        {"error", "Display"},
        {"error", Json::array({"{kein json"})},
        {"rabatt", "zehn"},
        {"pin", "12a"},
        {"historie", Json::array({R"({"datum":"2024-10-01T08:00:00Z","worker":"A","message":"m","imageID":[]})"})},
        {"extraFields", Json::array({{{"extra_field_key", "a"}, {"value", "x"}, {"category", 4}}})},
        {"deliveryNote", R"({"firm":"Partner AG","street":"Ring 2","plzCity":"54321 Bonn"})"},
        {"checklist", Json::array({R"({"startValue":0,"name":"x","notes":""})"})},
    };
    for (const auto &[key, value] : cases) {
        SCOPED_TRACE(key);
        Json document = minimalDocument();
        if (value.is_null())
            document.erase(key);
        else
            document[key] = value;
        // Only the one key differs from a document that reads well, so the error can be traced to
        // it.
        EXPECT_THROW(JobEntity::fromJson(document), DocumentError);
    }
}

TEST_F(JobRecord, DerivedKeysOnWriting)
{
    Job job = JobEntity::fromJson(minimalDocument());
    // The flag is set although the job has neither a PIN nor a return card, and it is written as
    // false. In the round trip, where fullJob() has both, the same flag is written as true.
    job.externalAccess = true;
    job.returnCard = QString();
    job.notes = u"  \n  "_s;
    // Only the two ends are trimmed; the line break between the lines survives. Notes made of
    // white space alone are written as null.
    job.conditionNotes = u"  erste Zeile\nzweite Zeile \n"_s;
    job.status = Status();
    job.status->name = u"Fertig"_s;
    // Both names are set and differ, so the check on "status" shows that the resolved status wins
    // over the plain name.
    job.statusName = u"Alt"_s;
    job.historie = QList<JobHistorie>{};
    const Json document = JobEntity::toJson(job);
    EXPECT_EQ(document["externalAccess"], false);
    EXPECT_TRUE(document["returnCard"].is_null());
    EXPECT_TRUE(document["notes"].is_null());
    EXPECT_EQ(document["conditionNotes"], "erste Zeile\nzweite Zeile");
    EXPECT_TRUE(document["errorNotes"].is_null());
    EXPECT_EQ(document["status"], "Fertig");
    // An empty history stays an empty array, while a list that was never set, such as the
    // checklist below, is written as null. Reading keeps the same distinction.
    EXPECT_EQ(document["historie"], Json::array());
    EXPECT_TRUE(document["checklist"].is_null());
    EXPECT_TRUE(document["extraFields"].is_null());
    EXPECT_TRUE(document["deliveryNoteFreetext"].is_null());
    EXPECT_EQ(document["customer"], "1001 Erika Muster");
}

TEST_F(JobRecord, CopyWithClearsOnlyTheClearableFields)
{
    const Job job = fullJob();
    // Clearing takes a value that is present but itself empty: std::optional<qint64>() sets the
    // PIN to nothing. A plain std::nullopt means "not given", so the return card keeps its value,
    // as does each field left out.
    const Job cleared = job.copyWith({.deliveryNote = std::optional<DeliveryNote>(),
                                      .pin = std::optional<qint64>(),
                                      .returnCard = std::nullopt,
                                      .storagePlaceId = std::optional<QString>()});
    EXPECT_FALSE(cleared.storagePlaceId.has_value());
    EXPECT_FALSE(cleared.pin.has_value());
    EXPECT_FALSE(cleared.deliveryNote.has_value());
    EXPECT_EQ(cleared.returnCard, job.returnCard);
    // With no changes the copy must equal the original in every compared field.
    EXPECT_EQ(job.copyWith({}), job);
    EXPECT_EQ(job.copyWith({.storage = u"B1"_s}).storage, u"B1"_s);
}

TEST_F(JobRecord, CsvExport)
{
    Job bare = JobEntity::fromJson(minimalDocument());
    // One header row comes first, then one row per job in the order given, so two jobs make three
    // rows.
    const CsvRows rows = Job::toCsvRows({fullJob(), bare});
    ASSERT_EQ(rows.size(), 3);
    const CsvRow &header = rows[0];
    ASSERT_EQ(header.size(), 37);
    EXPECT_EQ(header[0], u"auftrag-Nummer"_s);
    EXPECT_EQ(header[7], u"auftrag-Gerätegruppe"_s);
    EXPECT_EQ(header[13], u"auftrag-Zubehör"_s);
    EXPECT_EQ(header[27], u"auftrag-unterschriftZurückerhalten_ID"_s);
    EXPECT_EQ(header[35], u"auftrag-vorraussichtlicher_Preis"_s);
    EXPECT_EQ(header[36], u"auftrag-ID"_s);

    const CsvRow &full = rows[1];
    ASSERT_EQ(full.size(), 37);
    // Faults are reduced to their names and joined by a comma without a space.
    EXPECT_EQ(full[17], u"Display,Akku"_s);
    EXPECT_EQ(full[20],
              u"{datum: 2024-10-05T10:00:00.000Z, worker: Anna, message: Status geändert, imageID: [img2, img3], "
              "public: true, autogenerated: true, external: false},{datum: 2024-10-04T10:00:00.000Z, worker: Ben, "
              "message: Angenommen, imageID: [], public: false, autogenerated: false, external: true}"_s);
    EXPECT_EQ(full[22], u"{startValue: 0, endValue: 2, name: Display, notes: ok}"_s);
    // Flags are exported as the German words for yes and no, not as true and false.
    EXPECT_EQ(full[24], u"Ja"_s);
    EXPECT_EQ(full[25], u"Nein"_s);
    EXPECT_EQ(full[28], u"p1,p2"_s);
    // Compared as a number, so the check does not depend on how the cell formats it.
    EXPECT_EQ(full[30].toDouble(), 10.0);
    EXPECT_EQ(full[35].toDouble(), 149.5);

    const CsvRow &empty = rows[2];
    // A bare job still fills all 37 cells, which keeps its columns under the right headers. What
    // it lacks becomes an empty cell and not a word such as "null".
    ASSERT_EQ(empty.size(), 37);
    for (int column : {1, 2, 3, 5, 6, 10, 14, 20, 22, 30, 31, 33, 34, 35})
        EXPECT_EQ(empty[column], QString()) << "column " << column;
}
