#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/signature_repository/entities/job_to_sign_entity.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// What the signature stream last told: nothing for this pad, the id of a deleted request, or a request.
using SignatureStream = RecordStream<SignatureMessage>;

// The requests between the counter and a signature pad.
class SignatureRepository
{
public:
    virtual ~SignatureRepository() = default;

    virtual QCoro::Task<JobToSign> createRequest(JobToSign request) = 0;
    // The waiting requests; with a pad number only those addressed to that pad.
    virtual QCoro::Task<QList<JobToSign>> listJobsToSign(std::optional<qint64> padNumber = std::nullopt) = 0;
    // Stores the signature image; gives the file id.
    virtual QCoro::Task<QString> uploadSignature(QByteArray image, JobToSign request) = 0;
    // Writes the pad's answer and nothing else.
    virtual QCoro::Task<void> confirmSignature(JobToSign request) = 0;
    virtual QCoro::Task<void> cancelRequest(JobToSign request, bool cancelSignatureSubscription = true,
                                            bool deleteJobToSign = true) = 0;

    // What the pad has answered to one request so far: nothing yet, the request's id when it was deleted (the
    // customer refused), or the answered request. Read once the stream on the request is live, it finds an answer
    // given before the stream could hear it.
    virtual QCoro::Task<SignatureMessage> answerOf(QString jobToSignId) = 0;

    // The requests of one pad; with a request id only that one request.
    virtual SignatureStream *signature(qint64 padNumber, std::optional<QString> jobToSignId = std::nullopt) = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
