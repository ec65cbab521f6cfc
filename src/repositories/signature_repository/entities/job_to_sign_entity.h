#pragma once

#include "core/utils/json.h"
#include "repositories/signature_repository/models/job_to_sign.h"

#include <QStringList>

#include <variant>

namespace corvalind {

struct JobToSignEntity
{
    static JobToSign fromJson(const Json &json);
    static Json toJson(const JobToSign &request, const QString &storeId);
    // The pad's answer: exactly these two keys, so an answer never rewrites the request.
    static Json answerJson(const JobToSign &request);
};

// What one realtime message of the request collection means to the pad with `padNumber`: nothing
// (another pad, or an unreadable payload, which is logged), the id of a deleted request, or a request.
using SignatureMessage = std::variant<std::monostate, QString, JobToSign>;
SignatureMessage readSignatureMessage(const Json &payload, const QStringList &events, qint64 padNumber);
// What a stored request document tells of the pad's answer, as the stream would have told it: nothing while the
// pad has not written to it, else the request. The pad's write is the only change a request sees, so a document
// changed after its creation is answered even when it carries neither signature nor code.
SignatureMessage readStoredAnswer(const Json &document);

} // namespace corvalind
