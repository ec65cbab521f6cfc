/*
 * Carries signature requests between the counter and the pads through one collection, and the
 * images through a storage bucket. A pad finds its requests by listing or by the stream, uploads
 * the image and then confirms with the answer fields. The asking side learns the answer from the
 * stream or by reading the stored document, and both give the same kind of message.
 */
#include "repositories/signature_repository/appwrite_signature_repository.h"

#include "appwrite/storage.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/failures.h"

namespace corvalind {

using appwrite::Query;

QCoro::Task<QList<JobToSign>> AppwriteSignatureRepository::listJobsToSign(std::optional<qint64> padNumber)
{
    // The server picks the pad's requests, oldest first, page by page: stale requests of other pads never crowd
    // out this pad's own. A request stored without a pad number belongs to pad 1.
    QStringList conditions = {Query::orderAsc(QStringLiteral("$createdAt"))};
    // Without a pad number the requests of all pads are listed. Pad 2 matches only the number 2,
    // while pad 1 also matches a null field.
    if (padNumber) {
        const QString addressed = Query::equal(QStringLiteral("signaturePad"), *padNumber);
        conditions << (*padNumber == 1 ? Query::or_({addressed, Query::isNull(QStringLiteral("signaturePad"))})
                                       : addressed);
    }
    co_return co_await wholeCollection(conditions);
}

QCoro::Task<QString> AppwriteSignatureRepository::uploadSignature(QByteArray image, JobToSign request)
{
    // The name needs the request's job; without one this throws and nothing is uploaded.
    const QString name = request.signatureFileName(storeId());
    appwrite::Storage storage(client());
    const Json file = co_await storage.createFile(QString::fromLatin1(kSignatureBucket), name, image);
    // Returns the id of the stored file, not its name. The request itself is unchanged until
    // confirmSignature() writes to it.
    co_return doc::requireString(file, "$id");
}

QCoro::Task<void> AppwriteSignatureRepository::confirmSignature(JobToSign request)
{
    appwrite::Databases databases(client());
    // Sends only the answer keys, so the job and the pad number in the stored request stay as they
    // are.
    co_await databases.updateDocument(databaseId(), collection(), request.id, JobToSignEntity::answerJson(request));
}

QCoro::Task<void> AppwriteSignatureRepository::cancelRequest(JobToSign request, bool cancelSignatureSubscription,
                                                             bool deleteJobToSign)
{
    // The stream is closed before the request is deleted, so the caller does not depend on it for
    // news of its own deletion.
    if (cancelSignatureSubscription)
        cancelSubscription();
    if (deleteJobToSign)
        co_await deleteRecord(request.id);
}

QCoro::Task<SignatureMessage> AppwriteSignatureRepository::answerOf(QString jobToSignId)
{
    appwrite::Databases databases(client());
    Json document;
    try {
        document = co_await databases.getDocument(databaseId(), collection(), jobToSignId);
    } catch (const NotFoundError &) {
        // A request that is gone is reported as its id, the same form the stream uses for a
        // deletion. Other failures reach the caller.
        co_return SignatureMessage(jobToSignId);
    }
    co_return readStoredAnswer(document);
}

SignatureStream *AppwriteSignatureRepository::signature(qint64 padNumber, std::optional<QString> jobToSignId)
{
    QString channel = collectionChannel(databaseId(), collection());
    // Narrows the channel from the whole collection to one document by appending its id after a
    // dot.
    if (jobToSignId)
        channel += QLatin1Char('.') + *jobToSignId;
    // The reader still compares the pad number, even when the channel covers a single document.
    return openStreamOn<SignatureMessage>(
        {channel}, SignatureStream::MessageReader([padNumber](const appwrite::RealtimeMessage &message) {
            return std::optional<SignatureMessage>(readSignatureMessage(message.payload, message.events, padNumber));
        }));
}

} // namespace corvalind
