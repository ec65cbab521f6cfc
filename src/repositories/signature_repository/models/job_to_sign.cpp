/*
 * Builds signature and code requests, copies them with an answer added and derives the image's
 * file name. The presence of a job separates the two kinds: code requests are made without one and
 * cannot be given a file name.
 */
#include "repositories/signature_repository/models/job_to_sign.h"

#include <stdexcept>

namespace corvalind {

QString toString(SignatureType type)
{
    // The names stand in the order of the enumerators, because the enum value is the index; a new
    // enumerator needs its entry at the same position.
    static const char *const names[] = {"jobCreated", "jobArchived", "codeRequest"};
    return QStringLiteral("SignatureType.") + QString::fromLatin1(names[int(type)]);
}

JobToSign JobToSign::packageJobForSigning(const Job &job, const std::optional<Customer> &customer, qint64 keypadNumber,
                                          SignatureType type)
{
    JobToSign request;
    request.job = job;
    // Without a customer the name stays unset, and signatureFileName() uses the job number
    // instead.
    if (customer)
        request.customerName = customer->firstName + u' ' + customer->lastName;
    request.keypadNumber = keypadNumber;
    request.type = type;
    return request;
}

JobToSign JobToSign::codeRequest(qint64 keypadNumber)
{
    JobToSign request;
    request.keypadNumber = keypadNumber;
    request.type = SignatureType::codeRequest;
    return request;
}

// Only values that are given replace the old ones, so this cannot clear a job, signature or code.
JobToSign JobToSign::copyWith(const Changes &changes) const
{
    JobToSign copy = *this;
    if (changes.job)
        copy.job = changes.job;
    if (changes.signatureId)
        copy.signatureId = changes.signatureId;
    if (changes.enteredCode)
        copy.enteredCode = changes.enteredCode;
    return copy;
}

QString JobToSign::signatureFileName(const QString &storeId) const
{
    if (!job)
        throw std::invalid_argument("Zur Unterschrift fehlt der Auftrag");
    // Spaces in the name become underscores: "Max Muster" with store s1 and job id j7 gives
    // "Max_Muster_s1_j7_created.jpg" for a created job.
    const QString person = customerName ? QString(*customerName).replace(u' ', u'_') : job->number;
    const QString kind = type == SignatureType::jobCreated ? QStringLiteral("created") : QStringLiteral("archived");
    return person + u'_' + storeId + u'_' + job->id + u'_' + kind + QStringLiteral(".jpg");
}

} // namespace corvalind
