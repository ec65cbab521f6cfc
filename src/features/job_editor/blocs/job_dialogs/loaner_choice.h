#pragma once

#include "repositories/job_repository/models/job.h"
#include "repositories/loaner_repository/models/loaner.h"

#include <QString>

#include <optional>

namespace corvalind::job_dialogs {

// The loaner the job is to hold from now on; none: the job gives its loaner back when it is saved.
struct LoanerChoice
{
    std::optional<Loaner> loaner;
    bool operator==(const LoanerChoice &) const = default;
};

// Whether the job has a loaner out that a return can give back.
bool holdsLoaner(const std::optional<Job> &job);

// The answer to that question: not asked (or the dialog closed unanswered), the loaner came back and is booked
// back, or the customer still has it and it stays booked out to the closed job.
enum class LoanerAnswer { unasked, returned, keptOut };

// The question before a job with a loaner out is closed.
QString loanerReturnedQuestion(const Loaner &loaner);

} // namespace corvalind::job_dialogs
