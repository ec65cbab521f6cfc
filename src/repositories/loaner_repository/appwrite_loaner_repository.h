#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/loaner_repository/entities/loaner_entity.h"
#include "repositories/loaner_repository/loaner_repo.h"

#include <functional>

namespace corvalind {

struct LoanerRecords
{
    using Model = Loaner;
    // The name the shared record machinery reads.
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kLoaners;
    static QStringList order() { return {appwrite::Query::orderDesc(QStringLiteral("issued"))}; }
    static Loaner fromJson(const Json &json) { return LoanerEntity::fromJson(json); }
    static Json toJson(const Loaner &loaner, const QString &storeId) { return LoanerEntity::toJson(loaner, storeId); }
};

// The refusal of deleting a loaner that is still linked to a job.
QString loanerStillLinkedMessage();

// The queries of one page of the loaner search, in the order they are sent.
QStringList loanerSearchQueries(const QString &text, int offset, bool showOnlyFree);

class AppwriteLoanerRepository
    : public RecordRepository<LoanerRecords>
    , public LoanerRepository
{
public:
    using Page = LoanerRepository::Page;
    using RecordRepository::RecordRepository;

    QCoro::Task<Loaner> useLoaner(QString loanerId, Job job, QString worker) override;
    QCoro::Task<Loaner> freeLoaner(QString loanerId, Job job, QString worker) override;

    QCoro::Task<Loaner> getLoanerById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<Page> listLoaners(PageStart start) override { return pageOf(std::move(start)); }
    QCoro::Task<Page> queryLoaners(QString text, PageStart start = {}, bool showOnlyFree = false) override;
    QCoro::Task<QList<Loaner>> listAllLoaners() override;
    QCoro::Task<CsvRows> generateCsvRows() override;

    QCoro::Task<Loaner> createLoaner(Loaner loaner) override { return createRecord(std::move(loaner)); }
    QCoro::Task<Loaner> updateLoaner(Loaner loaner, QList<JobHistorie> historyAsOpened) override;
    QCoro::Task<void> deleteLoaner(Loaner loaner) override;

    LoanerStream *loaner() override { return openStream(); }
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

private:
    // A hand-out or return: the entry to prepend and the link to write.
    struct LoanerMove
    {
        JobHistorie entry;
        std::optional<QString> jobId;
        std::optional<QString> jobNumber;
        bool issued = false;
        // When given and it refuses the current document, nothing is written.
        std::function<bool(const Json &)> applies;
    };

    // Prepends the entry to the loaner's history and writes it with the link keys, against the version the
    // history was read from, so an entry another device wrote meanwhile is kept. A move that does not apply
    // returns the loaner as it is.
    QCoro::Task<Loaner> moveLoaner(QString loanerId, LoanerMove move);
};

} // namespace corvalind
