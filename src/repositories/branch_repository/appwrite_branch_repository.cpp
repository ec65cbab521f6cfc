#include "repositories/branch_repository/appwrite_branch_repository.h"

#include "appwrite/storage.h"

namespace corvalind {

using appwrite::Query;

namespace {
QString letterPaperBucket() { return QString::fromLatin1(kLetterPaperBucket); }

QCoro::Task<QString> storeLetterPaper(ScopePtr scope, QString name, QByteArray bytes)
{
    appwrite::Storage storage(scope->client());
    const Json file = co_await storage.createFile(letterPaperBucket(), name, bytes);
    co_return jsonString(file, "$id");
}
} // namespace

QCoro::Task<std::optional<Branch>> AppwriteBranchRepository::getBranchByUserId(QString userId)
{
    const QStringList queries = {Query::contains(QStringLiteral("connectedWorkers"), userId)};
    Page page = co_await listRecords(queries);
    if (page.second.isEmpty())
        co_return std::nullopt;
    co_return page.second.first();
}

QCoro::Task<Branch> AppwriteBranchRepository::createBranch(Branch branch, std::optional<QByteArray> letterPaper)
{
    if (letterPaper)
        branch.branchLetter = co_await storeLetterPaper(scope(), QStringLiteral("letterPaper_") + storeId(),
                                                        *letterPaper);
    co_return co_await createRecord(std::move(branch));
}

QCoro::Task<Branch> AppwriteBranchRepository::updateBranch(Branch branch, std::optional<QByteArray> letterPaper,
                                                           bool removeLetterPaper)
{
    if (letterPaper || removeLetterPaper) {
        if (branch.hasLetterPaper()) {
            appwrite::Storage storage(client());
            co_await storage.deleteFile(letterPaperBucket(), *branch.branchLetter);
        }
        branch.branchLetter = QString();
    }
    if (letterPaper) {
        const QString name = QStringLiteral("letterPaper_") + storeId() + QStringLiteral("_branch") + branch.id;
        branch.branchLetter = co_await storeLetterPaper(scope(), name, *letterPaper);
    }
    co_return co_await updateRecord(std::move(branch));
}

QCoro::Task<QByteArray> AppwriteBranchRepository::getLetterPaper(QString fileId)
{
    appwrite::Storage storage(client());
    co_return co_await storage.download(letterPaperBucket(), fileId);
}

} // namespace corvalind
