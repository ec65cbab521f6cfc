/*
 * Reads the short form of a job from its document; modell is required, the other keys have
 * fallbacks.
 */
#include "repositories/job_repository/models/job_overview.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {
// The value goes through textForm and not a string check, so it need not be stored as a string.
QString textFormOr(const Json &json, std::string_view key)
{
    return doc::isMissing(json, key) ? QString() : doc::textForm(json.at(key));
}
} // namespace

JobOverview JobOverview::fromJson(const Json &json)
{
    JobOverview job;
    job.number = textFormOr(json, "number");
    job.modell = doc::requireString(json, "modell");
    job.imei = textFormOr(json, "imei");
    job.branchID = doc::stringOr(json, "branchID", QString());
    job.id = doc::stringOr(json, "$id", QString());
    // Documents without these keys take legacyDocumentTime for both dates.
    job.updatedAt = doc::dateOr(json, "$updatedAt", doc::legacyDocumentTime());
    job.createdAt = doc::dateOr(json, "$createdAt", doc::legacyDocumentTime());
    return job;
}

} // namespace corvalind
