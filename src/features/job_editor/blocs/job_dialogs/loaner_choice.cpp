/*
 * Tells from the job's loaner id whether a loaner is out, and words the return question with the
 * loaner's name.
 */
#include "features/job_editor/blocs/job_dialogs/loaner_choice.h"

using namespace Qt::StringLiterals;

namespace corvalind::job_dialogs {

bool holdsLoaner(const std::optional<Job> &job) { return job && !job->loanerID.isEmpty(); }

QString loanerReturnedQuestion(const Loaner &loaner)
{
    return u"Dem Kunden wurde ein Leihgerät ausgegeben ("_s + loaner.name + u").\nWurde dieses Gerät zurückgegeben?"_s;
}

} // namespace corvalind::job_dialogs
