/*
 * Checks, without a server, how signature requests and workers are turned into JSON and back, and
 * how the pad reads a realtime payload. Where the backend or another device depends on the exact
 * form, the whole text is compared, so key order and explicit nulls count too. The reading side is
 * tried with absent, broken and foreign input: some of it falls back to defaults or carries
 * nothing, and some throws. The two small builders supply the job and customer from which the
 * expected file names are made.
 */
#include "core/utils/app_paths.h"
#include "repositories/common/document_reader.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/signature_repository/entities/job_to_sign_entity.h"
#include "repositories/worker_repository/entities/worker_entity.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Number "1042" and id "j1" return in the expected file names: the id always, the number only
// where no customer is known.
Job smallJob()
{
    return JobEntity::fromJson({{"number", "1042"},
                                {"customer", "1001 Erika Muster"},
                                {"group", "Handy"},
                                {"manufacturer", "Fernwerk"},
                                {"modell", "F12"},
                                {"error", Json::array()},
                                {"$id", "j1"}});
}

Customer person(const QString &first, const QString &last)
{
    Customer customer;
    customer.firstName = first;
    customer.lastName = last;
    return customer;
}

} // namespace

TEST(SignatureRequest, DocumentForms)
{
    const JobToSign code = JobToSign::codeRequest(2);
    Json stored = JobToSignEntity::toJson(code, u"s1"_s);
    // The type is spread over two keys: a code request has "code" true and "created" null, while a
    // hand-back further down has both false. Fields without a value are written as null and not
    // left out.
    EXPECT_EQ(
        dumpJsonString(stored),
        uR"({"jobJson":null,"customerName":null,"signaturePad":2,"created":null,"code":true,"signatureID":null,"enteredCode":null,"storeID":"s1"})"_s);
    // toJson writes no id, so the test adds the one a stored document would have before reading it
    // back.
    stored["$id"] = "r1";
    const JobToSign reread = JobToSignEntity::fromJson(stored);
    EXPECT_EQ(reread.type, SignatureType::codeRequest);
    EXPECT_FALSE(reread.job.has_value());

    const JobToSign handBack = JobToSign::packageJobForSigning(smallJob(), person(u"Erika"_s, u"Muster"_s), 1,
                                                               SignatureType::jobArchived);
    EXPECT_EQ(handBack.customerName, u"Erika Muster"_s);
    Json signedBack = JobToSignEntity::toJson(handBack.copyWith({.signatureId = u"f9"_s}), u"s1"_s);
    EXPECT_EQ(signedBack["created"], false);
    EXPECT_EQ(signedBack["code"], false);
    signedBack["$id"] = "r2";
    const JobToSign signedRead = JobToSignEntity::fromJson(signedBack);
    // The job travels inside the document as text under "jobJson", so its number and id show that
    // it survived both directions.
    EXPECT_EQ(signedRead.job->number, u"1042"_s);
    // The job keeps its id, which names the signature image on the pad.
    EXPECT_EQ(signedRead.job->id, smallJob().id);
    EXPECT_EQ(signedRead.signatureFileName(u"s1"_s), u"Erika_Muster_s1_%1_archived.jpg"_s.arg(smallJob().id));
    EXPECT_EQ(signedRead.type, SignatureType::jobArchived);
    EXPECT_EQ(signedRead.signatureId, u"f9"_s);
    // An answer carries just the two fields the pad may fill, so confirming does not send the job
    // or the customer's name again.
    EXPECT_EQ(dumpJsonString(JobToSignEntity::answerJson(signedRead)), uR"({"signatureID":"f9","enteredCode":null})"_s);

    // A document with nothing but an id is still readable: it counts as a request to pad 1 for a
    // new job.
    const JobToSign old = JobToSignEntity::fromJson({{"$id", "r3"}});
    EXPECT_EQ(old.keypadNumber, 1);
    EXPECT_EQ(old.type, SignatureType::jobCreated);
    EXPECT_FALSE(JobToSign::packageJobForSigning(smallJob(), std::nullopt, 1, SignatureType::jobCreated)
                     .customerName.has_value());
    EXPECT_EQ(toString(SignatureType::codeRequest), u"SignatureType.codeRequest"_s);
}

TEST(SignatureRequest, FileNames)
{
    // Every space becomes an underscore, so "Anna Maria Muster" gives Anna_Maria_Muster. Without a
    // customer the job number takes the place of the name, as in 1042_s1_j1_created.jpg.
    const std::vector<std::tuple<std::optional<Customer>, SignatureType, const char *>> cases = {
        {person(u"Anna Maria"_s, u"Muster"_s), SignatureType::jobArchived, "Anna_Maria_Muster_s1_j1_archived.jpg"},
        {person(u"Erika"_s, u"Muster"_s), SignatureType::jobCreated, "Erika_Muster_s1_j1_created.jpg"},
        {std::nullopt, SignatureType::jobCreated, "1042_s1_j1_created.jpg"},
    };
    for (const auto &[customer, type, name] : cases) {
        const JobToSign request = JobToSign::packageJobForSigning(smallJob(), customer, 1, type);
        EXPECT_EQ(request.signatureFileName(u"s1"_s), QString::fromUtf8(name));
    }
    // A code request has no job, and so nothing to name an image after. Asking for a name is an
    // error of the caller and throws.
    EXPECT_THROW(JobToSign::codeRequest(1).signatureFileName(u"s1"_s), std::invalid_argument);
}

TEST(SignatureRequest, RealtimeMessagesForOnePad)
{
    const ScopedAppPaths paths; // an unreadable payload is logged
    const Json forPadTwo = {{"signaturePad", 2}, {"code", true}, {"$id", "r1"}};
    const QStringList update = {u"databases.db.collections.c.documents.r1.update"_s};
    const QStringList removal = {u"databases.db.collections.c.documents.r1.delete"_s};
    // The payload names pad 2 and the reader is pad 1. The pad is compared for deletions as well,
    // or pad 1 would hear of requests it never showed.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readSignatureMessage(forPadTwo, update, 1)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readSignatureMessage(forPadTwo, removal, 1)));
    // The end of the event name decides between the two results: the same payload gives the bare
    // id for ".delete" and the full request for ".update".
    EXPECT_EQ(std::get<QString>(readSignatureMessage(forPadTwo, removal, 2)), u"r1"_s);
    EXPECT_EQ(std::get<JobToSign>(readSignatureMessage(forPadTwo, update, 2)).type, SignatureType::codeRequest);
    // A payload for the right pad that cannot be read, here for want of an id and next for a
    // broken job text, yields an empty message. The reader must not throw on it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readSignatureMessage({{"signaturePad", 2}}, update, 2)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        readSignatureMessage({{"signaturePad", 2}, {"jobJson", "{kaputt"}, {"$id", "r1"}}, update, 2)));
}

TEST(WorkerRecord, AccountFormAndListAnswer)
{
    const Json account = {{"firstName", "Anna"},
                          {"lastName", "Ost"},
                          {"email", "anna@nord.example"},
                          {"storeID", "s1"},
                          {"admin", true},
                          {"$id", "u1"},
                          {"$updatedAt", "2024-10-01T09:00:00.000Z"}};
    const Worker worker = WorkerEntity::fromJson(account);
    EXPECT_TRUE(worker.admin);
    // The account has no keys for blocked statuses or a picture, which reads as empty. Writing it
    // back must not add such keys, since the result is compared with the whole input.
    EXPECT_TRUE(worker.blockedStatuses.isEmpty());
    EXPECT_FALSE(worker.profilePicture.has_value());
    EXPECT_EQ(WorkerEntity::toJson(worker), account);

    const std::string text = dumpJson(account).toStdString();
    // Two shapes of the answer are accepted: an object from user id to worker and a plain array.
    // In both, each worker is a JSON text of its own inside the JSON, and a null "error" does not
    // count as a failure.
    const Json asObject = {{"workers", {{"u1", text}, {"u2", text}}}};
    const Json asArray = {{"workers", Json::array({text})}, {"error", nullptr}};
    EXPECT_EQ(readWorkerList(asObject).size(), 2);
    EXPECT_EQ(readWorkerList(asArray), QList<Worker>{worker});
    // A worker given as an object instead of text is refused, and so is an account without
    // "admin", which has no default.
    EXPECT_THROW(readWorkerList({{"workers", Json::array({account})}}), DocumentError);
    Json noAdmin = account;
    noAdmin.erase("admin");
    EXPECT_THROW(WorkerEntity::fromJson(noAdmin), DocumentError);
}

TEST(WorkerRecord, CopyWithClearsOnlyThePicture)
{
    Worker worker;
    worker.profilePicture = QByteArray("png");
    worker.profilePictureId = u"f1"_s;
    worker.blockedStatuses = {2, 5};
    // The outer optional says whether a field is changed, the inner one is its new value. An
    // engaged outer with an empty inner therefore clears the picture, while a field left out stays
    // as it was.
    const Worker cleared = worker.copyWith(
        {.profilePicture = std::optional<QByteArray>(), .profilePictureId = std::optional<QString>()});
    EXPECT_FALSE(cleared.profilePicture.has_value());
    EXPECT_FALSE(cleared.profilePictureId.has_value());
    // For this list nullopt is the outer level and means "not given", so 2 and 5 remain.
    EXPECT_EQ(worker.copyWith({.blockedStatuses = std::nullopt}).blockedStatuses, (QList<qint64>{2, 5}));
    EXPECT_EQ(worker.copyWith({}), worker);
}

TEST(WorkerRecord, PicturesBlockedStatusesAndRequests)
{
    EXPECT_EQ(profilePictureFileName(u"u1"_s), u"profile_picture_u1"_s);
    EXPECT_EQ(ProfilePictureEntry::parse(u"u1;;;f1"_s), (ProfilePictureEntry{u"u1"_s, u"f1"_s}));
    EXPECT_EQ((ProfilePictureEntry{u"u1"_s, u"f1"_s}).toString(), u"u1;;;f1"_s);
    // Both parts around the ";;;" are required: a missing separator, an empty user id and an empty
    // file id each give no entry.
    for (const QString &broken : {u"u1"_s, u";;;f1"_s, u"u1;;;"_s})
        EXPECT_FALSE(ProfilePictureEntry::parse(broken).has_value()) << broken.toStdString();

    const BlockedStatuses blocked = BlockedStatuses::fromJson({{"user_id", "u1"}, {"status_indexes", {2, 5}}});
    EXPECT_EQ(blocked.statusIndexes, (QList<qint64>{2, 5}));
    EXPECT_EQ(dumpJsonString(blocked.toJson()), uR"({"user_id":"u1","status_indexes":[2,5]})"_s);

    // The values are matched by position, and most fields are strings, so the compiler would not
    // notice two swapped ones. The full body below does, as each value has to appear under its own
    // key.
    const WorkerAccountRequest request{u"t1"_s, u"db1"_s, u"anna@nord.example"_s, u"pw"_s, u"Anna"_s, u"Ost"_s,
                                       false,   u"b1"_s};
    EXPECT_EQ(
        dumpJsonString(editUserBody(u"u1"_s, request)),
        uR"({"editUser":true,"workerID":"u1","teamID":"t1","storeSpecificDatabase":"db1","email":"anna@nord.example","password":"pw","firstName":"Anna","lastName":"Ost","admin":false,"branchID":"b1"})"_s);
    EXPECT_EQ(createUserBody(request)["createUser"], true);
    EXPECT_EQ(dumpJsonString(listUsersBody(u"t1"_s)), uR"({"listUsers":true,"teamID":"t1"})"_s);
    EXPECT_EQ(dumpJsonString(deleteUserBody(u"db1"_s, u"u1"_s)), uR"({"storeSpecificDatabase":"db1","userID":"u1"})"_s);
}
