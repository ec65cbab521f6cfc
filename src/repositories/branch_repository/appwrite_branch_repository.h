#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/branch_repository/entities/branch_entity.h"
#include "repositories/common/record_repository.h"

#include <QByteArray>

namespace corvalind {

struct BranchRecords
{
    using Model = Branch;
    // The name the shared record machinery reads.
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kBranches;
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("number"))}; }
    static Branch fromJson(const Json &json) { return BranchEntity::fromJson(json); }
    static Json toJson(const Branch &branch, const QString &storeId) { return BranchEntity::toJson(branch, storeId); }
};

using BranchStream = RecordStream<Branch>;

// The bucket of letter papers, the store's own and those of its branches.
inline constexpr const char *kLetterPaperBucket = backend_ids::bucket::kLetterPaper;

class AppwriteBranchRepository : public RecordRepository<BranchRecords>
{
public:
    using RecordRepository::RecordRepository;

    BranchStream *branch() { return openStream(); }

    // The first branch that lists the user among its workers.
    QCoro::Task<std::optional<Branch>> getBranchByUserId(QString userId);
    QCoro::Task<Page> listBranchs(PageStart start = {}) { return pageOf(std::move(start)); }
    QCoro::Task<Page> queryBranchs(QString text, PageStart start = {})
    {
        return pageOf(std::move(start), {}, branchSearchTerms(text));
    }

    // With bytes, the letter paper is stored first; a failed upload leaves no document behind, a failed document
    // no file.
    QCoro::Task<Branch> createBranch(Branch branch, std::optional<QByteArray> letterPaper = std::nullopt);
    // New bytes are stored before the document is written, the old file is deleted after it: a failed step
    // leaves the stored branch naming a file that exists.
    QCoro::Task<Branch> updateBranch(Branch branch, std::optional<QByteArray> letterPaper = std::nullopt,
                                     bool removeLetterPaper = false);
    // The letter-paper file stays: the store's documents may still name it.
    QCoro::Task<void> deleteBranch(Branch branch) { return deleteRecord(branch.id); }
    QCoro::Task<QByteArray> getLetterPaper(QString fileId);

private:
    QCoro::Task<void> dropLetterPaper(QString fileId);
};

} // namespace corvalind
