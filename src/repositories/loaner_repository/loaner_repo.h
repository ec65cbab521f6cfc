#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/loaner_repository/models/loaner.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind {

using LoanerStream = RecordStream<Loaner>;

// The shop's loaners: the list and editor, and the hand-out and return the job save books.
class LoanerRepository
{
public:
    using Page = RecordPage<Loaner>;

    virtual ~LoanerRepository() = default;

    // Hands the loaner out for the job (links it and prepends a history entry naming the worker); a loaner
    // out for another job is relinked. Returns the stored loaner.
    virtual QCoro::Task<Loaner> useLoaner(QString loanerId, Job job, QString worker) = 0;
    // Takes the loaner back (clears the link and prepends a history entry), also when it was not out. A loaner
    // handed out for another job since is left as it is and returned unchanged.
    virtual QCoro::Task<Loaner> freeLoaner(QString loanerId, Job job, QString worker) = 0;

    virtual QCoro::Task<Loaner> getLoanerById(QString id) = 0;
    // A page of 25, loaners that are out first.
    virtual QCoro::Task<Page> listLoaners(PageStart start) = 0;
    // A page of 25 matching every search word in name, IMEI, model or job number; with showOnlyFree only
    // loaners without any job link.
    virtual QCoro::Task<Page> queryLoaners(QString text, PageStart start = {}, bool showOnlyFree = false) = 0;
    virtual QCoro::Task<QList<Loaner>> listAllLoaners() = 0;
    virtual QCoro::Task<CsvRows> generateCsvRows() = 0;

    virtual QCoro::Task<Loaner> createLoaner(Loaner loaner) = 0;
    // Writes the loaner's own fields (name, device, serial) and its history, never the job link or the
    // hand-out flag. The history is `loaner.historie` applied to the stored one as an edit of `historyAsOpened`
    // (mergeLoanerHistory), against the version it was read from. Returns the stored loaner.
    virtual QCoro::Task<Loaner> updateLoaner(Loaner loaner, QList<JobHistorie> historyAsOpened) = 0;
    // Refused with a UserMessage while the record as given is linked to a job.
    virtual QCoro::Task<void> deleteLoaner(Loaner loaner) = 0;

    virtual LoanerStream *loaner() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
