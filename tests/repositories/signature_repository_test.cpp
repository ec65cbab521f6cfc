/*
 * Plays signature requests between two signed-in clients on the local server, where one repository
 * acts as the counter and the other as the pad. A request is one document: the counter creates it,
 * the pad's stream reports it, the pad confirms it in place, and the counter's own stream brings
 * the answer back until the counter deletes the document. A stream misses what was written before
 * it listened, so the tests first prove with probe requests that the pad's stream is live. Later
 * waits look for a particular id or kind of message, because leftovers of the probes may still
 * come in.
 */
#include "support/catalogue_fixture.h"
#include "support/job_samples.h"

#include "appwrite/account.h"
#include "appwrite/storage.h"
#include "corvalind/backend_ids.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "support/qt_printers.h"

#include <QPointer>
#include <QSignalSpy>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

// Gives null when no message has come yet, when the message carries nothing for this pad and when
// it is a deletion. The pointer reaches into the message passed in, so copy the request out before
// the stream can replace its latest message.
const JobToSign *requestIn(const std::optional<SignatureMessage> &message)
{
    return message ? std::get_if<JobToSign>(&*message) : nullptr;
}

// The counter and the pad are two devices: two clients, each signed in on its own.
class SignatureRepositoryTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the server settings and the owner's login below are
        // taken from it.
        CatalogueTest::SetUp();
        const appwrite::ClientSettings settings = server().clientSettings();
        padClient = std::make_unique<appwrite::Client>(settings);
        await(appwrite::Account(*padClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
    }

    // Waits until the stream is listening: a probe request of this test's own comes through.
    bool listening(AppwriteSignatureRepository &writer, SignatureStream *stream, qint64 pad)
    {
        // The spy starts empty here, so only a change that arrives during this call counts as
        // proof.
        QSignalSpy changes(stream, &RecordStreamBase::changed);
        QList<JobToSign> probes;
        const bool heard = testing::waitUntil(
            [&] {
                // Looking before sending means no further probe goes out once the stream was
                // heard. A single probe would not do, because one written before the subscription
                // stands is never reported.
                if (!changes.isEmpty())
                    return true;
                // After 20 probes the loop only waits on until the time limit, which keeps a dead
                // stream from filling the collection.
                if (probes.size() < 20)
                    probes << await(writer.createRequest(JobToSign::codeRequest(pad)));
                return false;
            },
            10000);
        // The probes go away even when nothing was heard. The tests count waiting requests
        // afterwards, and one left behind would spoil the expected size of 1.
        for (const JobToSign &probe : probes)
            await(writer.cancelRequest(probe, false));
        return heard;
    }

    // As a member it outlives the repositories in the test bodies, which work through a scope made
    // from it.
    std::unique_ptr<appwrite::Client> padClient;
};

TEST_F(SignatureRepositoryTest, CounterAndPadRoundTrip)
{
    AppwriteSignatureRepository pad(scopeOf(*padClient));
    SignatureStream *padStream = pad.signature(1);
    AppwriteSignatureRepository counter(scope());
    ASSERT_TRUE(listening(counter, padStream, 1));

    // The counter asks pad 1 for the customer's signature on a new job.
    Job job = testing::fullJob();
    job.id = u"job-1"_s;
    const JobToSign request = await(counter.createRequest(
        JobToSign::packageJobForSigning(job, testing::someCustomer(), 1, SignatureType::jobCreated)));
    EXPECT_FALSE(request.id.isEmpty());
    EXPECT_EQ(request.customerName, u"Erika Muster"_s);
    // A QPointer turns null if the stream object is destroyed, so it can still be checked after
    // cancelRequest. This stream follows the one document only, as its single channel shows.
    QPointer<SignatureStream> counterStream = counter.signature(1, request.id);
    EXPECT_EQ(counterStream->channels(),
              QStringList{u"databases.%1.collections.%2.documents.%3"_s.arg(
                  shop().databaseId, QLatin1String(backend_ids::collection::kSignatureRequests), request.id)});

    // The id has to match, since the latest message may still be a probe or its deletion.
    ASSERT_TRUE(testing::waitUntil([&] {
        const JobToSign *seen = requestIn(padStream->latest());
        return seen && seen->id == request.id;
    }));
    const JobToSign onPad = *requestIn(padStream->latest());
    ASSERT_TRUE(onPad.job.has_value());
    EXPECT_EQ(onPad.job->number, job.number);
    EXPECT_EQ(await(pad.listJobsToSign(1)).size(), 1);
    EXPECT_TRUE(await(pad.listJobsToSign(2)).isEmpty());

    // The pad answers in the same document.
    const QString fileId = await(pad.uploadSignature(QByteArrayLiteral("\xff\xd8 Unterschrift"), onPad));
    // The counter's client looks up what the pad's client uploaded. The name joins customer,
    // store, job id and occasion, with the space in "Erika Muster" turned into an underscore.
    const Json file = await(appwrite::Storage(client()).getFile(QString::fromLatin1(kSignatureBucket), fileId));
    EXPECT_EQ(file["name"], u"Erika_Muster_%1_job-1_created.jpg"_s.arg(shop().storeId).toStdString());
    await(pad.confirmSignature(onPad.copyWith({.signatureId = fileId})));

    ASSERT_TRUE(testing::waitUntil([&] {
        const JobToSign *seen = requestIn(counterStream->latest());
        return seen && seen->signatureId == fileId;
    }));
    const JobToSign answered = *requestIn(counterStream->latest());
    EXPECT_EQ(answered.keypadNumber, 1);
    EXPECT_EQ(answered.type, SignatureType::jobCreated);
    EXPECT_FALSE(answered.enteredCode.has_value());

    // The counter reads the answer and removes the request; the pad hears of the deletion by id.
    const QString requestChannel = counterStream->channels().first();
    // The channel name was copied beforehand because the stream may not survive this call. Either
    // a closed or a destroyed stream is accepted, but the client must have dropped the channel.
    await(counter.cancelRequest(answered));
    EXPECT_TRUE(!counterStream || counterStream->isClosed());
    EXPECT_FALSE(client().realtime().channels().contains(requestChannel));
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto &latest = padStream->latest();
        return latest && std::holds_alternative<QString>(*latest) && std::get<QString>(*latest) == request.id;
    }));
    EXPECT_TRUE(await(pad.listJobsToSign()).isEmpty());
    // The document is already deleted, so cancelling it a second time has to throw instead of
    // passing silently.
    EXPECT_ANY_THROW(await(counter.cancelRequest(answered, false)));
}

TEST_F(SignatureRepositoryTest, RequestsForAnotherPadCarryNothing)
{
    AppwriteSignatureRepository pad(scopeOf(*padClient));
    SignatureStream *padStream = pad.signature(1);
    AppwriteSignatureRepository counter(scope());
    ASSERT_TRUE(listening(counter, padStream, 1));

    // The probes' own messages (their requests and deletions) may still arrive; only a request for another
    // pad carries nothing.
    await(counter.createRequest(JobToSign::codeRequest(2)));
    // An empty optional means that no message has come at all, while std::monostate means that one
    // came and held nothing for this pad. Only the second ends the wait.
    EXPECT_TRUE(testing::waitUntil(
        [&] { return padStream->latest() && std::holds_alternative<std::monostate>(*padStream->latest()); }));

    // A code request travels without job and comes back with the typed code.
    const QList<JobToSign> waiting = await(pad.listJobsToSign());
    // Without a pad number the list covers all pads, so pad 1's device finds the request meant for
    // pad 2.
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_FALSE(waiting[0].job.has_value());
    EXPECT_EQ(waiting[0].type, SignatureType::codeRequest);
    // Confirming leaves the document in place, so the list for pad 2 still returns it, now with
    // the code.
    await(counter.confirmSignature(waiting[0].copyWith({.enteredCode = u"1234"_s})));
    const QList<JobToSign> answered = await(pad.listJobsToSign(2));
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered[0].enteredCode, u"1234"_s);
    EXPECT_EQ(answered[0].type, SignatureType::codeRequest);
    EXPECT_EQ(answered[0].keypadNumber, 2);
}

} // namespace
} // namespace corvalind
