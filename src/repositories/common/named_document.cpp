/*
 * Reads a document by id, with absence as an empty result, and creates one under an id the caller
 * chose. The create settles a failure of any kind by looking that id up: a stored document becomes
 * the answer, otherwise the create's own failure is thrown on.
 */
#include "repositories/common/named_document.h"

#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "core/logger.h"
#include "repositories/common/failures.h"

#include <exception>

namespace corvalind {

namespace {
constexpr int kNotFound = 404;
}

QCoro::Task<std::optional<Json>> findDocument(appwrite::Client *client, QString databaseId, QString collectionId,
                                              QString documentId)
{
    appwrite::Databases databases(*client);
    std::optional<Json> found;
    try {
        found = co_await databases.getDocument(databaseId, collectionId, documentId);
    } catch (const NotFoundError &) {
    } catch (const appwrite::AppwriteException &error) {
        // Absence may arrive as NotFoundError or as an AppwriteException with code 404; both leave
        // the result empty.
        if (error.code() != kNotFound)
            throw;
    }
    co_return found;
}

QCoro::Task<Json> createNamedDocument(appwrite::Client *client, QString databaseId, QString collectionId,
                                      QString documentId, Json data)
{
    appwrite::Databases databases(*client);
    // Kept outside the handler because co_await is not allowed inside a catch block and the lookup
    // has to be awaited.
    std::exception_ptr failure;
    try {
        co_return co_await databases.createDocument(databaseId, collectionId, documentId, std::move(data));
    } catch (...) {
        failure = std::current_exception();
    }
    // The write may have landed although its answer was lost, or an earlier attempt wrote it already.
    std::optional<Json> stored;
    try {
        stored = co_await findDocument(client, databaseId, collectionId, documentId);
    } catch (const std::exception &error) {
        // Only logged, so that the caller gets the create's failure and not the lookup's.
        logger().error(QStringLiteral("Dokument ") + documentId + QStringLiteral(" nicht geprüft: ") +
                       QString::fromUtf8(error.what()));
    }
    if (!stored)
        std::rethrow_exception(failure);
    co_return *stored;
}

} // namespace corvalind
