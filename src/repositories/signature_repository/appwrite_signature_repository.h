/*
 * Offers the signature workflow of SignatureRepository on top of the general record repository.
 * JobToSignRecords binds the base to the request collection; creating, listing, deleting and
 * streaming use the base, while answers and images go to the database and storage services
 * directly.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/signature_repository/signature_repo.h"

namespace corvalind {

// The compile-time description that RecordRepository takes as its template argument for signature
// requests.
struct JobToSignRecords
{
    using Model = JobToSign;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kSignatureRequests;
    // No default order is given; listJobsToSign() states its own, by creation time.
    static QStringList order() { return {}; }
    static JobToSign fromJson(const Json &json) { return JobToSignEntity::fromJson(json); }
    static Json toJson(const JobToSign &request, const QString &storeId)
    {
        return JobToSignEntity::toJson(request, storeId);
    }
};

// The bucket of the signature images of jobs.
inline constexpr const char *kSignatureBucket = backend_ids::bucket::kSignatures;

class AppwriteSignatureRepository
    : public RecordRepository<JobToSignRecords>
    , public SignatureRepository
{
public:
    using RecordRepository::RecordRepository;

    QCoro::Task<JobToSign> createRequest(JobToSign request) override { return createRecord(std::move(request)); }
    QCoro::Task<QList<JobToSign>> listJobsToSign(std::optional<qint64> padNumber = std::nullopt) override;
    QCoro::Task<QString> uploadSignature(QByteArray image, JobToSign request) override;
    QCoro::Task<void> confirmSignature(JobToSign request) override;
    // Default arguments follow the static type of the call, so a call through SignatureRepository
    // uses the defaults declared there, not these.
    QCoro::Task<void> cancelRequest(JobToSign request, bool cancelSignatureSubscription = true,
                                    bool deleteJobToSign = true) override;

    QCoro::Task<SignatureMessage> answerOf(QString jobToSignId) override;

    // Without a request id the stream covers the whole collection, filtered to the pad; with one
    // it covers that request alone.
    SignatureStream *signature(qint64 padNumber, std::optional<QString> jobToSignId = std::nullopt) override;
    // Both base classes have a method of this name; the override sends calls through either one to
    // the record repository's stream.
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }
};

} // namespace corvalind
