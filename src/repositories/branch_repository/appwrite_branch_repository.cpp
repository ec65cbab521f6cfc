#include "repositories/branch_repository/appwrite_branch_repository.h"

#include "appwrite/storage.h"

#include "core/logger.h"
#include "repositories/common/failures.h"
#include <exception>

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

// Deletes a letter-paper file after the document no longer names it; a file already gone is what was wanted,
// any other failure leaves an unused file behind and is only logged: the branch itself is stored.
QCoro::Task<void> AppwriteBranchRepository::dropLetterPaper(QString fileId)
{
    try {
        appwrite::Storage storage(client());
        co_await storage.deleteFile(letterPaperBucket(), fileId);
    } catch (const NotFoundError &) {
    } catch (const std::exception &error) {
        logger().warning(QStringLiteral("Altes Briefpapier einer Filiale konnte nicht gelöscht werden ") +
                         QString::fromUtf8(error.what()));
    }
}

QCoro::Task<Branch> AppwriteBranchRepository::createBranch(Branch branch, std::optional<QByteArray> letterPaper)
{
    if (!letterPaper)
        co_return co_await createRecord(std::move(branch));
    const QString fileId = co_await storeLetterPaper(scope(), QStringLiteral("letterPaper_") + storeId(), *letterPaper);
    branch.branchLetter = fileId;
    std::exception_ptr failure;
    try {
        co_return co_await createRecord(std::move(branch));
    } catch (...) {
        failure = std::current_exception();
    }
    // No branch names the file: a new attempt uploads its own.
    co_await dropLetterPaper(fileId);
    std::rethrow_exception(failure);
}

QCoro::Task<Branch> AppwriteBranchRepository::updateBranch(Branch branch, std::optional<QByteArray> letterPaper,
                                                           bool removeLetterPaper)
{
    // The stored document keeps naming a file that exists at every step: the new file first, then the document,
    // the old file last. A failed step leaves the branch as it was, so saving again starts from the same place.
    const std::optional<QString> oldFile = branch.hasLetterPaper() ? branch.branchLetter : std::nullopt;
    std::optional<QString> newFile;
    if (letterPaper) {
        const QString name = QStringLiteral("letterPaper_") + storeId() + QStringLiteral("_branch") + branch.id;
        newFile = co_await storeLetterPaper(scope(), name, *letterPaper);
        branch.branchLetter = newFile;
    } else if (removeLetterPaper) {
        branch.branchLetter = QString();
    }
    std::optional<Branch> stored;
    std::exception_ptr failure;
    try {
        stored = co_await updateRecord(std::move(branch));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (newFile)
            co_await dropLetterPaper(*newFile);
        std::rethrow_exception(failure);
    }
    if (oldFile && (letterPaper || removeLetterPaper))
        co_await dropLetterPaper(*oldFile);
    co_return *stored;
}

QCoro::Task<QByteArray> AppwriteBranchRepository::getLetterPaper(QString fileId)
{
    appwrite::Storage storage(client());
    co_return co_await storage.download(letterPaperBucket(), fileId);
}

} // namespace corvalind
