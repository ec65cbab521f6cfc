#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/job_repository/models/job.h"

#include <QString>

#include <optional>

namespace corvalind {

enum class SignatureType { jobCreated, jobArchived, codeRequest };

QString toString(SignatureType type); // "SignatureType.jobCreated"

// A request from the counter to a signature pad: a signature on a job, or a lock code.
struct JobToSign
{
    std::optional<Job> job; // none for a code request
    std::optional<QString> customerName;
    qint64 keypadNumber = 1;
    SignatureType type = SignatureType::jobCreated;
    std::optional<QString> signatureId; // written by the pad
    std::optional<QString> enteredCode; // written by the pad
    QString id;

    // A request to sign `job`, named after the customer's first and last name.
    static JobToSign packageJobForSigning(const Job &job, const std::optional<Customer> &customer, qint64 keypadNumber,
                                          SignatureType type);
    static JobToSign codeRequest(qint64 keypadNumber);

    struct Changes
    {
        std::optional<Job> job{};
        std::optional<QString> signatureId{};
        std::optional<QString> enteredCode{};
    };
    JobToSign copyWith(const Changes &changes) const;

    // The name of the signature image in the signature bucket. Throws std::invalid_argument for a
    // request without job.
    QString signatureFileName(const QString &storeId) const;

    // Whether the pad has written its answer (a signature or a code) into the request.
    bool isAnswered() const { return signatureId.has_value() || enteredCode.has_value(); }
    // Whether the answer carries a signature image; older pads wrote "na" for an empty field.
    bool carriesSignature() const
    {
        return signatureId && !signatureId->isEmpty() && *signatureId != QLatin1String("na");
    }

    bool operator==(const JobToSign &) const = default;
};

} // namespace corvalind
